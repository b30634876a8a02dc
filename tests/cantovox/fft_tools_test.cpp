// The first generation's spectral tools against a plain DFT and hand-computed values, and the
// places where they rightly differ from the second generation's.
#include "cantovox/fft_tools.h"
#include "singer/fft_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace acme {
namespace {

using Values = std::vector<float>;

Values randomValues(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Values v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Half-complex spectrum of 2h samples by the definition: bin k = sum x[t] e^(+i 2 pi k t / 2h),
// the sign of the transform objects the singer uses.
Values naiveDft(const Values& x) {
    const size_t N = x.size(), h = N / 2;
    Values f(N, 0.0f);
    for (size_t k = 0; k <= h; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t t = 0; t < N; ++t) {
            const double a = 2.0 * M_PI * static_cast<double>(k * t % N) / static_cast<double>(N);
            re += x[t] * std::cos(a);
            im += x[t] * std::sin(a);
        }
        f[k] = static_cast<float>(re);
        if (k > 0 && k < h)
            f[h + k] = static_cast<float>(im);
    }
    return f;
}

void expectNear(const Values& a, const Values& b, float tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance) << "value " << i;
}

Values circularShift(const Values& x, size_t by) {
    Values s(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        s[(t + by) % x.size()] = x[t];
    return s;
}

TEST(FFTTools, ShiftsAndProductsMatchThePlainTransform) {
    const int h = 32;
    const Values x = randomValues(2 * h, 3), y = randomValues(2 * h, 4);
    const Values X = naiveDft(x);

    Values flipped = X;
    FFTTools::flipOddHarmonics(h, flipped.data());
    expectNear(flipped, naiveDft(circularShift(x, h)), 1e-4f);

    Values spun = X;
    FFTTools::spinOneQuarter(h, spun.data());
    expectNear(spun, naiveDft(circularShift(x, h / 2)), 1e-4f);

    // Product of transforms = transform of the circular convolution.
    Values conv(2 * h, 0.0f);
    for (int t = 0; t < 2 * h; ++t)
        for (int u = 0; u < 2 * h; ++u)
            conv[static_cast<size_t>((t + u) % (2 * h))] +=
                x[static_cast<size_t>(t)] * y[static_cast<size_t>(u)];
    Values product = naiveDft(y);
    FFTTools::complexMulTarget(X.data(), h, product.data());
    expectNear(product, naiveDft(conv), 1e-3f);

    // Division undoes it.
    FFTTools::complexDivTarget(X.data(), h, product.data());
    expectNear(product, naiveDft(y), 1e-3f);

    Values power = X;
    FFTTools::applyPowerNorm(h, 2.0f, power.data());
    for (int k = 0; k <= h; ++k) {
        const float im = k > 0 && k < h ? X[static_cast<size_t>(h + k)] : 0.0f;
        EXPECT_NEAR(power[static_cast<size_t>(k)],
                    X[static_cast<size_t>(k)] * X[static_cast<size_t>(k)] + im * im, 1e-3f);
    }
    for (int k = h + 1; k < 2 * h; ++k)
        EXPECT_EQ(power[static_cast<size_t>(k)], 0.0f);
}

TEST(FFTTools, DivisionByAZeroBinSaysSoAndGivesNoNumber) {
    const int h = 4;
    Values a{1, 2, 0, 1, 2, /*imaginary 1..3*/ 0, 0, 0};
    a[1] = 2.0f;
    a[5] = 0.0f;
    Values t{4, 4, 4, 4, 4, 4, 4, 4};
    ::testing::internal::CaptureStdout();
    FFTTools::complexDivTarget(a.data(), h, t.data());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1/0\n");
    EXPECT_FLOAT_EQ(t[0], 4.0f);
    EXPECT_FLOAT_EQ(t[1], 2.0f); // (4 + 4i) / 2
    EXPECT_FLOAT_EQ(t[5], 2.0f);
    EXPECT_FLOAT_EQ(t[3], 4.0f); // (4 + 4i) / 1
    EXPECT_FLOAT_EQ(t[7], 4.0f);
    EXPECT_TRUE(std::isnan(t[2])); // bin 2 has magnitude 0
    EXPECT_TRUE(std::isnan(t[6]));
    EXPECT_FLOAT_EQ(t[4], 2.0f); // bin h, real
}

TEST(FFTTools, RotationsAndMagnitudes) {
    const int h = 8;
    const Values a = naiveDft(randomValues(2 * h, 7)), b = naiveDft(randomValues(2 * h, 8));

    // The bridge rotation turns b's phases into a's and has magnitude 1.
    Values r(2 * h);
    FFTTools::getBridgeRotation(a.data(), b.data(), h, r.data());
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[h], 1.0f);
    for (int k = 1; k < h; ++k) {
        const std::complex<float> rk(r[k], r[h + k]), ak(a[k], a[h + k]), bk(b[k], b[h + k]);
        EXPECT_NEAR(std::abs(rk), 1.0f, 1e-5f);
        EXPECT_NEAR(std::remainder(std::arg(rk * bk) - std::arg(ak), 2 * M_PI), 0.0, 1e-4);
    }
    FFTTools::getBridgeRotation(a.data(), a.data(), h, r.data());
    for (int k = 1; k < h; ++k) {
        EXPECT_NEAR(r[k], 1.0f, 1e-6f);
        EXPECT_NEAR(r[h + k], 0.0f, 1e-6f);
    }

    // normalize: magnitude k^-p with the phase kept; a zero bin becomes real.
    Values n = a;
    n[3] = n[h + 3] = 0.0f;
    FFTTools::normalize(h, 1.0f, n.data());
    EXPECT_EQ(n[0], 1.0f);
    EXPECT_FLOAT_EQ(n[h], 1.0f / h);
    EXPECT_FLOAT_EQ(n[3], 1.0f / 3.0f);
    EXPECT_EQ(n[h + 3], 0.0f);
    for (int k : {1, 2, 5}) {
        EXPECT_NEAR(std::hypot(n[k], n[h + k]), 1.0f / static_cast<float>(k), 1e-6f);
        EXPECT_NEAR(std::atan2(n[h + k], n[k]), std::atan2(a[h + k], a[k]), 1e-5f);
    }

    // reduceRotation: phases 60 and -60 degrees both move 10 degrees towards 0.
    Values s(2 * h, 0.0f);
    s[1] = std::cos(M_PI / 3), s[h + 1] = std::sin(M_PI / 3);
    s[2] = std::cos(M_PI / 3), s[h + 2] = -std::sin(M_PI / 3);
    FFTTools::reduceRotation(h, 10.0f / 360.0f, s.data());
    EXPECT_NEAR(std::atan2(s[h + 1], s[1]), 50.0 * M_PI / 180, 1e-5);
    EXPECT_NEAR(std::atan2(s[h + 2], s[2]), -50.0 * M_PI / 180, 1e-5);
}

