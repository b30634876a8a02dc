#pragma once
// What the voice compiler measures on every analysed pitch period besides its spectrum: the
// reflection coefficients of its LPC noise filter and the harmonic where it stops being periodic.

namespace acme {

struct PeriodAnalysis {
    static constexpr int kLpcOrder = 32;
    static constexpr int kNoNoiseLimit = 257;

    // Order-32 Levinson-Durbin recursion of r[0..32]: reflection coefficients k[1..32] (k[0] = 0)
    // and the square root of the final residual energy. False for a zero-energy input (error 0)
    // or an unstable coefficient (outputs untouched); a zero residual on the way sets the error
    // to 0 and keeps the coefficients.
    static bool levinsonDurbin(const double r[33], double coefficients[33], double& error);

    // spectra[1..7]: the seven 512-value period spectra S1..S7 (two periods each, centred half a
    // period apart, S4 the analysed period, all with S4's phase origin); slots 0 and 8 are not
    // read. Returns the lower harmonic of the first pair of neighbouring noisy harmonics, 257
    // when there is none.
    static int calcNoiseLimit(const float* const spectra[9], float noiseAngleGain,
                              float noiseThresholdTestGain);
};

} // namespace acme
