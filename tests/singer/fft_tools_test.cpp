#include "platform/fft/fft_real.h"
#include "singer/fft_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using acme::FFTToolsCv2;

namespace {

std::vector<float> randomValues(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Packed spectrum of a signal of length 2n.
std::vector<float> spectrumOf(const std::vector<float>& signal) {
    FFTReal fft(static_cast<long>(signal.size()));
    std::vector<float> f(signal.size());
    fft.do_fft(f.data(), signal.data());
    return f;
}

void expectNear(const std::vector<float>& a, const std::vector<float>& b, float tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance) << "value " << i;
}

// Phase operations checked against the transform of shifted signals.
TEST(FFTTools, PhaseOperationsAreCircularShifts) {
    const int n = 64;
    const auto signal = randomValues(2 * n, 5);
    const auto spectrum = spectrumOf(signal);
    auto shifted = [&](int by) {
        std::vector<float> s(2 * n);
        for (int t = 0; t < 2 * n; ++t)
            s[(t + by) % (2 * n)] = signal[t];
        return spectrumOf(s);
    };
    auto flipped = spectrum;
    FFTToolsCv2::flipOddHarmonics(n, flipped.data());
    expectNear(flipped, shifted(n), 1e-4f);

    // With this packing's sign, bin k times i^k is a delay of a quarter of the length.
    auto spun = spectrum;
    FFTToolsCv2::spinOneQuarter(n, spun.data());
    expectNear(spun, shifted(n / 2), 1e-4f);

    auto power = spectrum;
    FFTToolsCv2::applyPowerNorm(n, 2.0f, power.data());
    for (int k = 1; k < n; ++k)
        ASSERT_NEAR(power[k], spectrum[k] * spectrum[k] + spectrum[n + k] * spectrum[n + k], 1e-4f);
    EXPECT_NEAR(power[0], spectrum[0] * spectrum[0], 1e-4f);
    EXPECT_EQ(power[n + 1], 0.0f);
}

TEST(FFTTools, ComplexArithmeticAndRotation) {
    const int n = 32;
    const auto a = randomValues(2 * n, 1), b = randomValues(2 * n, 2);
    auto product = b;
    FFTToolsCv2::complexMulTarget(a.data(), n, product.data());
    auto back = product;
    FFTToolsCv2::complexDivTarget(a.data(), n, back.data());
    expectNear(back, b, 1e-4f);

    // A zero divisor bin gives 0, never inf or NaN.
    auto zeroDivisor = a;
    zeroDivisor[3] = 0.0f;
    zeroDivisor[n + 3] = 0.0f;
    zeroDivisor[0] = 0.0f;
    auto quotient = b;
    testing::internal::CaptureStdout();
    FFTToolsCv2::complexDivTarget(zeroDivisor.data(), n, quotient.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1/0\n"); // bin 3 only; bin 0 is real
    EXPECT_EQ(quotient[3], 0.0f);
    EXPECT_EQ(quotient[n + 3], 0.0f);
    EXPECT_EQ(quotient[0], 0.0f);
    for (float v : quotient)
        ASSERT_TRUE(std::isfinite(v));

    std::vector<float> rotation(2 * n);
    FFTToolsCv2::getBridgeRotation(a.data(), a.data(), n, rotation.data());
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(rotation[k], 1.0f, 1e-6f);
        if (k > 0) {
            EXPECT_NEAR(rotation[n + k], 0.0f, 1e-6f);
        }
    }
    // Rotating b by the bridge from a to b gives a's phases.
    FFTToolsCv2::getBridgeRotation(a.data(), b.data(), n, rotation.data());
    auto turned = b;
    FFTToolsCv2::complexMulTarget(rotation.data(), n, turned.data());
    for (int k = 1; k < n; ++k) {
        const float phaseA = std::atan2(a[n + k], a[k]),
                    phaseT = std::atan2(turned[n + k], turned[k]);
        EXPECT_NEAR(std::remainder(phaseA - phaseT, 2 * M_PI), 0.0, 1e-3) << k;
    }
}

TEST(FFTTools, StretchAndInterpolation) {
    const int n = 16;
    const auto s = randomValues(2 * n, 3);
    float re, im;
    for (int k = 0; k <= n; ++k) {
        FFTToolsCv2::interpolateBinCubic(s.data(), n, static_cast<float>(k), re, im);
        EXPECT_EQ(re, s[k]);
        EXPECT_EQ(im, (k > 0 && k < n) ? s[n + k] : 0.0f);
    }
    FFTToolsCv2::interpolateBinCubic(s.data(), n, n + 1.0f, re, im);
    EXPECT_EQ(re, 0.0f);
    EXPECT_EQ(im, 0.0f);
    const float t = 0.25f;
    FFTToolsCv2::interpolateBinCubic(s.data(), n, n + 1.0f + t, re, im);
    EXPECT_FLOAT_EQ(re, -(t * t * t / 2 - t * t + t / 2) * s[n]);
    FFTToolsCv2::interpolateBinCubic(s.data(), n, n + 2.5f, re, im);
    EXPECT_EQ(re, 0.0f);
    FFTToolsCv2::interpolateBinCubic(s.data(), n, -0.5f, re, im);
    EXPECT_EQ(re, 0.0f);

    std::vector<float> out(2 * n);
    FFTToolsCv2::stretchWave(s.data(), n, 1.0f, out.data());
    EXPECT_EQ(out, s);
    FFTToolsCv2::stretchWave(s.data(), n, 2.0f, out.data());
    for (int k = 0; 2 * k <= n; ++k)
        EXPECT_EQ(out[2 * k], s[k]) << k;

    // Formant warp: equal sets reproduce the source; without given formants a plain stretch.
    acme::SFormants formants;
    formants.formants[0] = 2.0f;
    formants.formants[1] = 5.0f;
    formants.formants[2] = 9.0f;
    formants.formants[3] = 12.0f;
    formants.given = 1;
    std::vector<float> warped(2 * n, 99.0f);
    FFTToolsCv2::stretchWaveFormants(s.data(), n, formants, formants, 1.0f, warped.data());
    expectNear(warped, s, 1e-5f);
    acme::SFormants plain = formants;
    plain.given = 0;
    std::vector<float> stretched(2 * n);
    FFTToolsCv2::stretchWaveFormants(s.data(), n, formants, plain, 2.0f, warped.data());
    FFTToolsCv2::stretchWave(s.data(), n, 2.0f, stretched.data());
    EXPECT_EQ(warped, stretched);
    // Moving F1 from bin 2 to bin 4 moves what sat at source bin 2 to output bin 4.
    acme::SFormants target = formants;
    target.formants[0] = 4.0f;
    FFTToolsCv2::stretchWaveFormants(s.data(), n, formants, target, 1.0f, warped.data());
    EXPECT_FLOAT_EQ(warped[4], s[2]);
    EXPECT_FLOAT_EQ(warped[12], s[12]);
}

TEST(FFTTools, FadesAcrossSizes) {
    const auto big = randomValues(512, 7), small = randomValues(256, 8);
    std::vector<float> out(512, 99.0f);
    const float x = 0.25f;
    FFTToolsCv2::crossfadeWaves(big.data(), 256, small.data(), 128, 256, x, out.data());
    for (int k = 0; k <= 128; ++k)
        EXPECT_FLOAT_EQ(out[k], (small[k] - big[k]) * x + big[k]) << k;
    for (int k = 1; k < 128; ++k)
        EXPECT_FLOAT_EQ(out[256 + k], (small[128 + k] - big[256 + k]) * x + big[256 + k]) << k;
    EXPECT_FLOAT_EQ(out[256 + 128], big[256 + 128] * (1 - x));
    for (int k = 129; k <= 256; ++k)
        EXPECT_FLOAT_EQ(out[k], big[k] * (1 - x)) << k;

    // Cubic fade: the ends are the second and third spectra.
    const auto a = randomValues(64, 9), b = randomValues(64, 10), c = randomValues(64, 11),
               d = randomValues(64, 12);
    const float* spectra[4] = {a.data(), b.data(), c.data(), d.data()};
    const int sizes[4] = {32, 32, 32, 32};
    std::vector<float> faded(64);
    FFTToolsCv2::cubicFadeWaves(spectra, sizes, 32, 0.0f, faded.data());
    EXPECT_EQ(faded, b);
    FFTToolsCv2::cubicFadeWaves(spectra, sizes, 32, 1.0f, faded.data());
    EXPECT_EQ(faded, c);

    // The 8-bit form reads bytes times block scales and fades like the float form.
    std::vector<int8_t> bytesA(64 + 8), bytesB(64 + 8);
    std::vector<float> floatA(64), floatB(64);
    for (int i = 0; i < 64; ++i) {
        bytesA[i] = static_cast<int8_t>(i - 32);
        bytesB[i] = static_cast<int8_t>(100 - i);
    }
    const float scalesA[2] = {0.5f, 0.25f}, scalesB[2] = {2.0f, 1.0f};
    std::memcpy(bytesA.data() + 64, scalesA, 8);
    std::memcpy(bytesB.data() + 64, scalesB, 8);
    for (int i = 0; i < 64; ++i) {
        floatA[i] = bytesA[i] * scalesA[i / 32];
        floatB[i] = bytesB[i] * scalesB[i / 32];
    }
    std::vector<float> fromBytes(64), fromFloats(64);
    FFTToolsCv2::crossfadeWaves8bit(bytesA.data(), 32, bytesB.data(), 32, 32, 0.3f,
                                    fromBytes.data());
    FFTToolsCv2::crossfadeWaves(floatA.data(), 32, floatB.data(), 32, 32, 0.3f, fromFloats.data());
    EXPECT_EQ(fromBytes, fromFloats);
}

TEST(FFTTools, TimeDomainHelpers) {
    float position, value;
    const float rising[] = {1, 2, 3, 4};
    FFTToolsCv2::getPeak(rising, 4, position, value);
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(value, 1.0f);
    const float bump[] = {0, 1, 0};
    FFTToolsCv2::getPeak(bump, 3, position, value);
    EXPECT_EQ(position, 1.0f);
    EXPECT_EQ(value, 1.0f);
    const float skewed[] = {0, 2, 1, 0};
    FFTToolsCv2::getPeak(skewed, 4, position, value);
    EXPECT_NEAR(position, 1.0f + 1.0f / 6.0f, 1e-6f);

    const float samples[] = {0, 1, 4, 9, 16, 25, 36};
    float out[6];
    const double end = FFTToolsCv2::getSampleChunk(samples, 7, 0.0, 1.0, 6, out);
    EXPECT_EQ(end, 6.0);
    EXPECT_EQ(out[0], 0.0f); // below 1
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[4], 16.0f);
    EXPECT_EQ(out[5], 0.0f); // from count - 2 on
    EXPECT_EQ(FFTToolsCv2::getSampleChunk(samples, 7, 2.5, 1.0, 0, out), 2.5);

