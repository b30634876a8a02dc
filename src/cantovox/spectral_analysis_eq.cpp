// Splice equalisation: at each join of a diphone with a phoneme's loop, per-bin gains that bring
// one side's level to the other's, measured over four 10 ms steps.

#include "cantovox/spectral_analysis.h"

#include "cantovox/fft_tools.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace acme {

namespace {

constexpr int kBins = 256;        // half size the joins are compared at
constexpr int kGains = 2 * kBins; // gains per EQ: one per value of a half spectrum
constexpr float kLoopSideFactor = 0.7f;
constexpr float kStartSideFactor = 0.8f;

} // namespace

void SpectralAnalysis::generateSpectrumEq() {
    eqSlices.clear();
    segmenter.fillSpectrumEqSliceVec(eqSlices);
    std::vector<float> a(4 * kGains), b(4 * kGains), raw(kGains);
    int hintA = 0, hintB = 0;
    for (SpectrumEqSlice& slice : eqSlices) {
        slice.loopEq.assign(kGains, 0.0f);
        slice.startEq.assign(kGains, 0.0f);
        for (int side = 0; side < 2; ++side) {
            // Loop side: the diphone's end against the second phoneme's loop start. Start side:
            // the first phoneme's loop start against the diphone's start.
            const bool loopSide = side == 0;
            const double timeA = loopSide ? slice.end : slice.firstLoopStart;
            const double stepA = loopSide ? -0.01 : 0.01;
            const double timeB = loopSide ? slice.secondLoopStart : slice.start;
            for (int e = 1; e <= 4; ++e) {
                const double tA = timeA + stepA * e, tB = timeB + 0.01 * e;
                getWave(tA, kBins, raw.data(), hintA, false);
                const float pitchA = getPitch(tA, hintA);
                const float pitchB = getPitch(tB, hintB);
                const float ratio = pitchB <= 0.001f ? 1.0f : pitchA / pitchB;
                float* stepOfA = a.data() + (e - 1) * kGains;
                FFTTools::stretchWave(raw.data(), kBins, ratio, stepOfA);
                getWave(tB, kBins, b.data() + (e - 1) * kGains, hintB, false);
            }
            const float factor = loopSide ? kLoopSideFactor : kStartSideFactor;
            std::vector<float>& gains = loopSide ? slice.loopEq : slice.startEq;
            for (int k = 0; k <= kBins; ++k) {
                const bool complex = k > 0 && k < kBins;
                double u = 0.0, v = 0.0;
                for (int e = 0; e < 4; ++e) {
                    const float* sa = a.data() + e * kGains;
                    const float* sb = b.data() + e * kGains;
                    u += double(sa[k]) * sa[k];
                    v += double(sb[k]) * sb[k];
                    if (complex) {
                        u += double(sa[kBins + k]) * sa[kBins + k];
                        v += double(sb[kBins + k]) * sb[kBins + k];
                    }
                }
                u = std::sqrt(u);
                v = std::sqrt(v);
                double gain;
                if (u >= v * spliceGainMax)
                    gain = spliceGainMax;
                else if (u <= v * spliceGainMin)
                    gain = spliceGainMin;
                else
                    gain = u / std::max(v, 1e-12);
                gains[k] = factor * static_cast<float>(gain);
                if (complex)
                    gains[kBins + k] = gains[k];
            }
        }
    }
    segmenter.applySpectrumEqSliceVec(eqSlices);
}

} // namespace acme
