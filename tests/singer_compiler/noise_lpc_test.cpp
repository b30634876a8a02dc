// Noise limit, its median, the Levinson-Durbin recursion and the separation filters.
#include "singer/compiler/noise_lpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace acme {
namespace {

// Real parts lie at h and imaginary parts at 256 + h. The fixed seed makes each run see the same
// spectrum.
std::vector<float> randomSpectrum(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> s(512);
    for (float& v : s)
        v = d(rng);
    return s;
}

TEST(NoiseLimit, CoherenceCases) {
    const auto a = randomSpectrum(1);
    // The answer is the index of the first harmonic of an incoherent pair; 257 means that no limit
    // was found.
    EXPECT_EQ(calcNoiseLimit(a.data(), a.data(), 1.0f, 4.0f), 257);
    std::vector<float> negated(a);
    for (float& v : negated)
        v = -v;
    // With every harmonic turned by half a cycle, the first pair already starts at 0.
    EXPECT_EQ(calcNoiseLimit(a.data(), negated.data(), 1.0f, 4.0f), 0);
    // Harmonics 3 and 4 turned against the reference, 5 alike, 7 and 8 turned: the first pair
    // starts at 3.
    std::vector<float> b(a);
    // Both parts of a harmonic change sign together, which turns its phase by half a cycle and
    // keeps its magnitude, so only the coherence differs.
    for (int h : {3, 4, 7, 8}) {
        b[static_cast<size_t>(h)] = -b[static_cast<size_t>(h)];
        b[static_cast<size_t>(256 + h)] = -b[static_cast<size_t>(256 + h)];
    }
    EXPECT_EQ(calcNoiseLimit(a.data(), b.data(), 1.0f, 4.0f), 3);
    // A lone incoherent harmonic is no limit.
    std::vector<float> c(a);
    c[10] = -c[10];
    c[266] = -c[266];
    EXPECT_EQ(calcNoiseLimit(a.data(), c.data(), 1.0f, 4.0f), 257);
    // Silence has no energy to compare; it must count as having no limit rather than as incoherent
    // from 0.
    const std::vector<float> zero(512, 0.0f);
    EXPECT_EQ(calcNoiseLimit(zero.data(), zero.data(), 1.0f, 4.0f), 257);
}

TEST(NoiseLimit, MedianCut) {
    auto frames = [](std::vector<float> limits) {
        std::vector<SpectralWaveCv2> f(limits.size());
        for (size_t i = 0; i < limits.size(); ++i)
            f[i].noiseLimit = limits[i];
        return f;
    };
    auto limits = [](const std::vector<SpectralWaveCv2>& f) {
        std::vector<float> out;
        for (const auto& x : f)
            out.push_back(x.noiseLimit);
        return out;
    };
    auto f = frames({100, 900, 100, 100});
    // The arguments after the frames are the half width, the bias from the median and the range,
    // whose end is excluded. Half width 1 sorts three values, so the lone 900 disappears.
    medianCutNoiseLimits(f, 1, 0, 0, 4);
    EXPECT_EQ(limits(f), (std::vector<float>{100, 100, 100, 100}));
    // Bias 1 takes the largest of each three; the last frame keeps its own value.
    f = frames({100, 900, 100, 300, 200});
    // The windows read the limits as they were before the cut: the fourth frame takes the largest
    // of 100, 300 and 200. Had it seen its neighbour's new value of 900, it would become 900 too.
    medianCutNoiseLimits(f, 1, 1, 0, 5);
    EXPECT_EQ(limits(f), (std::vector<float>{900, 900, 900, 300, 200}));
    // Only the given range is touched, and its ends are clamped inside it.
    f = frames({5, 100, 900, 100, 7});
    medianCutNoiseLimits(f, 1, 0, 1, 4);
    EXPECT_EQ(limits(f), (std::vector<float>{5, 100, 100, 100, 7}));
    // Bias beyond the window is clamped to its end.
    f = frames({1, 2, 3, 4});
    // A bias of -5 acts as -1 and picks the smallest of three: the third frame takes 2 from 2, 3
    // and 4, and the last keeps 4.
    medianCutNoiseLimits(f, 1, -5, 0, 4);
    EXPECT_EQ(limits(f), (std::vector<float>{1, 1, 2, 4}));
}

// Autocorrelation of the all-pole model with the given reflection coefficients, from the
// step-up recursion (prediction polynomial) and its inverse relation.
std::vector<double> autocorrelationOf(const std::vector<double>& k, double r0, int lags) {
    // The number of lags must be at least the number of coefficients, because r[m] is written for
    // every order up to p.
    const size_t p = k.size();
    std::vector<double> a{1.0};
    std::vector<double> r(static_cast<size_t>(lags) + 1, 0.0);
    r[0] = r0;
    double E = r0;
    // For k = 0.5, -0.3 and r0 = 2, order 1 gives r[1] = -1 and E = 1.5. Order 2 then has acc =
    // 0.5 * -1 = -0.5 and r[2] = 0.3 * 1.5 + 0.5 = 0.95.
    for (size_t m = 1; m <= p; ++m) {
        // r[m] follows from k_m = -(r[m] + sum a[j] r[m-j]) / E.
        double acc = 0.0;
        for (size_t j = 1; j < m; ++j)
            acc += a[j] * r[m - j];
        r[m] = -k[m - 1] * E - acc;
        // The step up needs a[j] and a[m - j] of the old order together, so the new polynomial is
        // built apart; writing in place would mix the two orders.
        std::vector<double> next(m + 1, 0.0);
        next[0] = 1.0;
        for (size_t j = 1; j < m; ++j)
            next[j] = a[j] + k[m - 1] * a[m - j];
        next[m] = k[m - 1];
        a = next;
        // E is lowered only after r[m] was formed from the error of the previous order. It stays
        // positive as long as every |k| is below 1.
        E *= 1.0 - k[m - 1] * k[m - 1];
    }
    // Beyond the model order the autocorrelation continues by the prediction.
    for (size_t m = p + 1; m <= static_cast<size_t>(lags); ++m) {
        double acc = 0.0;
        for (size_t j = 1; j <= p; ++j)
            acc += a[j] * r[m - j];
        r[m] = -acc;
    }
    return r;
}

TEST(LevinsonDurbin, RecoversReflectionCoefficients) {
    const std::vector<double> k{0.5, -0.3, 0.2};
    const auto r = autocorrelationOf(k, 2.0, 32);
    double kk[33], residual = -1.0;
    ASSERT_TRUE(levinsonDurbin(r.data(), kk, residual));
    EXPECT_DOUBLE_EQ(kk[0], 0.0);
    EXPECT_NEAR(kk[1], 0.5, 1e-12);
    EXPECT_NEAR(kk[2], -0.3, 1e-12);
    EXPECT_NEAR(kk[3], 0.2, 1e-12);
    // The lags past order 3 follow the prediction exactly, so the higher orders find nothing left
    // to reflect.
    for (int i = 4; i <= 32; ++i)
        EXPECT_NEAR(kk[i], 0.0, 1e-12) << i;
    // The residual is the square root of the final error, r0 times each 1 - k * k: 0.75, 0.91 and
    // 0.96.
    EXPECT_NEAR(residual, std::sqrt(2.0 * 0.75 * 0.91 * 0.96), 1e-12);
}

TEST(LevinsonDurbin, FirstOrderProcess) {
    // r[j] = rho^j: k1 = -rho, nothing after.
    double r[33], k[33], residual = 0.0;
    for (int j = 0; j <= 32; ++j)
        r[j] = std::pow(0.8, j);
    ASSERT_TRUE(levinsonDurbin(r, k, residual));
    EXPECT_NEAR(k[1], -0.8, 1e-12);
    EXPECT_NEAR(k[2], 0.0, 1e-12);
    EXPECT_NEAR(residual, std::sqrt(1.0 - 0.64), 1e-12);
}

TEST(LevinsonDurbin, FailuresLeaveTheCoefficients) {
    // The value 7 marks coefficients that were not written.
    double k[33];
    for (double& v : k)
        v = 7.0;
    double residual = 5.0;
    double constant[33];
    for (double& v : constant)
        v = 3.0;
    // A constant signal predicts itself perfectly at order 1: the error vanishes at order 2.
    EXPECT_FALSE(levinsonDurbin(constant, k, residual));
    EXPECT_DOUBLE_EQ(residual, 0.0);
    // Order 1 had a valid coefficient of -1, yet k[1] is untouched: coefficients may be handed
    // over only once the whole recursion has succeeded.
    EXPECT_DOUBLE_EQ(k[1], 7.0);
    double zero[33] = {};
    residual = 5.0;
    EXPECT_FALSE(levinsonDurbin(zero, k, residual));
    EXPECT_DOUBLE_EQ(residual, 0.0);
    // |k1| > 1 is no autocorrelation: the residual is left too.
    double bad[33] = {1.0, 2.0};
    // Here k1 = -2 makes the error 1 - 4 = -3. A negative error keeps the caller's residual,
    // whereas a vanished error sets it to 0.
    residual = 5.0;
    EXPECT_FALSE(levinsonDurbin(bad, k, residual));
    EXPECT_DOUBLE_EQ(residual, 5.0);
}

// The transfer function is evaluated on the unit circle. The feedback coefficients are subtracted
// in the denominator, so the filter adds c1 and c2 times its past outputs; the usual a1 and a2
// have the opposite sign.
std::complex<double> response(const quickRbjFilter& f, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z2) /
           (1.0 - double(f.c1) * z1 - double(f.c2) * z2);
}

