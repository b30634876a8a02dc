/*
 * Finds where two harmonic spectra stop agreeing, smooths such limits along a run of frames,
 * solves for the reflection coefficients of an order-32 linear predictor and designs biquad
 * filters. The parts call none of one another and share no state; the first two meet only in the
 * noiseLimit field, which the median reads and rewrites in place. Callers supply arrays of the
 * full fixed sizes.
 */
#include "singer/compiler/noise_lpc.h"

#include <algorithm>
#include <cmath>

namespace acme {

// Works on a times the conjugate of b, whose angle is the phase difference at harmonic h. Asking
// for two neighbours keeps one stray harmonic from setting the limit: with 12 failing alone and 40
// and 41 both failing, the result is 40. A harmonic that is zero in both spectra counts as
// coherent.
int calcNoiseLimit(const float* a, const float* b, float angleGain, float thresholdGain) {
    bool previous = false;
    for (int h = 0; h <= 255; ++h) {
        const float ar = a[h], br = b[h];
        // Harmonic 0 has no imaginary part, so slot 256 must not be read as one.
        const float ai = h == 0 ? 0.0f : a[256 + h], bi = h == 0 ? 0.0f : b[256 + h];
        const float re = ar * br + ai * bi, im = ai * br - ar * bi;
        const float m = std::sqrt(re * re + im * im);
        const float u = m > 1e-8f ? 1.0f / m : 1e8f;
        // With angleGain 1 this fails a harmonic whose phases differ by more than 45 degrees.
        const bool phase = re * u < std::fabs(im * u) * angleGain;
        // Compares the in-phase product with the mean energy, so unequal levels count too: a = 1
        // and b = 0.5 give 0.5 against 0.625, which fails at thresholdGain 1 and passes at 2.
        const bool coherence =
            (ar * br + ai * bi) * thresholdGain < (ar * ar + ai * ai + br * br + bi * bi) * 0.5f;
        const bool incoherent = phase || coherence;
        if (incoherent && previous)
            return h - 1;
        previous = incoherent;
    }
    return 257;
}

void medianCutNoiseLimits(std::vector<SpectralWaveCv2>& frames, int width, int bias, int first,
                          int last) {
    if (width < 1 || first < 0 || last > static_cast<int>(frames.size()) || first >= last)
        return;
    const int n = 2 * width + 1;
    // Width 2 and bias 0 take index 2 of 5, the median; bias 1 takes the next larger value. The
    // clamp turns an extreme bias into the minimum or maximum.
    const int taken = std::clamp(width + bias, 0, 2 * width);
    std::vector<float> delay(static_cast<size_t>(width), 0.0f), window(static_cast<size_t>(n));
    for (int j = first; j < last; ++j) {
        for (int i = 0; i < n; ++i)
            window[static_cast<size_t>(i)] =
                frames[static_cast<size_t>(std::clamp(j - width + i, first, last - 1))].noiseLimit;
        std::sort(window.begin(), window.end());
        // Results wait in delay for width steps because later windows still need the raw limits.
        // At step j the oldest entry belongs to frame j - width, which the next window no longer
        // reads.
        if (j - width >= first)
            frames[static_cast<size_t>(j - width)].noiseLimit = delay.back();
        std::copy_backward(delay.begin(), delay.end() - 1, delay.end());
        delay.front() = window[static_cast<size_t>(taken)];
    }
}

bool levinsonDurbin(const double r[33], double k[33], double& residual) {
    if (r[0] == 0.0) {
        residual = 0.0;
        return false;
    }
    double a[33] = {}, kk[33] = {};
    const double k1 = -r[1] / r[0];
    // Written as a negated range test so that NaN is refused as well.
    if (!(k1 >= -1.0 && k1 <= 1.0))
        return false;
    a[1] = k1;
    kk[1] = k1;
    double E = r[0] * (1.0 - k1 * k1);
    for (int i = 2; i <= 32; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        // The error reaches zero when a coefficient is exactly 1 or -1; the next division would
        // then be by zero.
        if (E == 0.0) {
            residual = 0.0;
            return false;
        }
        const double ki = -acc / E;
        if (!(ki >= -1.0 && ki <= 1.0))
            return false;
        // Each new coefficient mixes a[j] with a[i - j], so the old set must stay whole until the
        // pass ends. For r = 1, 0.5, 0.25 the first coefficient is -0.5, E becomes 0.75 and the
        // second is 0.
        double next[33] = {};
        for (int j = 1; j < i; ++j)
            next[j] = a[j] + ki * a[i - j];
        next[i] = ki;
        std::copy(next, next + 33, a);
        kk[i] = ki;
        E *= 1.0 - ki * ki;
    }
    residual = std::sqrt(std::max(E, 0.0));
    k[0] = 0.0;
    for (int i = 1; i <= 32; ++i)
        k[i] = kk[i];
    return true;
}

void quickRbjFilter::setup(int type, float frequency, float q, float gainDb, float rate) {
    const float w = frequency * 6.2831855f / rate;
    const float cs = std::cos(w), sn = std::sin(w);
    const float alpha = sn / (2.0f * q);
    // A is the square root of the linear gain, so 20 dB gives about 3.16; the peaking filter
    // reaches A squared, 10, at its centre.
    const float A = gainDb != 0.0f ? std::pow(10.0f, gainDb * 0.025f) : 1.0f;
    const float sq = 2.0f * std::sqrt(A) * alpha;
    float nb0, nb1, nb2, a0, a1, a2;
    switch (type) {
    case kRbjPass:
        nb0 = 1, nb1 = 0, nb2 = 0, a0 = 1, a1 = 0, a2 = 0;
        break;
    case kRbjLowPass:
        nb0 = (1 - cs) / 2, nb1 = 1 - cs, nb2 = (1 - cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case kRbjHighPass:
        nb0 = (1 + cs) / 2, nb1 = -(1 + cs), nb2 = (1 + cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case kRbjBandPassSkirt:
        nb0 = sn / 2, nb1 = 0, nb2 = -sn / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case kRbjBandPassPeak:
        nb0 = alpha, nb1 = 0, nb2 = -alpha;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case kRbjNotch:
        nb0 = 1, nb1 = -2 * cs, nb2 = 1;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case kRbjAllPass:
        nb0 = 1 - alpha, nb1 = -2 * cs, nb2 = 1 + alpha;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case kRbjPeaking:
        nb0 = 1 + alpha * A, nb1 = -2 * cs, nb2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
        break;
    case kRbjLowShelf:
        nb0 = A * ((A + 1) - (A - 1) * cs + sq);
        nb1 = 2 * A * ((A - 1) - (A + 1) * cs);
        nb2 = A * ((A + 1) - (A - 1) * cs - sq);
        a0 = (A + 1) + (A - 1) * cs + sq;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - sq;
        break;
    case kRbjHighShelf:
        nb0 = A * ((A + 1) + (A - 1) * cs + sq);
        nb1 = -2 * A * ((A - 1) + (A + 1) * cs);
        nb2 = A * ((A + 1) + (A - 1) * cs - sq);
        a0 = (A + 1) - (A - 1) * cs + sq;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - sq;
        break;
    default:
        // An unknown type leaves a pass-through rather than a silent or stale filter.
        nb0 = 1, nb1 = 0, nb2 = 0, a0 = 1, a1 = 0, a2 = 0;
        break;
    }
    const float inv = 1.0f / a0;
    b0 = nb0 * inv;
    b1 = nb1 * inv;
    b2 = nb2 * inv;
    // The feedback terms are negated here because process adds them.
    c1 = -a1 * inv;
    c2 = -a2 * inv;
}

} // namespace acme