TEST(FFTTools, ElementWiseOperations) {
    const int h = 4;
    // directMulTargetAmt: amount 0 nothing, 1 the gains, 0.5 with gain 3 doubles.
    const Values gains(2 * h, 3.0f);
    for (auto [amount, factor] :
         {std::pair{0.0f, 1.0f}, {1.0f, 3.0f}, {0.5f, 2.0f}, {0.25f, 1.5f}}) {
        Values t(2 * h, 1.5f);
        FFTTools::directMulTargetAmt(gains.data(), amount, h, t.data());
        for (float v : t)
            EXPECT_FLOAT_EQ(v, 1.5f * factor) << amount;
    }

    Values t{0, 1, 2, 3, 4, 5, 6, 7};
    FFTTools::applyHarmonicSpin(h, t.data());
    EXPECT_EQ(t, (Values{0, -1, 2, -3, 4, 5, 6, 7}));
    Values one{5, 6};
    FFTTools::applyHarmonicSpin(1, one.data());
    EXPECT_EQ(one, (Values{5, 6}));

    Values w{0.5f, 1, 2, 0.25f}, x{2, 2, 4, 8};
    FFTTools::windowSampleBuffer(w.data(), 4, x.data());
    EXPECT_EQ(x, (Values{1, 2, 8, 2}));
    Values y{1, 2, 3, 4};
    FFTTools::overlapSampleBuffer(w.data(), 2, y.data());
    EXPECT_EQ((Values{y[0], y[1]}), (Values{1 * 0.5f + 3 * 2.0f, 2 * 1.0f + 4 * 0.25f}));

    // The periodic Blackman-Harris window: 0.00006 at 0, 1 at the middle, symmetric about it.
    Values bh(16);
    FFTTools::calcBlackmanHarrisWindow(16, bh.data());
    EXPECT_NEAR(bh[0], 0.00006f, 1e-7f);
    EXPECT_NEAR(bh[8], 1.0f, 1e-6f);
    EXPECT_NEAR(bh[4], 0.35875f - 0.14128f, 1e-6f);
    for (int i = 1; i < 8; ++i)
        EXPECT_FLOAT_EQ(bh[static_cast<size_t>(i)], bh[static_cast<size_t>(16 - i)]);

    // Pearson correlation and RMS.
    const Values a{1, 2, 3}, b{1, 3, 2}, c{2, 2, 2};
    EXPECT_FLOAT_EQ(FFTTools::getWaveCorrelation(3, a.data(), b.data()), 0.5f);
    EXPECT_FLOAT_EQ(FFTTools::getWaveCorrelation(3, a.data(), a.data()), 1.0f);
    EXPECT_EQ(FFTTools::getWaveCorrelation(3, a.data(), c.data()), 0.0f);
    EXPECT_EQ(FFTTools::getWaveCorrelation(0, a.data(), b.data()), 0.0f);
    const Values d{3, 4};
    EXPECT_FLOAT_EQ(FFTTools::getWaveRmsVolume(2, d.data()), std::sqrt(12.5f));
}

