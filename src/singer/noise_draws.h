#pragma once
// The random part of both singers' noise spectra: per harmonic two draws (real, then imaginary),
// each less a running mean of the draws of the harmonics before it. Drawn a run of harmonics at
// a time so the shaping that follows runs as a plain loop over arrays.

#include "base/random.h"

namespace acme {

class NoiseDraws {
public:
    static constexpr int kRun = 64; // harmonics a call of next() may give

    // The next n (at most kRun) harmonics' deviations into re[0..n) and im[0..n).
    [[gnu::always_inline]] void next(int n, float* re, float* im) {
        float x[2 * kRun];
        zelvar::PBrandfFill(x, 2 * n);
        float m1 = m1_, m2 = m2_;
        for (int j = 0; j < n; ++j) {
            const float x1 = x[2 * j], x2 = x[2 * j + 1];
            re[j] = x1 - m1;
            im[j] = x2 - m2;
            m1 += (x1 - 2.0f * m1) * 0.18f;
            m2 += (x2 - 2.0f * m2) * 0.18f;
        }
        m1_ = m1;
        m2_ = m2;
    }

private:
    float m1_ = 0.0f, m2_ = 0.0f;
};

} // namespace acme