TEST(SeparationFilters, CookbookResponses) {
    const float rate = 16000.0f, f0 = 1000.0f;
    quickRbjFilter f;
    // The arguments are type, frequency, Q, gain in dB and rate. At its corner a low pass has a
    // gain equal to Q, here 2.
    f.setup(kRbjLowPass, f0, 2.0f, 0.0f, rate);
    EXPECT_NEAR(std::abs(response(f, f0, rate)), 2.0, 1e-3);
    EXPECT_NEAR(std::abs(response(f, 0.0, rate)), 1.0, 1e-5);
    f.setup(kRbjHighPass, f0, 0.7071f, 0.0f, rate);
    EXPECT_NEAR(std::abs(response(f, f0, rate)), 0.7071, 1e-3);
    EXPECT_NEAR(std::abs(response(f, rate / 2, rate)), 1.0, 1e-4);
    f.setup(kRbjBandPassSkirt, f0, 3.0f, 0.0f, rate);
    EXPECT_NEAR(std::abs(response(f, f0, rate)), 3.0, 1e-3);
    // This band pass peaks at 1 whatever its Q, while the skirt form above peaks at Q.
    f.setup(kRbjBandPassPeak, f0, 3.0f, 0.0f, rate);
    EXPECT_NEAR(std::abs(response(f, f0, rate)), 1.0, 1e-4);
    f.setup(kRbjNotch, f0, 1.0f, 0.0f, rate);
    EXPECT_NEAR(std::abs(response(f, f0, rate)), 0.0, 1e-4);
    f.setup(kRbjAllPass, f0, 1.0f, 0.0f, rate);
    for (double x : {100.0, 1000.0, 5000.0})
        EXPECT_NEAR(std::abs(response(f, x, rate)), 1.0, 1e-4);
    f.setup(kRbjPeaking, f0, 1.0f, 6.0f, rate);
    EXPECT_NEAR(std::abs(response(f, f0, rate)), std::pow(10.0, 6.0 / 20.0), 1e-3);
    f.setup(kRbjLowShelf, f0, 0.7071f, 12.0f, rate);
    // A shelf reaches its full 12 dB, a factor of about 3.98, only far from its corner, so it is
    // measured at 10 Hz.
    EXPECT_NEAR(std::abs(response(f, 10.0, rate)), std::pow(10.0, 12.0 / 20.0), 0.05);
    f.setup(kRbjHighShelf, f0, 0.7071f, 12.0f, rate);
    EXPECT_NEAR(std::abs(response(f, rate / 2, rate)), std::pow(10.0, 12.0 / 20.0), 0.05);
}

TEST(SeparationFilters, PassThroughs) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    quickRbjFilter pass, flat, unknown;
    // The frequency lies above half the rate and a Q of 0 would divide by zero in the usual
    // formulas, so the pass type must ignore its parameters.
    pass.setup(kRbjPass, 12345.0f, 0.0f, 30.0f, 16000.0f);
    flat.setup(kRbjPeaking, 1000.0f, 1.0f, 0.0f, 16000.0f);
    unknown.setup(42, 1000.0f, 1.0f, 0.0f, 16000.0f);
    for (int i = 0; i < 1000; ++i) {
        const float x = d(rng);
        EXPECT_EQ(pass.process(x), x);
        EXPECT_EQ(unknown.process(x), x);
        // At 0 dB numerator and denominator are equal and cancel only up to float rounding, so
        // this filter is compared with a tolerance and the other two exactly.
        EXPECT_NEAR(flat.process(x), x, 1e-5f);
    }
}

} // namespace
} // namespace acme
