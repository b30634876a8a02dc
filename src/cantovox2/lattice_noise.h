#pragma once
// The LPC noise both singers make: the noise generator's next value through a 32-stage lattice
// filter. Inline: it runs once per voice-rate sample on the audio thread.

#include <cstdint>

namespace acme {

// k: [0] the excitation gain, then 32 reflection coefficients; state: the filter's 33 values
// ([0] unused), updated; noiseState: the generator's state, advanced. Returns the filtered sample.
inline float latticeNoiseSample(const float* k, float* state, int32_t& noiseState) {
    float f[33];
    float e = static_cast<float>(noiseState) * k[0];
    for (int j = 32; j >= 1; --j) {
        e -= k[j] * state[j];
        f[j] = e;
    }
    for (int j = 31; j >= 1; --j)
        state[j + 1] = state[j] + k[j] * f[j];
    state[1] = f[1];
    noiseState = static_cast<int32_t>(static_cast<uint32_t>(noiseState) * 1103515245u + 12345u);
    return f[1];
}

} // namespace acme