TEST(FFTTools, ParabolicPeaks) {
    struct Case {
        float a, b, c;
        bool found;
        float offset, value;
    };
    // Through (-1, 0), (0, 2), (1, 1): y = -1.5u^2 + 0.5u + 2, vertex at 1/6, 2 + 1/24.
    const Case cases[] = {
        {0, 1, 0, true, 0.0f, 1.0f},    {0, 2, 1, true, 1.0f / 6, 2.0f + 1.0f / 24},
        {1, 1, 0, true, -0.5f, 1.125f}, {2, 1, 0, false, 0, 0},
        {0, 1, 2, false, 0, 0},         {1, 1, 1, false, 0, 0},
    };
    for (const Case& k : cases) {
        float offset = -9, value = -9;
        EXPECT_EQ(FFTTools::calcPeak(k.a, k.b, k.c, offset, value), k.found) << k.a << k.b << k.c;
        if (k.found) {
            EXPECT_FLOAT_EQ(offset, k.offset);
            EXPECT_FLOAT_EQ(value, k.value);
        }
    }

    float position = -1, value = -1;
    FFTTools::getPeak(nullptr, 0, position, value);
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(value, 0.0f);
    const Values rising{1, 2, 3, 4};
    FFTTools::getPeak(rising.data(), 4, position, value);
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(value, 1.0f);
    const Values twoPeaks{0, 1, 0, 0, 2, 1, 0};
    FFTTools::getPeak(twoPeaks.data(), 7, position, value);
    EXPECT_FLOAT_EQ(position, 4.0f + 1.0f / 6);
    EXPECT_FLOAT_EQ(value, 2.0f + 1.0f / 24);
    const Values firstHighest{5, 1, 2, 1};
    FFTTools::getPeak(firstHighest.data(), 4, position, value);
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(value, 5.0f);
}

// Samples read around the nearest sample (this generation) and around the one below (the second
// generation), on an impulse at sample 5. Expected values: the Catmull-Rom cubic by hand.
TEST(FFTTools, SampleChunkRoundsToTheNearestSampleUnlikeTheSecondGeneration) {
    Values x(12, 0.0f);
    x[5] = 1.0f;
    struct Case {
        double pos;
        float gen1, gen2;
    };
    const Case cases[] = {
        {5.0, 1.0f, 1.0f},              // whole positions are the samples
        {4.25, 0.2265625f, 0.2265625f}, // nearest 4 is also the one below
        {4.75, 0.8203125f, 0.8671875f}, // nearest 5 (fraction -0.25) against 4 (0.75)
        {5.75, 0.1953125f, 0.2265625f},
        {3.75, 0.0234375f, -0.0703125f},
        {6.25, -0.0703125f, -0.0703125f},
        {4.5, 0.5625f, 0.5625f},   // tie to even 4: the same sample
        {6.5, -0.0625f, -0.0625f}, // tie to even 6
        {5.5, 0.5625f, 0.5625f},   // tie to even 6 (fraction -0.5): equal by symmetry
        {3.5, 0.4375f, -0.0625f},  // tie to even 4 (fraction -0.5) against 3 (0.5)
        {0.99, 0.0f, 0.0f},        // before sample 1
        {10.0, 0.0f, 0.0f},        // from len - 2 on
    };
    for (const Case& c : cases) {
        float g1 = -9, g2 = -9;
        FFTTools::getSampleChunk(x.data(), 12, c.pos, 0.0, 1, &g1);
        FFTToolsCv2::getSampleChunk(x.data(), 12, c.pos, 0.0, 1, &g2);
        EXPECT_FLOAT_EQ(g1, c.gen1) << c.pos;
        EXPECT_FLOAT_EQ(g2, c.gen2) << c.pos;
    }

    // Steps from the start; the position after the last is returned.
    Values out(4, -9.0f);
    EXPECT_DOUBLE_EQ(FFTTools::getSampleChunk(x.data(), 12, 3.0, 1.0, 4, out.data()), 7.0);
    EXPECT_EQ(out, (Values{0, 0, 1, 0}));
}

