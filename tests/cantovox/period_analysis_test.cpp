// The per-period analyses of the first-generation compiler: the LPC recursion against closed
// forms and a direct solution of the normal equations, and the noise limit on built spectra.
#include "cantovox/compiler/period_analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace acme {
namespace {

using Coefficients = std::array<double, 33>;

TEST(LevinsonDurbin, WhiteNoiseHasNoPredictor) {
    double r[33] = {1.0};
    Coefficients k;
    k.fill(9.0);
    double error = -1;
    EXPECT_TRUE(PeriodAnalysis::levinsonDurbin(r, k.data(), error));
    for (double v : k)
        EXPECT_EQ(v, 0.0);
    EXPECT_DOUBLE_EQ(error, 1.0);
}

TEST(LevinsonDurbin, FirstOrderProcess) {
    // r[m] = rho^m: k1 = -rho, every later coefficient 0, residual (1 - rho^2) r[0].
    const double rho = 0.8, r0 = 2.5;
    double r[33];
    for (int m = 0; m <= 32; ++m)
        r[m] = r0 * std::pow(rho, m);
    Coefficients k;
    double error = 0;
    ASSERT_TRUE(PeriodAnalysis::levinsonDurbin(r, k.data(), error));
    EXPECT_EQ(k[0], 0.0);
    EXPECT_NEAR(k[1], -rho, 1e-12);
    for (int m = 2; m <= 32; ++m)
        EXPECT_NEAR(k[static_cast<size_t>(m)], 0.0, 1e-9) << m;
    EXPECT_NEAR(error, std::sqrt((1 - rho * rho) * r0), 1e-9);
}

// Order-m predictor from the m x m normal equations R a = -r by Gaussian elimination: its last
// coefficient is the m-th reflection coefficient, r[0] + sum a_j r[j] the residual.
std::vector<double> solveNormalEquations(const double* r, int m, double& residual) {
    std::vector<std::vector<double>> A(static_cast<size_t>(m),
                                       std::vector<double>(static_cast<size_t>(m) + 1));
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j)
            A[static_cast<size_t>(i)][static_cast<size_t>(j)] = r[std::abs(i - j)];
        A[static_cast<size_t>(i)][static_cast<size_t>(m)] = -r[i + 1];
    }
    for (int c = 0; c < m; ++c) {
        int pivot = c;
        for (int i = c + 1; i < m; ++i)
            if (std::fabs(A[static_cast<size_t>(i)][static_cast<size_t>(c)]) >
                std::fabs(A[static_cast<size_t>(pivot)][static_cast<size_t>(c)]))
                pivot = i;
        std::swap(A[static_cast<size_t>(c)], A[static_cast<size_t>(pivot)]);
        for (int i = 0; i < m; ++i) {
            if (i == c)
                continue;
            const double f = A[static_cast<size_t>(i)][static_cast<size_t>(c)] /
                             A[static_cast<size_t>(c)][static_cast<size_t>(c)];
            for (int j = c; j <= m; ++j)
                A[static_cast<size_t>(i)][static_cast<size_t>(j)] -=
                    f * A[static_cast<size_t>(c)][static_cast<size_t>(j)];
        }
    }
    std::vector<double> a(static_cast<size_t>(m));
    residual = r[0];
    for (int i = 0; i < m; ++i) {
        a[static_cast<size_t>(i)] = A[static_cast<size_t>(i)][static_cast<size_t>(m)] /
                                    A[static_cast<size_t>(i)][static_cast<size_t>(i)];
        residual += a[static_cast<size_t>(i)] * r[i + 1];
    }
    return a;
}

TEST(LevinsonDurbin, AgreesWithTheNormalEquationsOnAVowel) {
    // A damped two-resonance signal with a little noise, Hann-windowed, autocorrelated.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.05);
    const int n = 1024;
    std::vector<double> x(n);
    for (int t = 0; t < n; ++t) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * t / n);
        x[static_cast<size_t>(t)] = w * (std::sin(2 * M_PI * 0.05 * t) +
                                         0.5 * std::sin(2 * M_PI * 0.13 * t + 1) + noise(rng));
    }
    double r[33];
    for (int m = 0; m <= 32; ++m) {
        r[m] = 0;
        for (int t = m; t < n; ++t)
            r[m] += x[static_cast<size_t>(t)] * x[static_cast<size_t>(t - m)];
    }
    Coefficients k;
    double error = 0;
    ASSERT_TRUE(PeriodAnalysis::levinsonDurbin(r, k.data(), error));
    for (int m = 1; m <= 32; ++m) {
        double residual = 0;
        const auto a = solveNormalEquations(r, m, residual);
        EXPECT_NEAR(k[static_cast<size_t>(m)], a.back(), 1e-6) << m;
        EXPECT_LT(std::fabs(k[static_cast<size_t>(m)]), 1.0);
        if (m == 32) {
            EXPECT_NEAR(error, std::sqrt(residual), 1e-6 * std::sqrt(r[0]));
        }
    }
}

