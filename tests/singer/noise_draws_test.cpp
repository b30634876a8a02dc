#include "base/random.h"
#include "singer/noise_draws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using acme::NoiseDraws;

namespace {

struct Deviations {
    std::vector<float> re, im;
    float nextDraw = 0.0f; // the generator's next value afterwards
};

// Runs of the given lengths, one after the other, from a seeded generator.
template <class Draw> Deviations drawRuns(const std::vector<int>& runs, Draw draw) {
    zelvar::RandomStream random(321);
    NoiseDraws draws(random);
    Deviations d;
    float re[NoiseDraws::kRun], im[NoiseDraws::kRun];
    for (int n : runs) {
        draw(draws, n, re, im);
        d.re.insert(d.re.end(), re, re + n);
        d.im.insert(d.im.end(), im, im + n);
    }
    d.nextDraw = random.brandf();
    return d;
}

// The recurrence in double precision from the same draws: harmonic k's deviation is its draw
// less the mean m, then m <- m + (x - 2m) 0.18 (with 0.18 as the float the singers use).
Deviations exact(int total) {
    zelvar::Psrand(321);
    Deviations d;
    const double b = 0.18f;
    double m1 = 0.0, m2 = 0.0;
    for (int k = 0; k < total; ++k) {
        const double x1 = zelvar::PBrandf(), x2 = zelvar::PBrandf();
        d.re.push_back(static_cast<float>(x1 - m1));
        d.im.push_back(static_cast<float>(x2 - m2));
        m1 += (x1 - 2.0 * m1) * b;
        m2 += (x2 - 2.0 * m2) * b;
    }
    d.nextDraw = zelvar::PBrandf();
    return d;
}

} // namespace

// The means, worked four harmonics at a time, are the running-mean recurrence: within float
// rounding of it in double precision, over runs that end anywhere in a block of four, and the
// generator is left where the recurrence leaves it.
TEST(NoiseDraws, MeansFollowTheRunningMeanRecurrence) {
    const std::vector<std::vector<int>> cases = {
        {64, 64, 64, 64, 1}, {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63}, {33, 64, 31}};
    for (const auto& runs : cases) {
        int total = 0;
        for (int n : runs)
            total += n;
        const Deviations got =
            drawRuns(runs, [](NoiseDraws& d, int n, float* re, float* im) { d.next(n, re, im); });
        const Deviations want = exact(total);
        ASSERT_EQ(got.re.size(), want.re.size());
        EXPECT_EQ(got.nextDraw, want.nextDraw);
        for (size_t k = 0; k < want.re.size(); ++k) {
            EXPECT_NEAR(got.re[k], want.re[k], 1e-6f) << k;
            EXPECT_NEAR(got.im[k], want.im[k], 1e-6f) << k;
        }
    }
}