TEST(FFTTools, SampleChunkNeverReadsPastTheEnd) {
    // Just below len - 2 the nearest sample is len - 2, whose cubic wants sample len: it reads as
    // silence, not as whatever follows the buffer.
    Values x{0, 1, 2, 3, 4, 5, 6, 7, 1000};
    const int64_t len = 8;
    float v = 0;
    FFTTools::getSampleChunk(x.data(), len, 5.75, 0.0, 1, &v);
    // The cubic around 6 at fraction -0.25 through 5, 6, 7 and 0.
    const float u = -0.25f;
    const float expected = 6 + (7 - 6) * (3 * u * u - 2 * u * u * u) +
                           (7 - 5) * (u * u * u - 2 * u * u + u) / 2 +
                           (0 - 6) * (u * u * u - u * u) / 2;
    EXPECT_FLOAT_EQ(v, expected);
    EXPECT_LT(std::fabs(v), 10.0f);
}

TEST(FFTTools, ZeroCrossingSearch) {
    struct Case {
        Values x;
        double start, expected;
    };
    const Case cases[] = {
        {{1, -1, -3, 2}, 0.0, 2 - (-1.0) / (-3.0 + 1.0)}, // first pair of negatives at 1, 2
        {{1, -2, -2, 1}, 1.0, 2.0},                       // equal values: the index
        {{1, -1, 1, -1}, 0.0, 4.0},                       // none: the end
        {{-1, -1, -1, -1}, 2.7, 2.0},                     // from the truncated start
        {{1, 2, 3, 4}, 9.0, 4.0},                         // start at or past the end
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FFTTools::findZeroCrossing(c.x.data(), 4, c.start), c.expected) << c.start;
}

// A smooth test spectrum: real parts 1 + k, imaginary parts 0.5 k.
Values rampSpectrum(int h) {
    Values s(2 * h, 0.0f);
    for (int k = 0; k <= h; ++k)
        s[static_cast<size_t>(k)] = 1.0f + static_cast<float>(k);
    for (int k = 1; k < h; ++k)
        s[static_cast<size_t>(h + k)] = 0.5f * static_cast<float>(k);
    return s;
}

TEST(FFTTools, StretchWave) {
    const int h = 32;
    const Values src = naiveDft(randomValues(2 * h, 11));
    Values dst(2 * h);

    FFTTools::stretchWave(src.data(), h, 1.0f, dst.data());
    expectNear(dst, src, 0.0f);

    // x = 2: bin 2k takes source bin k; odd bins the Catmull-Rom midpoint (-y0 + 9y1 + 9y2 -
    // y3)/16.
    FFTTools::stretchWave(src.data(), h, 2.0f, dst.data());
    for (int k = 0; 2 * k <= h; ++k)
        EXPECT_FLOAT_EQ(dst[static_cast<size_t>(2 * k)], src[static_cast<size_t>(k)]) << k;
    EXPECT_NEAR(dst[11], (-src[4] + 9 * src[5] + 9 * src[6] - src[7]) / 16, 1e-5f);
    EXPECT_NEAR(dst[h + 11], (-src[h + 4] + 9 * src[h + 5] + 9 * src[h + 6] - src[h + 7]) / 16,
                1e-5f);

    // x = 0.5: bin i reads position 2i; from h + 2 on nothing is left.
    FFTTools::stretchWave(src.data(), h, 0.5f, dst.data());
    EXPECT_FLOAT_EQ(dst[8], src[16]);
    EXPECT_FLOAT_EQ(dst[16], src[32]);
    for (int i = h / 2 + 1; i <= h; ++i)
        EXPECT_EQ(dst[static_cast<size_t>(i)], 0.0f) << i;
    for (int i = h / 2 + 1; i < h; ++i)
        EXPECT_EQ(dst[static_cast<size_t>(h + i)], 0.0f) << i;

    // Into another half size.
    Values big(4 * h);
    FFTTools::stretchWaveResize(src.data(), h, 2 * h, 2.0f, big.data());
    for (int k = 0; k <= h; ++k)
        EXPECT_FLOAT_EQ(big[static_cast<size_t>(2 * k)], src[static_cast<size_t>(k)]) << k;
    for (int k = 1; 2 * k < h; ++k)
        EXPECT_FLOAT_EQ(big[static_cast<size_t>(2 * h + 2 * k)], src[static_cast<size_t>(h + k)])
            << k;
}

