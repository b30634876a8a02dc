#pragma once
// The first-generation singer's stateless operations on sample buffers and half-complex spectra,
// shared by its player, its database and its voice compiler.
//
// A half-complex spectrum of half size h (a transform of 2h points) is 2h floats: value k
// (0 <= k <= h) is the real part of bin k, value h + k (1 <= k <= h - 1) the imaginary part;
// bins 0 and h are real. In the singer a spectrum is pitch-synchronous, so bin k is the k-th
// harmonic. An 8-bit frame of half size h is 2h signed bytes followed by 2h/32 f32 block scales,
// value k being byte k times scale k/32.
//
// Where these behave exactly as the second generation's tools they call them; reading samples
// (nearest sample, not the one below), the stretch functions (nothing beyond bin h + 1), the
// fades, the peak search, division by a zero bin and the odd-value flip are this generation's own.
// Nothing here allocates.

#include "singer/phoneme_keys.h"

#include <cstdint>

namespace acme {

struct FFTTools {
    // t <- t * a per bin (complex product; bins 0 and h real).
    static void complexMulTarget(const float* a, int h, float* t);
    // t <- t / a per bin. A zero divisor in bins 1..h-1 prints "1/0" and leaves NaN there.
    static void complexDivTarget(const float* a, int h, float* t);
    // Over all 2h values: nothing when x is 0, t *= a when x is 1, else t *= 1 - x + x a.
    static void directMulTargetAmt(const float* a, float x, int h, float* t);
    // For h >= 2, negates values 1, 3, ... below h.
    static void applyHarmonicSpin(int h, float* t);
    // Negates every odd value below 2h (for an even h: a half-period shift).
    static void flipOddHarmonics(int h, float* t);
    // Bin k times j^k for h a multiple of 4 (a quarter-period shift).
    static void spinOneQuarter(int h, float* t);

    // n samples of x from pos on in steps of step, cubic through the sample nearest each
    // position (ties to even); 0 where pos < 1 or pos >= len - 2. Returns the position after
    // the last one.
    static double getSampleChunk(const float* x, int64_t len, double pos, double step, int n,
                                 float* out);
    // See the definition: the first i >= max(1, start) below end where x[i - 1] and x[i] are
    // both negative, placed at i - x[i-1] / (x[i] - x[i-1]); end when there is none.
    static double findZeroCrossing(const float* x, int64_t end, double start);
    // x[i] = x[i] w[i] + x[i + n] w[i + n] for i < n.
    static void overlapSampleBuffer(const float* w, int n, float* x);
    // x[i] *= w[i] for i < n.
    static void windowSampleBuffer(const float* w, int n, float* x);
    // Parabola through three values: false unless b is a peak (not below a or c, not all equal).
    static bool calcPeak(float a, float b, float c, float& offset, float& value);
    // The highest parabolic peak of x[0..n-1] above x[0]; position 0 and value x[0] when none.
    static void getPeak(const float* x, int n, float& position, float& value);
    // Pearson correlation; 0 for n <= 0 or a constant buffer.
    static float getWaveCorrelation(int n, const float* x, const float* y);
    static float getWaveRmsVolume(int n, const float* x);

    // r = the unit rotation turning b's phases into a's (1 where either bin is 0).
    static void getBridgeRotation(const float* a, const float* b, int h, float* r);
    // |bin|^p into the real parts, imaginary parts 0.
    static void applyPowerNorm(int h, float p, float* t);
    // Magnitudes k^-p, phases kept.
    static void normalize(int h, float p, float* t);
    // Turns every bin 1..h-1 by 2 pi a towards phase 0 (by sign of its imaginary part).
    static void reduceRotation(int h, float a, float* t);
    // Periodic four-term Blackman-Harris window of n points.
    static void calcBlackmanHarrisWindow(int n, float* w);

    // out (half size h) = (1 - x) A + x B; A and B may have other half sizes.
    static void crossfadeWaves(const float* A, int hA, const float* B, int hB, int h, float x,
                               float* out);
    static void crossfadeWaves8bit(const int8_t* A, int hA, const int8_t* B, int hB, int h, float x,
                                   float* out);
    // Catmull-Rom morph between B (x = 0) and C (x = 1), A before and D after.
    static void cubicFadeWaves(const float* A, int hA, const float* B, int hB, const float* C,
                               int hC, const float* D, int hD, int h, float x, float* out);
    static void cubicFadeWaves8bit(const int8_t* A, int hA, const int8_t* B, int hB,
                                   const int8_t* C, int hC, const int8_t* D, int hD, int h, float x,
                                   float* out);

    // dst bin i = src at bin i / x (x = old pitch / new pitch moves an envelope onto new
    // harmonics).
    static void stretchWave(const float* src, int h, float x, float* dst);
    static void stretchWaveResize(const float* src, int hs, int hd, float x, float* dst);
    // Destination bins f0..f1 from source positions d0..d1; other bins untouched.
    static void stretchWaveSegment(const float* src, int h, float f0, float f1, float d0, float d1,
                                   float* dst);
    // Piecewise-linear warp of source formants S onto target formants T (in source bins),
    // scaled by x; a plain stretch by x when either set is not given.
    static void stretchWaveFormants(const float* src, int h, const SFormants& S, const SFormants& T,
                                    float x, float* dst);
};

} // namespace acme
