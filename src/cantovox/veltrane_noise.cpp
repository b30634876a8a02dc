// The LPC noise of a voice: white noise through the frame's lattice filter, made at the voice's
// own sample rate and resampled (linearly) to the output rate.

#include "cantovox/veltrane.h"
#include "cantovox2/lattice_noise.h"

#include <algorithm>
#include <cstdint>

namespace acme {

namespace {

constexpr uint32_t kOne = 1u << 23; // 1.0 in the 9.23 read position

} // namespace

float Veltrane::latticeSample(VeltraneSession& s) const {
    return latticeNoiseSample(s.lattice, s.latticeState, s.noiseState);
}

void Veltrane::calcLadderNoise(VeltraneSession& s, float* out, int n, float gain) const {
    for (int i = 0; i < n; ++i)
        out[i] = latticeSample(s) * gain;
}

// The buffer holds 256 voice-rate samples and is read between index 254 - need and 255. Each
// round produces as many output samples as fit while at most 254 new samples are needed, so the
// shift and the reads stay inside the buffer at any step (a step of 128 voice samples per output
// sample still gives at least one output sample a round).
void Veltrane::mixLadderNoise(VeltraneSession& s, float* out, int n, float gain, float rate,
                              float scale) const {
    const float x = scale * db_.voiceSampleRate / rate;
    uint32_t step;
    if (x > 128.0f)
        step = 1u << 30;
    else if (x > 0.0f)
        step = static_cast<uint32_t>(x * 8388608.0f);
    else
        step = 0; // not a number, or no forward motion
    step = std::max(step, 1u);
    float* buffer = s.noiseBuffer;
    // The position enters every round at index 254 (its start value); a damaged one is put back.
    if ((s.noisePosition >> 23) != 254)
        s.noisePosition = 254 * kOne + (s.noisePosition & (kOne - 1));
    while (n > 0) {
        const uint64_t position = s.noisePosition;
        const uint64_t room = (uint64_t{509} * kOne - 1 - position) / step;
        const int chunk = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), room));
        const int need = static_cast<int>(
            ((position + uint64_t{step} * static_cast<uint64_t>(chunk)) >> 23) - 254);
        if (need > 0) {
            buffer[254 - need] = buffer[254];
            buffer[255 - need] = buffer[255];
            for (int i = 256 - need; i <= 255; ++i)
                buffer[i] = latticeSample(s) * gain;
            s.noisePosition -= static_cast<uint32_t>(need) * kOne;
        }
        for (int i = 0; i < chunk; ++i) {
            const uint32_t p = s.noisePosition;
            const uint32_t j = p >> 23;
            const float t = static_cast<float>(p & (kOne - 1)) * (1.0f / 8388608.0f);
            *out++ += buffer[j] + (buffer[j + 1] - buffer[j]) * t;
            s.noisePosition += step;
        }
        n -= chunk;
    }
}

} // namespace acme