// Between bins h + 1 and h + 2 this generation reads nothing; the second generation still
// carries bin h's slope there.
TEST(FFTTools, NothingBeyondBinHPlusOneUnlikeTheSecondGeneration) {
    const int h = 8;
    const Values src = rampSpectrum(h);
    const float x = 1.0f / 1.9f; // bin 5 reads position 9.5
    Values g1(2 * h), g2(2 * h);
    FFTTools::stretchWave(src.data(), h, x, g1.data());
    FFTToolsCv2::stretchWave(src.data(), h, x, g2.data());
    EXPECT_EQ(g1[5], 0.0f);
    // u = 0.5: -(u^3/2 - u^2 + u/2) times bin h's real part.
    EXPECT_NEAR(g2[5], -0.0625f * src[h], 1e-3f);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(g1[static_cast<size_t>(i)], g2[static_cast<size_t>(i)], 1e-5f) << i;
}

TEST(FFTTools, StretchWaveSegment) {
    const int h = 16;
    const Values src = rampSpectrum(h);
    Values dst(2 * h, -7.0f);
    FFTTools::stretchWaveSegment(src.data(), h, 5.0f, 5.0f, 0.0f, 1.0f, dst.data());
    EXPECT_EQ(dst, Values(2 * h, -7.0f)); // f0 >= f1: nothing

    // Bins 3..6 (ceil 2.5 .. floor 6.5) from positions 2 + (i - 2.5) * 2; the ramp is linear, so
    // the cubic reproduces it away from the ends.
    FFTTools::stretchWaveSegment(src.data(), h, 2.5f, 6.5f, 2.0f, 10.0f, dst.data());
    for (int i = 0; i < 2 * h; ++i) {
        const bool inside = i >= 3 && i <= 6;
        const bool insideImag = i >= h + 3 && i <= h + 6;
        if (inside)
            EXPECT_NEAR(dst[static_cast<size_t>(i)],
                        1.0f + 2.0f + (static_cast<float>(i) - 2.5f) * 2.0f, 1e-5f)
                << i;
        else if (insideImag)
            EXPECT_NEAR(dst[static_cast<size_t>(i)],
                        0.5f * (2.0f + (static_cast<float>(i - h) - 2.5f) * 2.0f), 1e-5f)
                << i;
        else
            EXPECT_EQ(dst[static_cast<size_t>(i)], -7.0f) << i;
    }

    // Ranges beyond the spectrum are clipped to bins 0..h; bin h gets no imaginary part.
    Values edge(2 * h, -7.0f);
    FFTTools::stretchWaveSegment(src.data(), h, -3.0f, 40.0f, -3.0f, 40.0f, edge.data());
    for (int i = 0; i <= h; ++i)
        EXPECT_NEAR(edge[static_cast<size_t>(i)], src[static_cast<size_t>(i)], 1e-5f) << i;
}

TEST(FFTTools, StretchWaveFormants) {
    const int h = 64;
    const Values src = naiveDft(randomValues(2 * h, 21));
    SFormants S;
    S.formants[0] = 6, S.formants[1] = 14, S.formants[2] = 25, S.formants[3] = 40;
    S.given = 1;
    Values dst(2 * h, -7.0f);
    FFTTools::stretchWaveFormants(src.data(), h, S, S, 1.0f, dst.data());
    expectNear(dst, src, 1e-5f);

    // A bump at source F1 lands on the target F1 (times x).
    Values bump(2 * h, 0.0f);
    bump[6] = 1.0f;
    SFormants T = S;
    T.formants[0] = 9;
    FFTTools::stretchWaveFormants(bump.data(), h, S, T, 1.0f, dst.data());
    EXPECT_FLOAT_EQ(dst[9], 1.0f);
    FFTTools::stretchWaveFormants(bump.data(), h, S, T, 2.0f, dst.data());
    EXPECT_FLOAT_EQ(dst[18], 1.0f);

    // Above the fourth formant the plain ratio: with x = 1 and T4 = S4 + 4 bin i reads i - 4.
    T = S;
    T.formants[3] = 44;
    FFTTools::stretchWaveFormants(src.data(), h, S, T, 1.0f, dst.data());
    for (int i = 44; i <= h; ++i)
        EXPECT_NEAR(dst[static_cast<size_t>(i)], src[static_cast<size_t>(i - 4)], 1e-5f) << i;

    // A set that is not given: a plain stretch by x.
    SFormants none = S;
    none.given = 0;
    Values plain(2 * h);
    FFTTools::stretchWaveFormants(src.data(), h, none, T, 2.0f, dst.data());
    FFTTools::stretchWave(src.data(), h, 2.0f, plain.data());
    EXPECT_EQ(dst, plain);
}