    const float constant[] = {3, 3, 3, 3};
    const float ramp[] = {1, 2, 3, 5};
    EXPECT_EQ(FFTToolsCv2::getWaveCorrelation(4, constant, ramp), 0.0f);
    EXPECT_FLOAT_EQ(FFTToolsCv2::getWaveCorrelation(4, ramp, ramp), 1.0f);
    EXPECT_FLOAT_EQ(FFTToolsCv2::getWaveRmsVolume(4, constant), 3.0f);

    std::vector<float> window(8);
    FFTToolsCv2::calcBlackmanHarrisWindow(8, window.data());
    EXPECT_NEAR(window[0], 0.00006f, 1e-6f);
    EXPECT_NEAR(window[4], 1.0f, 1e-6f); // periodic form: the peak sits at n/2

    const float crossing[] = {0.5f, 0.25f, -0.75f, 1.0f, -1.0f};
    const struct {
        double start, position;
    } crossings[] = {{0.0, 1.25}, {NAN, 1.25}, {1.25, 1.25}, {1.5, 3.5},
                     {2.0, 3.5},  {3.6, 5.0},  {9.0, 5.0}};
    for (const auto& c : crossings)
        EXPECT_DOUBLE_EQ(FFTToolsCv2::findZeroCrossing(crossing, 5, c.start), c.position)
            << c.start;
}

