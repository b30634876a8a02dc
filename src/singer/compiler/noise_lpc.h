#pragma once
// Noise limit of a frame, its median along a recording, the order-32 Levinson-Durbin recursion
// of the LPC noise model, and the biquad separation filters.

#include "singer/spectral_analysis.h"

#include <vector>

namespace acme {

// First harmonic of the first pair of neighbouring incoherent harmonics of two 512-value packed
// spectra (a the frame's, b the reference); 257 when there is none.
int calcNoiseLimit(const float* a, const float* b, float noiseAngleGain,
                   float noiseThresholdTestGain);

// Rewrites the noise limits of frames first .. last-1 with the value at position width + bias of
// each sorted window of 2 width + 1 frames.
void medianCutNoiseLimits(std::vector<SpectralWaveCv2>& frames, int width, int bias, int first,
                          int last);

// Reflection coefficients k[1..32] and the residual of an autocorrelation r[0..32]; false when
// the recursion breaks down (k untouched).
bool levinsonDurbin(const double r[33], double k[33], double& residual);

enum quickRbjType {
    kRbjPass = 0,
    kRbjLowPass,
    kRbjHighPass,
    kRbjBandPassSkirt,
    kRbjBandPassPeak,
    kRbjNotch,
    kRbjAllPass,
    kRbjPeaking,
    kRbjLowShelf,
    kRbjHighShelf
};

struct quickRbjFilter {
    float c1 = 0, c2 = 0, b0 = 0, b1 = 0, b2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Audio EQ Cookbook designs; the state is left alone.
    void setup(int type, float frequency, float q, float gainDb, float rate);
    float process(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace acme