TEST(FFTTools, CrossfadeOfSpectraOfOtherSizes) {
    // 4 bins against 2 bins into 4 bins.
    const Values A{1, 2, 3, 4, 5, 6, 7, 8}, B{10, 20, 30, 40};
    Values out(8, -7.0f);
    FFTTools::crossfadeWaves(A.data(), 4, B.data(), 2, 4, 0.0f, out.data());
    EXPECT_EQ(out, A);
    FFTTools::crossfadeWaves(A.data(), 4, B.data(), 2, 4, 0.25f, out.data());
    // Bins 0..2 real and 1 imaginary blended; bin 2's imaginary part and bins 3, 4 only A's.
    EXPECT_EQ(out, (Values{0.75f * 1 + 2.5f, 0.75f * 2 + 5, 0.75f * 3 + 7.5f, 0.75f * 4, 0.75f * 5,
                           0.75f * 6 + 10, 0.75f * 7, 0.75f * 8}));
    // Into a larger output: what neither has is 0.
    Values wide(12, -7.0f);
    FFTTools::crossfadeWaves(B.data(), 2, B.data(), 2, 6, 1.0f, wide.data());
    EXPECT_EQ(wide, (Values{10, 20, 30, 0, 0, 0, 0, 40, 0, 0, 0, 0}));

    // At x = 1 the result is B itself: (1 - x) A + x B, never (B - A) x + A, which loses a small
    // B beside a large A.
    const Values big{1e8f, 1e8f, 1e8f, 1e8f}, small{1, 1, 1, 1};
    Values g1(4), g2(4);
    FFTTools::crossfadeWaves(big.data(), 2, small.data(), 2, 2, 1.0f, g1.data());
    FFTToolsCv2::crossfadeWaves(big.data(), 2, small.data(), 2, 2, 1.0f, g2.data());
    EXPECT_EQ(g1, small);
    EXPECT_NE(g2, small);
}

// An 8-bit frame of half size h holding the given values, with one scale per 32 values.
std::vector<int8_t> byteFrame(const Values& v) {
    const size_t n = v.size();
    std::vector<int8_t> f(n + 4 * (n / 32));
    for (size_t block = 0; block < n / 32; ++block) {
        float peak = 0.0f;
        for (size_t i = 0; i < 32; ++i)
            peak = std::max(peak, std::fabs(v[block * 32 + i]));
        const float scale = peak > 0.0f ? peak / 127.0f : 1.0f;
        for (size_t i = 0; i < 32; ++i)
            f[block * 32 + i] = static_cast<int8_t>(std::lround(v[block * 32 + i] / scale));
        std::memcpy(f.data() + n + 4 * block, &scale, sizeof scale);
    }
    return f;
}

Values decoded(const std::vector<int8_t>& f, size_t n) {
    Values v(n);
    for (size_t i = 0; i < n; ++i) {
        float scale;
        std::memcpy(&scale, f.data() + n + 4 * (i / 32), sizeof scale);
        v[i] = static_cast<float>(f[i]) * scale;
    }
    return v;
}

