#pragma once
// Stateless operations on sample buffers and packed half spectra.
//
// A packed half spectrum of n bins is 2n floats: value k (0 <= k <= n) is the real part of
// bin k, value n + k (1 <= k <= n - 1) the imaginary part; bins 0 and n are real. The 8-bit
// form stores the same 2n values as signed bytes followed by 2n/32 f32 block scales, value i
// being byte i times scale i/32. Every function takes n, not 2n; none allocates.

#include "singer/phoneme_keys.h"

#include <cstdint>

namespace acme {

struct FFTToolsCv2 {
    // Windows and time domain.
    static void calcBlackmanHarrisWindow(int n, float* window);
    static void windowSampleBuffer(const float* window, int n, float* buffer);
    static void overlapSampleBuffer(const float* window, int n, float* buffer);
    static double getSampleChunk(const float* samples, int count, double start, double step,
                                 int outputs, float* out);
    static double findZeroCrossing(const float* samples, int count, double start);
    static float getWaveRmsVolume(int n, const float* samples);
    static float getWaveCorrelation(int n, const float* a, const float* b);
    static bool calcPeak(float y0, float y1, float y2, float& offset, float& value);
    static void getPeak(const float* values, int n, float& position, float& value);

    // Spectra.
    static void interpolateBinCubic(const float* spectrum, int n, float position, float& re,
                                    float& im);
    static void stretchWave(const float* spectrum, int n, float factor, float* out);
    static void stretchWaveResize(const float* spectrum, int nSource, int nOut, float factor,
                                  float* out);
    static void stretchWaveSegment(const float* spectrum, int n, float x0, float x1, float y0,
                                   float y1, float* out);
    static void stretchWaveFormants(const float* spectrum, int n, SFormants source,
                                    SFormants target, float scale, float* out);
    static void getBridgeRotation(const float* a, const float* b, int n, float* out);
    static void reduceRotation(int n, float amount, float* spectrum);
    static void normalize(int n, float tilt, float* spectrum);
    static void complexMulTarget(const float* a, int n, float* b);
    // b <- b / a per bin. A bin whose divisor is 0 becomes 0 rather than inf or NaN; for bins
    // 1..n-1 that also prints "1/0" on standard output.
    static void complexDivTarget(const float* a, int n, float* b);
    static void directMulTargetAmt(const float* gains, float amount, int n, float* spectrum);
    static void directMulTargetXf(const float* a, const float* c, float fade, int n,
                                  float* spectrum);
    static void applyHarmonicSpin(int n, float* spectrum);
    static void flipOddHarmonics(int n, float* spectrum);
    static void spinOneQuarter(int n, float* spectrum);
    static void applyPowerNorm(int n, float power, float* spectrum);

    // Fades between spectra of any sizes into nOut bins.
    static void crossfadeWaves(const float* a, int na, const float* b, int nb, int nOut, float x,
                               float* out);
    static void crossfadeWaves8bit(const int8_t* a, int na, const int8_t* b, int nb, int nOut,
                                   float x, float* out);
    static void cubicFadeWaves(const float* const spectra[4], const int sizes[4], int nOut, float t,
                               float* out);
    static void cubicFadeWaves8bit(const int8_t* const spectra[4], const int sizes[4], int nOut,
                                   float t, float* out);
};

} // namespace acme