// Resizing stretch, phase reduction, tilt normalisation and the gain curves.
TEST(FFTTools, ResizeRotateNormalizeAndGains) {
    const int n = 16;
    const auto s = randomValues(2 * n, 21);
    // A 16-bin source read into 32 bins at factor 2: output bin 2k is source bin k.
    std::vector<float> wide(64, 99.0f);
    FFTToolsCv2::stretchWaveResize(s.data(), n, 32, 2.0f, wide.data());
    for (int k = 0; k <= n; ++k) {
        EXPECT_EQ(wide[2 * k], s[k]) << k;
        if (k > 0 && k < n) {
            EXPECT_EQ(wide[32 + 2 * k], s[n + k]) << k;
        }
    }
    // Into 8 bins at factor 0.5: output bin k is source bin 2k.
    std::vector<float> narrow(16, 99.0f);
    FFTToolsCv2::stretchWaveResize(s.data(), n, 8, 0.5f, narrow.data());
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(narrow[k], s[2 * k]) << k;
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(narrow[8 + k], s[n + 2 * k]) << k;

    // An empty or reversed output range writes nothing.
    std::vector<float> untouched(2 * n, 7.0f);
    FFTToolsCv2::stretchWaveSegment(s.data(), n, 5.0f, 5.0f, 0.0f, 3.0f, untouched.data());
    FFTToolsCv2::stretchWaveSegment(s.data(), n, 6.0f, 2.0f, 0.0f, 3.0f, untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(2 * n, 7.0f));

    // Phase reduction by a quarter turn: towards 0 from either side, and past it.
    const struct {
        float re, im, wantRe, wantIm;
    } turns[] = {{0, 1, 1, 0}, {0, -1, 1, 0}, {1, 0, 0, -1}, {-1, 0, 0, 1}};
    for (const auto& c : turns) {
        float bins[4] = {5.0f, c.re, 6.0f, c.im}; // n = 2: bin 1 is (value 1, value 3)
        FFTToolsCv2::reduceRotation(2, 0.25f, bins);
        EXPECT_NEAR(bins[1], c.wantRe, 1e-6f) << c.re << "," << c.im;
        EXPECT_NEAR(bins[3], c.wantIm, 1e-6f) << c.re << "," << c.im;
        EXPECT_EQ(bins[0], 5.0f);
        EXPECT_EQ(bins[2], 6.0f);
    }

    // Normalisation keeps phases and sets magnitudes k^-tilt; a silent bin becomes real.
    float tilted[8] = {3.0f, 0.0f, 3.0f, 0.0f, 9.0f, 0.0f, 4.0f, 0.0f}; // n = 4
    FFTToolsCv2::normalize(4, 1.0f, tilted);
    EXPECT_EQ(tilted[0], 1.0f);
    EXPECT_FLOAT_EQ(tilted[4], 0.25f);
    EXPECT_FLOAT_EQ(tilted[1], 1.0f); // bin 1 silent: (1, 0)
    EXPECT_EQ(tilted[5], 0.0f);
    EXPECT_FLOAT_EQ(tilted[2], 0.3f); // bin 2 = (3, 4): magnitude 1/2, same phase
    EXPECT_FLOAT_EQ(tilted[6], 0.4f);

    // The harmonic spin negates the real parts of odd bins only.
    std::vector<float> spun = s;
    FFTToolsCv2::applyHarmonicSpin(n, spun.data());
    for (int i = 0; i < 2 * n; ++i)
        EXPECT_EQ(spun[i], (i < n && i % 2 == 1) ? -s[i] : s[i]) << i;
    float single[2] = {1.0f, 2.0f};
    FFTToolsCv2::applyHarmonicSpin(1, single);
    EXPECT_EQ(single[1], 2.0f);

    // Gain curves, value by value over all 2n values.
    const float gains[4] = {2.0f, 4.0f, 0.0f, 1.0f}, other[4] = {6.0f, 0.0f, 2.0f, 3.0f};
    const struct {
        float amount;
        float want[4];
    } amounts[] = {{0.0f, {1, 1, 1, 1}}, {1.0f, {2, 4, 0, 1}}, {0.5f, {1.5f, 2.5f, 0.5f, 1}}};
    for (const auto& c : amounts) {
        float v[4] = {1, 1, 1, 1};
        FFTToolsCv2::directMulTargetAmt(gains, c.amount, 2, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(v[i], c.want[i]) << c.amount << " " << i;
    }
    const struct {
        float fade;
        float want[4];
    } fades[] = {{0.0f, {2, 4, 0, 1}}, {1.0f, {6, 0, 2, 3}}, {0.25f, {3, 3, 0.5f, 1.5f}}};
    for (const auto& c : fades) {
        float v[4] = {1, 1, 1, 1};
        FFTToolsCv2::directMulTargetXf(gains, other, c.fade, 2, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(v[i], c.want[i]) << c.fade << " " << i;
    }

    // Windowing and folding a windowed two-period chunk onto one period.
    const float window[4] = {0.0f, 0.5f, 1.0f, 0.25f};
    float buffer[4] = {8.0f, 8.0f, 8.0f, 8.0f};
    FFTToolsCv2::windowSampleBuffer(window, 3, buffer);
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(buffer[2], 8.0f);
    EXPECT_EQ(buffer[3], 8.0f); // beyond n
    float chunk[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    FFTToolsCv2::overlapSampleBuffer(window, 2, chunk);
    EXPECT_EQ(chunk[0], 1.0f * 0.0f + 3.0f * 1.0f);
    EXPECT_EQ(chunk[1], 2.0f * 0.5f + 4.0f * 0.25f);
}

// The cubic fade over sources of different sizes: a part only some sources have is their
// weighted sum, a part none has is 0, and every output value is written.
TEST(FFTTools, CubicFadeAcrossSizes) {
    const auto a = randomValues(32, 31), b = randomValues(16, 32), c = randomValues(32, 33),
               d = randomValues(8, 34);
    const float* spectra[4] = {a.data(), b.data(), c.data(), d.data()};
    const int sizes[4] = {16, 8, 16, 4};
    std::vector<float> out(32, 99.0f);
    // At t = 0 only the second source (8 bins) counts: above its bins the output is silent.
    FFTToolsCv2::cubicFadeWaves(spectra, sizes, 16, 0.0f, out.data());
    for (int k = 0; k <= 16; ++k)
        EXPECT_EQ(out[k], k <= 8 ? b[k] : 0.0f) << k;
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(out[16 + k], k < 8 ? b[8 + k] : 0.0f) << k;
    // At t = 1 the third source, which covers every output bin.
    FFTToolsCv2::cubicFadeWaves(spectra, sizes, 16, 1.0f, out.data());
    EXPECT_EQ(out, c);

    // The 8-bit form reads bytes times block scales and fades exactly like the float form.
    std::vector<std::vector<int8_t>> bytes(4, std::vector<int8_t>(64 + 8));
    std::vector<std::vector<float>> floats(4, std::vector<float>(64));
    for (int s = 0; s < 4; ++s) {
        const float scales[2] = {0.5f + s, 0.125f * (s + 1)};
        std::memcpy(bytes[s].data() + 64, scales, 8);
        for (int i = 0; i < 64; ++i) {
            bytes[s][i] = static_cast<int8_t>((i * 37 + s * 11) % 255 - 127);
            floats[s][i] = bytes[s][i] * scales[i / 32];
        }
    }
    const int8_t* byteSpectra[4] = {bytes[0].data(), bytes[1].data(), bytes[2].data(),
                                    bytes[3].data()};
    const float* floatSpectra[4] = {floats[0].data(), floats[1].data(), floats[2].data(),
                                    floats[3].data()};
    const int equal[4] = {32, 32, 32, 32};
    std::vector<float> fromBytes(64), fromFloats(64);
    FFTToolsCv2::cubicFadeWaves8bit(byteSpectra, equal, 32, 0.4f, fromBytes.data());
    FFTToolsCv2::cubicFadeWaves(floatSpectra, equal, 32, 0.4f, fromFloats.data());
    EXPECT_EQ(fromBytes, fromFloats);
}

// Frames of unequal sizes into an output size between them: the scale groups fall anywhere in
// the output, and bins only some frames have sum the same products as the float form.
TEST(FFTTools, EightBitFadesOfUnequalSizesMatchTheFloatForm) {
    const int sizes[4] = {48, 16, 80, 64};
    std::vector<std::vector<int8_t>> bytes(4);
    std::vector<std::vector<float>> floats(4);
    for (int j = 0; j < 4; ++j) {
        const size_t values = 2 * static_cast<size_t>(sizes[j]);
        bytes[j].resize(values + 4 * (values / 32));
        floats[j].resize(values);
        for (size_t g = 0; g < values / 32; ++g) {
            const float scale = 0.01f * static_cast<float>(1 + g + 7 * static_cast<size_t>(j));
            std::memcpy(bytes[j].data() + values + 4 * g, &scale, sizeof scale);
        }
        for (size_t i = 0; i < values; ++i) {
            bytes[j][i] = static_cast<int8_t>((i * 53 + static_cast<size_t>(j) * 29) % 255 - 127);
            float scale;
            std::memcpy(&scale, bytes[j].data() + values + 4 * (i / 32), sizeof scale);
            floats[j][i] = bytes[j][i] * scale;
        }
    }
    const int8_t* byteSpectra[4] = {bytes[0].data(), bytes[1].data(), bytes[2].data(),
                                    bytes[3].data()};
    const float* floatSpectra[4] = {floats[0].data(), floats[1].data(), floats[2].data(),
                                    floats[3].data()};
    for (const int nOut : {1, 40, 56, 100}) {
        for (const float t : {0.0f, 0.3f, 0.85f}) {
            std::vector<float> fromBytes(2 * static_cast<size_t>(nOut) + 1, 99.0f),
                fromFloats = fromBytes;
            FFTToolsCv2::cubicFadeWaves8bit(byteSpectra, sizes, nOut, t, fromBytes.data());
            FFTToolsCv2::cubicFadeWaves(floatSpectra, sizes, nOut, t, fromFloats.data());
            EXPECT_EQ(fromBytes, fromFloats) << "nOut " << nOut << " t " << t;
            EXPECT_EQ(fromBytes.back(), 99.0f); // nothing written past the output
        }
    }
}

// The formant stretch reads a padded copy of spectra up to some size: its output is that of its
// segments read through the bounds-checked reader, up to the top of the spectrum and past it.
TEST(FFTTools, FormantStretchEqualsItsSegments) {
    struct Case {
        int n;
        float scale;
        float source[4], target[4];
    };
    const Case cases[] = {
        {64, 1.0f, {6, 14, 25, 40}, {9, 14, 30, 44}},
        {64, 0.5f, {6, 14, 25, 62}, {9, 20, 40, 60}}, // the top reads past bin n + 1
        {256, 0.7f, {20, 50, 90, 250}, {25, 45, 95, 120}},
        {256, 1.3f, {-4, 50, 300, 900}, {2, 40, 80, 200}}, // formants beyond the spectrum
        {1100, 0.9f, {60, 200, 400, 700}, {70, 190, 410, 690}}, // larger than the padded copy
    };
    for (const Case& c : cases) {
        const auto s = randomValues(2 * static_cast<size_t>(c.n), static_cast<unsigned>(c.n));
        acme::SFormants source, target;
        for (int f = 0; f < 4; ++f) {
            source.formants[f] = c.source[f];
            target.formants[f] = c.target[f];
        }
        source.given = target.given = 1;
        std::vector<float> whole(2 * static_cast<size_t>(c.n), 99.0f), parts = whole;
        FFTToolsCv2::stretchWaveFormants(s.data(), c.n, source, target, c.scale, whole.data());
        const float* a = c.source;
        const float* b = c.target;
        const float k = std::max(c.scale, 1e-5f);
        FFTToolsCv2::stretchWaveSegment(s.data(), c.n, 0.0f, b[0] * k, 0.0f, a[0], parts.data());
        for (int f = 1; f < 4; ++f)
            FFTToolsCv2::stretchWaveSegment(s.data(), c.n, b[f - 1] * k, b[f] * k, a[f - 1], a[f],
                                            parts.data());
        const float top = b[3] * k;
        if (top <= static_cast<float>(c.n))
            FFTToolsCv2::stretchWaveSegment(s.data(), c.n, top, static_cast<float>(c.n + 1), a[3],
                                            a[3] + (static_cast<float>(c.n + 1) - top) / k,
                                            parts.data());
        EXPECT_EQ(whole, parts) << "n " << c.n;
    }
}

} // namespace