TEST(FFTTools, CubicFade) {
    // Constant spectra 1, 0, 0, 0 at x = 0.5 leave only A's weight -x(1 - x)^2 / 2 = -1/16; a
    // straight line through the four is reproduced.
    const int h = 2;
    const Values A(4, 1.0f), Z(4, 0.0f), B(4, 2.0f), C(4, 3.0f), D(4, 4.0f);
    Values out(4);
    FFTTools::cubicFadeWaves(A.data(), h, Z.data(), h, Z.data(), h, Z.data(), h, h, 0.5f,
                             out.data());
    EXPECT_EQ(out, Values(4, -0.0625f));
    for (float x : {0.0f, 0.3f, 0.5f, 1.0f}) {
        FFTTools::cubicFadeWaves(A.data(), h, B.data(), h, C.data(), h, D.data(), h, h, x,
                                 out.data());
        for (float v : out)
            EXPECT_NEAR(v, 2.0f + x, 1e-6f) << x;
    }
    FFTTools::cubicFadeWaves(A.data(), h, B.data(), h, C.data(), h, D.data(), h, h, 0.0f,
                             out.data());
    EXPECT_EQ(out, B);
    FFTTools::cubicFadeWaves(A.data(), h, B.data(), h, C.data(), h, D.data(), h, h, 1.0f,
                             out.data());
    EXPECT_EQ(out, C);

    // Beyond the smallest input each one adds where it has values.
    const Values D1{4, 4}; // half size 1: bins 0 and 1 real
    Values wide(4);
    FFTTools::cubicFadeWaves(A.data(), h, B.data(), h, C.data(), h, D1.data(), 1, h, 0.5f,
                             wide.data());
    EXPECT_FLOAT_EQ(wide[0], 2.5f);
    EXPECT_FLOAT_EQ(wide[1], 2.5f);
    EXPECT_FLOAT_EQ(wide[2], 2.5f + 0.0625f * 4); // D has no bin 2
    EXPECT_FLOAT_EQ(wide[3], 2.5f + 0.0625f * 4); // nor bin 1's imaginary part
}

TEST(FFTTools, EightBitFadesReadTheBlockScales) {
    const int h = 32; // 64 values, two scale blocks
    Values a = randomValues(2 * h, 31), b = randomValues(2 * h, 32), c = randomValues(2 * h, 33),
           d = randomValues(2 * h, 34);
    for (size_t i = 32; i < 64; ++i)
        b[i] *= 0.01f; // the second block of b on another scale
    const auto fa = byteFrame(a), fb = byteFrame(b), fc = byteFrame(c), fd = byteFrame(d);
    const Values da = decoded(fa, 64), db = decoded(fb, 64), dc = decoded(fc, 64),
                 dd = decoded(fd, 64);

    Values bytes(2 * h), floats(2 * h);
    FFTTools::crossfadeWaves8bit(fa.data(), h, fb.data(), h, h, 0.3f, bytes.data());
    FFTTools::crossfadeWaves(da.data(), h, db.data(), h, h, 0.3f, floats.data());
    EXPECT_EQ(bytes, floats);
    FFTTools::cubicFadeWaves8bit(fa.data(), h, fb.data(), h, fc.data(), h, fd.data(), h, h, 0.7f,
                                 bytes.data());
    FFTTools::cubicFadeWaves(da.data(), h, db.data(), h, dc.data(), h, dd.data(), h, h, 0.7f,
                             floats.data());
    EXPECT_EQ(bytes, floats);
    // And the decoding is the block's own: b's second block is small.
    FFTTools::crossfadeWaves8bit(fa.data(), h, fb.data(), h, h, 1.0f, bytes.data());
    for (size_t i = 32; i < 64; ++i)
        EXPECT_NEAR(bytes[i], b[i], 0.01f / 127);
}

// Frames of unequal sizes into an output size between them: the scale blocks fall anywhere in the
// output, and bins only some frames have sum the same products as the float form.
TEST(FFTTools, EightBitFadesOfUnequalSizesMatchTheFloatForm) {
    const int sizes[4] = {48, 16, 80, 64};
    std::vector<std::vector<int8_t>> frames;
    std::vector<Values> floats;
    for (int j = 0; j < 4; ++j) {
        frames.push_back(byteFrame(randomValues(2 * static_cast<size_t>(sizes[j]), 40 + j)));
        floats.push_back(decoded(frames.back(), 2 * static_cast<size_t>(sizes[j])));
    }
    for (const int h : {1, 40, 56, 100}) {
        for (const float x : {0.0f, 0.3f, 0.85f}) {
            Values bytes(2 * static_cast<size_t>(h) + 1, -7.0f), plain = bytes;
            FFTTools::cubicFadeWaves8bit(frames[0].data(), sizes[0], frames[1].data(), sizes[1],
                                         frames[2].data(), sizes[2], frames[3].data(), sizes[3],
                                         h, x, bytes.data());
            FFTTools::cubicFadeWaves(floats[0].data(), sizes[0], floats[1].data(), sizes[1],
                                     floats[2].data(), sizes[2], floats[3].data(), sizes[3], h, x,
                                     plain.data());
            EXPECT_EQ(bytes, plain) << "h " << h << " x " << x;
            EXPECT_EQ(bytes.back(), -7.0f); // nothing written past the output
            FFTTools::crossfadeWaves8bit(frames[2].data(), sizes[2], frames[1].data(), sizes[1],
                                         h, x, bytes.data());
            FFTTools::crossfadeWaves(floats[2].data(), sizes[2], floats[1].data(), sizes[1], h, x,
                                     plain.data());
            EXPECT_EQ(bytes, plain) << "h " << h << " x " << x;
        }
    }
}