TEST(LevinsonDurbin, FailuresLeaveTheOutputsOrClearTheError) {
    struct Case {
        const char* name;
        std::vector<double> r; // r[0], r[1], ...; the rest 0
        bool errorCleared;     // the error becomes 0 (else it stays untouched)
    };
    const Case cases[] = {
        {"zero energy", {0.0, 0.3}, true},
        {"unstable at order 1", {1.0, -1.5}, false},
        {"unstable at order 1, other sign", {2.0, 2.5}, false},
        // k1 = 1 leaves no residual: order 2 finds E = 0.
        {"zero residual after order 1", {1.0, -1.0, 1.0, -1.0}, true},
        // k1 = 0, then k2 = -r2 / r0 = -2.
        {"unstable at order 2", {1.0, 0.0, 2.0}, false},
    };
    for (const Case& c : cases) {
        double r[33] = {};
        for (size_t i = 0; i < c.r.size(); ++i)
            r[i] = c.r[i];
        Coefficients k;
        k.fill(7.0);
        double error = 5.0;
        EXPECT_FALSE(PeriodAnalysis::levinsonDurbin(r, k.data(), error)) << c.name;
        for (double v : k)
            EXPECT_EQ(v, 7.0) << c.name;
        EXPECT_EQ(error, c.errorCleared ? 0.0 : 5.0) << c.name;
    }
}

// Seven period spectra S1..S7 (slots 1..7 of nine) in which every harmonic is the same clean
// value 1 unless a case changes it.
class PeriodSpectra {
public:
    PeriodSpectra() {
        for (auto& s : slots_)
            s.fill(0.0f);
        for (int j = 1; j <= 7; ++j)
            for (int h = 0; h <= 255; ++h)
                set(j, h, 1.0f);
    }
    void set(int j, int h, std::complex<float> v) {
        slots_[static_cast<size_t>(j)][static_cast<size_t>(h)] = v.real();
        if (h > 0)
            slots_[static_cast<size_t>(j)][static_cast<size_t>(256 + h)] = v.imag();
    }
    // Phase change of phi radians from S2 to S4 (the neighbouring periods keep S4's value).
    void turn(int h, float phi) {
        for (int j : {3, 4, 5, 6, 7})
            set(j, h, std::polar(1.0f, phi));
    }
    // Five pairs one period apart that do not correlate: t = 1 of u = 5.
    void scramble(int h) {
        const std::complex<float> i(0, 1);
        set(1, h, 1.0f), set(3, h, i), set(5, h, -1.0f), set(7, h, -i);
        set(2, h, 1.0f), set(4, h, 1.0f), set(6, h, i);
    }
    void silence() {
        for (auto& s : slots_)
            s.fill(0.0f);
    }
    int limit(float angleGain = 1.0f, float thresholdGain = 4.0f) const {
        const float* p[9];
        for (size_t j = 0; j < 9; ++j)
            p[j] = slots_[j].data();
        return PeriodAnalysis::calcNoiseLimit(p, angleGain, thresholdGain);
    }

private:
    std::array<std::array<float, 512>, 9> slots_;
};

float degrees(float d) {
    return d * static_cast<float>(M_PI) / 180.0f;
}

TEST(NoiseLimit, FirstPairOfNoisyNeighbours) {
    PeriodSpectra s;
    EXPECT_EQ(s.limit(), 257); // nothing noisy

    PeriodSpectra a;
    for (int h : {3, 5, 6})
        a.turn(h, degrees(90));
    EXPECT_EQ(a.limit(), 5); // harmonic 3 alone does not count

    PeriodSpectra b;
    b.turn(0, degrees(180)); // S4 and S2 of opposite signs at harmonic 0
    b.scramble(1);
    EXPECT_EQ(b.limit(), 0);

    PeriodSpectra c;
    c.turn(254, degrees(100));
    c.turn(255, degrees(-100));
    EXPECT_EQ(c.limit(), 254);

    PeriodSpectra silent;
    silent.silence();
    EXPECT_EQ(silent.limit(), 257);
}

TEST(NoiseLimit, PhaseTestFollowsTheAngleGain) {
    struct Case {
        float phi, angleGain;
        bool noisy;
    };
    // |sin phi| A > cos phi: more than 45 degrees with A = 1, more than atan(1/2) with A = 2.
    const Case cases[] = {
        {40, 1, false}, {50, 1, true},  {-50, 1, true}, {-40, 1, false},
        {30, 2, true},  {25, 2, false}, {170, 1, true}, {0, 8, false},
    };
    for (const Case& c : cases) {
        PeriodSpectra s;
        for (int h : {10, 11})
            s.turn(h, degrees(c.phi));
        EXPECT_EQ(s.limit(c.angleGain), c.noisy ? 10 : 257) << c.phi << " " << c.angleGain;
    }
}

TEST(NoiseLimit, EnergyTestFollowsTheThresholdGain) {
    // Scrambled harmonics: normalised correlation t/u = 1/5, noisy when below 1/T.
    for (auto [gain, noisy] : {std::pair{4.0f, true}, {5.0f, false}, {6.0f, false}, {4.9f, true}}) {
        PeriodSpectra s;
        s.scramble(20);
        s.scramble(21);
        EXPECT_EQ(s.limit(1.0f, gain), noisy ? 20 : 257) << gain;
    }
}

} // namespace
} // namespace acme
