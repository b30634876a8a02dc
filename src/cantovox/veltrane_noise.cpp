// The LPC noise of a voice: white noise through the frame's lattice filter, made at the voice's
// own sample rate and resampled (linearly) to the output rate.

#include "cantovox/veltrane.h"
#include "singer/lattice_noise.h"

namespace acme {

float Veltrane::latticeSample(VeltraneSession& s) const {
    return latticeNoiseSample(s.lattice, s.latticeState, s.noiseState);
}

void Veltrane::calcLadderNoise(VeltraneSession& s, float* out, int n, float gain) const {
    for (int i = 0; i < n; ++i)
        out[i] = latticeSample(s) * gain;
}

void Veltrane::mixLadderNoise(VeltraneSession& s, float* out, int n, float gain, float rate,
                              float scale) const {
    const float x = scale * db_.voiceSampleRate / rate;
    mixResampledNoise(s.noiseBuffer, s.noisePosition, noiseReadStep(x), out, n,
                      [&] { return latticeSample(s) * gain; });
}

} // namespace acme
