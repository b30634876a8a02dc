#pragma once
// The random part of both singers' noise spectra: per harmonic two draws (real, then imaginary)
// from the voice's generator, each less a running mean of the draws of the harmonics before it.
// Drawn a run of harmonics at a time so the shaping that follows runs as a plain loop over arrays.

#include "base/random.h"
#include "singer/float4.h"

// Eight-float vectors pass only between always-inlined helpers (see singer/float4.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace acme {

class NoiseDraws {
public:
    static constexpr int kRun = 64; // harmonics a call of next() may give

    explicit NoiseDraws(zelvar::RandomStream& random) : random_(random) {}

    // The next n (at most kRun) harmonics' deviations into re[0..n) and im[0..n). Each running
    // mean's step m + (x - 2m) 0.18 is worked as a m + b x (a = 1 - 2 b, b = 0.18): the same
    // recurrence, within float rounding of it. Unrolled over four harmonics, the step from the
    // mean before them to the mean after them is one product and one sum, so harmonics do not
    // wait on each other's rounding one by one.
    [[gnu::always_inline]] void next(int n, float* re, float* im) {
        float x[2 * kRun];
        random_.brandfFill(x, 2 * n);
        constexpr float b = 0.18f, a = 1.0f - 2.0f * b; // exact: a has 24 bits
        constexpr float a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
        // Lanes 2k and 2k + 1: harmonic k of the four, real then imaginary.
        const Float8 powers = {1.0f, 1.0f, a, a, a2, a2, a3, a3};
        const Float8 zero = {};
        Float8 mean = {m1_, m2_, m1_, m2_, m1_, m2_, m1_, m2_}; // before the four
        int j = 0;
        for (; j + 8 <= n; j += 8) {
            Float8 d[2];
            for (int h = 0; h < 2; ++h) {
                const Float8 v = load8(x + 2 * j + 8 * h);
                // s[k] = b (x[k] + a x[k-1] + a^2 x[k-2] + a^3 x[k-3]), within the four.
                Float8 s = b * v;
                s += a * __builtin_shufflevector(s, zero, 8, 9, 0, 1, 2, 3, 4, 5);
                s += a2 * __builtin_shufflevector(s, zero, 8, 9, 10, 11, 0, 1, 2, 3);
                d[h] =
                    v - (powers * mean + __builtin_shufflevector(s, zero, 8, 9, 0, 1, 2, 3, 4, 5));
                mean = a4 * mean + __builtin_shufflevector(s, s, 6, 7, 6, 7, 6, 7, 6, 7);
            }
            store8(re + j, __builtin_shufflevector(d[0], d[1], 0, 2, 4, 6, 8, 10, 12, 14));
            store8(im + j, __builtin_shufflevector(d[0], d[1], 1, 3, 5, 7, 9, 11, 13, 15));
        }
        float m1 = mean[0], m2 = mean[1];
        for (; j < n; ++j) {
            const float x1 = x[2 * j], x2 = x[2 * j + 1];
            re[j] = x1 - m1;
            im[j] = x2 - m2;
            m1 = a * m1 + b * x1;
            m2 = a * m2 + b * x2;
        }
        m1_ = m1;
        m2_ = m2;
    }

private:
    zelvar::RandomStream& random_;
    float m1_ = 0.0f, m2_ = 0.0f;
};

} // namespace acme

#pragma GCC diagnostic pop