// Frames that all have the output's size are summed in one pass over the values: the same sums,
// also where a scale block holds both real and imaginary values.
TEST(FFTTools, EightBitFadesOfEqualSizesMatchTheFloatForm) {
    for (const int h : {16, 48, 256}) {
        std::vector<std::vector<int8_t>> frames;
        std::vector<Values> floats;
        for (int j = 0; j < 4; ++j) {
            frames.push_back(byteFrame(randomValues(2 * static_cast<size_t>(h), 60 + j)));
            floats.push_back(decoded(frames.back(), 2 * static_cast<size_t>(h)));
        }
        Values bytes(2 * static_cast<size_t>(h) + 1, -7.0f), plain = bytes;
        FFTTools::cubicFadeWaves8bit(frames[0].data(), h, frames[1].data(), h, frames[2].data(), h,
                                     frames[3].data(), h, h, 0.45f, bytes.data());
        FFTTools::cubicFadeWaves(floats[0].data(), h, floats[1].data(), h, floats[2].data(), h,
                                 floats[3].data(), h, h, 0.45f, plain.data());
        EXPECT_EQ(bytes, plain) << "h " << h;
        EXPECT_EQ(bytes.back(), -7.0f) << "h " << h;
        FFTTools::crossfadeWaves8bit(frames[3].data(), h, frames[0].data(), h, h, 0.6f,
                                     bytes.data());
        FFTTools::crossfadeWaves(floats[3].data(), h, floats[0].data(), h, h, 0.6f, plain.data());
        EXPECT_EQ(bytes, plain) << "h " << h;
    }
}

// The formant stretch reads a padded copy of spectra up to some size: its output is that of its
// segments read through the bounds-checked reader, up to the top of the spectrum and past it.
TEST(FFTTools, FormantStretchEqualsItsSegments) {
    struct Case {
        int h;
        float x;
        float S[4], T[4];
    };
    const Case cases[] = {
        {64, 1.0f, {6, 14, 25, 40}, {9, 14, 30, 44}},
        {64, 0.5f, {6, 14, 25, 62}, {9, 20, 40, 60}},  // the top reads past bin h + 1
        {256, 0.7f, {20, 50, 90, 250}, {25, 45, 95, 120}},
        {256, 1.3f, {-4, 50, 300, 900}, {2, 40, 80, 200}}, // formants beyond the spectrum
        {1100, 0.9f, {60, 200, 400, 700}, {70, 190, 410, 690}}, // larger than the padded copy
    };
    for (const Case& c : cases) {
        const Values src = randomValues(2 * static_cast<size_t>(c.h), static_cast<unsigned>(c.h));
        SFormants S, T;
        for (int f = 0; f < 4; ++f)
            S.formants[f] = c.S[f], T.formants[f] = c.T[f];
        S.given = T.given = 1;
        Values whole(2 * static_cast<size_t>(c.h), -7.0f), parts = whole;
        FFTTools::stretchWaveFormants(src.data(), c.h, S, T, c.x, whole.data());
        const float s = std::max(1e-5f, c.x);
        FFTTools::stretchWaveSegment(src.data(), c.h, 0.0f, s * c.T[0], 0.0f, c.S[0], parts.data());
        for (int f = 1; f < 4; ++f)
            FFTTools::stretchWaveSegment(src.data(), c.h, s * c.T[f - 1], s * c.T[f], c.S[f - 1],
                                         c.S[f], parts.data());
        const float top = s * c.T[3];
        if (top <= static_cast<float>(c.h)) {
            const float t = (static_cast<float>(c.h) - top + 1.0f) / s;
            FFTTools::stretchWaveSegment(src.data(), c.h, top, top + s * t, c.S[3], c.S[3] + t,
                                         parts.data());
        }
        EXPECT_EQ(whole, parts) << "h " << c.h;
    }
}

// Where the two generations' tools differ on the same input.
TEST(FFTTools, OddValueFlipOfASingleBin) {
    Values g1{3, 5}, g2{3, 5};
    FFTTools::flipOddHarmonics(1, g1.data());
    FFTToolsCv2::flipOddHarmonics(1, g2.data());
    EXPECT_EQ(g1, (Values{3, -5}));
    EXPECT_EQ(g2, (Values{3, 5}));
}

} // namespace
} // namespace acme
