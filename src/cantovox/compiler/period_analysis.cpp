#include "cantovox/compiler/period_analysis.h"

#include "singer/compiler/noise_lpc.h"

#include <cmath>

namespace acme {

bool PeriodAnalysis::levinsonDurbin(const double r[33], double coefficients[33], double& error) {
    // The recursion is the second generation's, step for step.
    return acme::levinsonDurbin(r, coefficients, error);
}

int PeriodAnalysis::calcNoiseLimit(const float* const spectra[9], float noiseAngleGain,
                                   float noiseThresholdTestGain) {
    bool previousNoisy = false;
    for (int h = 0; h <= 255; ++h) {
        auto re = [&](int j) { return spectra[j][h]; };
        auto im = [&](int j) { return h == 0 ? 0.0f : spectra[j][256 + h]; };

        // Phase change of the harmonic over one period: S4 against the period before, S2.
        const float pr = re(4) * re(2) + im(4) * im(2);
        const float pi = im(4) * re(2) - re(4) * im(2);
        const float m = std::sqrt(pr * pr + pi * pi);
        const float f = m <= 1e-8f ? 1e8f : 1.0f / m;
        const bool phaseNoisy = std::fabs(pi * f) * noiseAngleGain > pr * f;

        // Likeness of the five pairs of spectra one period apart.
        float t = 0.0f, u = 0.0f;
        for (int j = 1; j <= 5; ++j) {
            t += re(j) * re(j + 2) + im(j) * im(j + 2);
            u += (re(j) * re(j) + im(j) * im(j) + re(j + 2) * re(j + 2) + im(j + 2) * im(j + 2)) /
                 2.0f;
        }
        const bool energyNoisy = u > t * noiseThresholdTestGain;

        const bool noisy = phaseNoisy || energyNoisy;
        if (noisy && previousNoisy)
            return h - 1;
        previousNoisy = noisy;
    }
    return kNoNoiseLimit;
}

} // namespace acme
