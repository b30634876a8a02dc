#pragma once
// The LPC noise both singers make: the noise generator's next value through a 32-stage lattice
// filter, made at the voice's own rate and read linearly at the output rate. Inline: it runs on
// the audio thread for every sample.

#include <algorithm>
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

// The read step for x voice-rate samples per output sample, in 9.23 fixed point: at least 1 (not
// a number, or no forward motion, still moves) and at most 128 samples.
inline uint32_t noiseReadStep(double x) {
    uint32_t step = 0;
    if (x > 128.0)
        step = 1u << 30;
    else if (x > 0.0)
        step = static_cast<uint32_t>(x * 8388608.0);
    return std::max(step, 1u);
}

// Adds n output samples to out, read linearly from buffer (256 voice-rate samples) at position
// (9.23 fixed point, entering at index 254) advancing by step each; next() gives the next
// voice-rate sample. The buffer is read between index 254 - need and 255, and each round produces
// as many output samples as fit while at most 254 new samples are needed, so the shift and the
// reads stay inside the buffer at any step.
template <class Next>
void mixResampledNoise(float* buffer, uint32_t& position, uint32_t step, float* out, int n,
                       Next&& next) {
    constexpr uint32_t kOne = 1u << 23;
    // A damaged position is put back at index 254.
    if ((position >> 23) != 254)
        position = 254 * kOne + (position & (kOne - 1));
    while (n > 0) {
        const uint64_t start = position;
        const uint64_t room = (uint64_t{509} * kOne - 1 - start) / step;
        const int chunk = static_cast<int>(std::clamp<uint64_t>(room, 1, static_cast<uint64_t>(n)));
        const int need =
            static_cast<int>(((start + uint64_t{step} * static_cast<uint64_t>(chunk)) >> 23) - 254);
        if (need > 0) {
            buffer[254 - need] = buffer[254];
            buffer[255 - need] = buffer[255];
            for (int i = 256 - need; i <= 255; ++i)
                buffer[i] = next();
            position -= static_cast<uint32_t>(need) * kOne;
        }
        for (int i = 0; i < chunk; ++i) {
            const uint32_t j = position >> 23;
            const float t = static_cast<float>(position & (kOne - 1)) * (1.0f / 8388608.0f);
            *out++ += buffer[j] + (buffer[j + 1] - buffer[j]) * t;
            position += step;
        }
        n -= chunk;
    }
}

} // namespace acme
