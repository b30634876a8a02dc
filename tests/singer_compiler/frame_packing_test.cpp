// What the compiler stores for each analysed frame, worked out from the frame's own values: the
// 8-bit packing and its rounding, the power gain and its ceiling, the blur's weights, and the
// LPC coefficients and gain.
#include "compiler_test_support.h"
#include "singer/compiler/analysis_driver.h"
#include "singer/compiler/noise_lpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace acme {
namespace {

using testing::FakeHost;
using testing::ScratchFolder;

constexpr double kRate = 16000.0;

// One recording of a steady 200 Hz vowel (a period of exactly 80 samples) with one labelled
// loop whose pitch is given, so every frame steps by whole periods of the true pitch.
SpectralAnalysisCv2 compile(const SettingsMap& settings, const std::vector<float>& samples,
                            const char* label = "a /f 200") {
    ScratchFolder folder("frames");
    FakeHost host;
    const std::string path = folder / "a.zwav";
    testing::FakeRecording& r = host.files[path];
    r.rate = kRate;
    r.samples = samples;
    r.regions = {testing::region(6000, 4000, label)};
    auto handles = host.handles({path});
    SpectralAnalysisCv2 voice;
    EXPECT_EQ(calcWaves(voice, handles, nullptr, settings), CalcWavesResult::kDone);
    EXPECT_GT(voice.frames.size(), 10u);
    return voice;
}

std::vector<float> steadyVowel() {
    // One period of the vowel, repeated: exactly periodic.
    const std::vector<float> v = testing::vowel(kRate, 200.0, 1.0);
    std::vector<float> out(v.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = v[8000 + i % 80];
    return out;
}

const float* floatFrame(const SpectralAnalysisCv2& v, size_t i) {
    return reinterpret_cast<const float*>(v.waveData.data()) + v.frames[i].dataOffset;
}

SettingsMap with(SettingsMap m) {
    m.emplace("floatingPointMode", "1");
    m.emplace("usePowerGain", "0");
    return m;
}

TEST(FramePacking, EightBitValuesRoundHalfAwayFromZeroAgainstTheirBlockPeak) {
    const auto samples = steadyVowel();
    const SpectralAnalysisCv2 exact = compile(with({}), samples);
    const SpectralAnalysisCv2 packed = compile({{"floatingPointMode", "0"}, {"usePowerGain", "0"}}, samples);
    ASSERT_EQ(exact.frames.size(), packed.frames.size());
    const int N = 512;
    int negatives = 0;
    for (size_t f = 0; f < exact.frames.size(); ++f) {
        const float* v = floatFrame(exact, f);
        const unsigned char* bytes = packed.waveData.data() + packed.frames[f].dataOffset;
        for (int b = 0; b < N / 32; ++b) {
            float peak = 1e-11f;
            for (int i = 32 * b; i < 32 * b + 32; ++i)
                peak = std::max(peak, std::fabs(v[i]));
            float stored;
            std::memcpy(&stored, bytes + N + 4 * b, 4);
            EXPECT_FLOAT_EQ(stored, peak / 127.0f) << "frame " << f << " block " << b;
            for (int i = 32 * b; i < 32 * b + 32; ++i) {
                const double y = static_cast<double>(v[i]) * 127.0 / peak;
                const long expected = std::lround(y); // half away from zero
                const int8_t got = static_cast<int8_t>(bytes[i]);
                // A value that lands within rounding of a half may go either way.
                if (std::fabs(std::fabs(y - std::trunc(y)) - 0.5) < 1e-4)
                    continue;
                EXPECT_EQ(got, expected) << "frame " << f << " value " << i << " y " << y;
                negatives += y < -0.6;
            }
        }
    }
    EXPECT_GT(negatives, 100) << "the case must round negative values";
}

TEST(FramePacking, PowerGainScalesEachFrameToItsTargetUpToTheCeiling) {
    // g = min(sqrt(E) * powerGain, powerGainMax) / sqrt(E), E the frame's energy.
    const auto samples = steadyVowel();
    const SpectralAnalysisCv2 plain = compile(with({}), samples);
    double lowest = 1e30;
    for (size_t f = 0; f < plain.frames.size(); ++f) {
        double e = 0.0;
        for (int i = 0; i < 512; ++i)
            e += static_cast<double>(floatFrame(plain, f)[i]) * floatFrame(plain, f)[i];
        lowest = std::min(lowest, std::sqrt(e));
    }
    struct Case {
        double gain, ceiling;
    } cases[] = {{0.5, 1e6}, {3.0, 1e6}, {3.0, lowest * 0.5}, {1.0, lowest * 2.0}};
    for (const Case& c : cases) {
        std::ostringstream gain, ceiling;
        gain << c.gain;
        ceiling.precision(17);
        ceiling << c.ceiling;
        const SpectralAnalysisCv2 scaled = compile({{"floatingPointMode", "1"},
                                                    {"usePowerGain", "1"},
                                                    {"powerGain", gain.str()},
                                                    {"powerGainMax", ceiling.str()}},
                                                   samples);
        ASSERT_EQ(scaled.frames.size(), plain.frames.size());
        const float ceilingF = std::stof(ceiling.str());
        for (size_t f = 0; f < plain.frames.size(); ++f) {
            const float* v = floatFrame(plain, f);
            double e = 0.0;
            for (int i = 0; i < 512; ++i)
                e += static_cast<double>(v[i]) * v[i];
            const double root = std::sqrt(e);
            const double g = std::min(root * static_cast<float>(c.gain), double(ceilingF)) / root;
            const float* s = floatFrame(scaled, f);
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR(s[i], v[i] * g, 1e-5 * std::fabs(v[i] * g) + 1e-12)
                    << "gain " << c.gain << " ceiling " << c.ceiling << " frame " << f;
        }
    }
}

TEST(FramePacking, BlurWeightsSumToNothingOnASteadyPeriod) {
    // On an exactly periodic stretch the seven spectra are one spectrum, and the blur's
    // weights (0.05, 0.15, 0.2, -0.8, 0.2, 0.15, 0.05) add up to 0: blurred or not, the frames
    // agree. A changing sound is blurred in harmonics 0 to 5 only.
    const auto steady = steadyVowel();
    const SpectralAnalysisCv2 sharp = compile(with({{"useBlur", "0"}}), steady);
    const SpectralAnalysisCv2 blurred = compile(with({{"useBlur", "1"}}), steady);
    ASSERT_EQ(sharp.frames.size(), blurred.frames.size());
    int compared = 0;
    for (size_t f = 0; f < sharp.frames.size(); ++f) {
        // Frames in the margins around the label step by the tracked period, not the given one.
        const double t = sharp.frames[f].time;
        if (t < 6000 / kRate + 0.01 || t > 10000 / kRate - 0.01)
            continue;
        ++compared;
        float peak = 0.0f;
        for (int i = 0; i < 512; ++i)
            peak = std::max(peak, std::fabs(floatFrame(sharp, f)[i]));
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR(floatFrame(blurred, f)[i], floatFrame(sharp, f)[i], 1e-4f * peak)
                << "frame " << f << " value " << i;
    }
    EXPECT_GT(compared, 10);

    // A vowel whose level swells and fades within each few periods.
    std::vector<float> changing = steady;
    for (size_t i = 0; i < changing.size(); ++i)
        changing[i] *= static_cast<float>(1.0 + 0.6 * std::sin(2.0 * M_PI * 37.0 * i / kRate));
    const SpectralAnalysisCv2 a = compile(with({{"useBlur", "0"}}), changing);
    const SpectralAnalysisCv2 b = compile(with({{"useBlur", "1"}}), changing);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    // The alignment turns each frame by the phase of its first harmonic and moves the next
    // frame with it, so the two compiles share only their first frame, and the blur shows in
    // its magnitudes.
    const auto magnitude = [](const float* x, int h) {
        const float im = h > 0 && h < 256 ? x[256 + h] : 0.0f;
        return std::hypot(x[h], im);
    };
    ASSERT_EQ(a.frames[0].time, b.frames[0].time);
    const float* x = floatFrame(a, 0);
    const float* y = floatFrame(b, 0);
    int lowChanged = 0;
    for (int h = 0; h < 256; ++h) { // harmonic 256 keeps only its real part when turned
        const float mx = magnitude(x, h), my = magnitude(y, h);
        if (h >= 6)
            EXPECT_NEAR(my, mx, 1e-4f * mx + 1e-6f) << "harmonic " << h;
        else if (h <= 2)
            lowChanged += std::fabs(mx - my) > 1e-3f * mx;
    }
    EXPECT_EQ(lowChanged, 3) << "harmonics 0 to 2 take the mean of the seven spectra";
}

TEST(FramePacking, LpcCoefficientsAndGainFromTheWindowedAutocorrelation) {
    // Each frame's LPC record, worked out again from its position: a Hann-windowed stretch of
    // eight periods from 5 periods before the frame, 33 lags, the order-32 recursion; bytes
    // floor(k × 128 + 0.5) within -127..127 and the gain lpcNoiseGain × residual × 2^-31.
    const auto samples = steadyVowel();
    const SpectralAnalysisCv2 v =
        compile(with({{"lpcNoise", "1"}, {"lpcNoiseGain", "2.5"}}), samples);
    ASSERT_EQ(v.lpcData.size(), v.frames.size());
    float hann[4098];
    for (int i = 0; i < 4098; ++i)
        hann[i] = static_cast<float>(0.5 - 0.5 * std::cos(i * static_cast<double>(0.0015339808f)));
    const int count = static_cast<int>(samples.size());
    int large = 0, compared = 0;
    for (size_t f = 0; f < v.frames.size(); ++f) {
        // Inside the label the period is the given one.
        const double p = v.frames[f].time * kRate;
        if (p < 6000.0 || p > 10000.0)
            continue;
        ++compared;
        const double P = 80.0;
        const int start = static_cast<int>(p - 5.0 * P);
        const int L = std::max(66, static_cast<int>(static_cast<float>(8.0 * P)));
        const int end = static_cast<int>(p - 5.0 * P + L);
        const uint32_t step = static_cast<uint32_t>(4294967296.0 / L + 0.5);
        const auto wx = [&](int m) {
            if (m < 0 || m >= count)
                return 0.0;
            const uint32_t phi = static_cast<uint32_t>(m - start) * step;
            const float frac = static_cast<float>(phi % (1u << 20)) * (1.0f / 1048576.0f);
            const float w = hann[phi >> 20] + frac * (hann[(phi >> 20) + 1] - hann[phi >> 20]);
            return static_cast<double>(w) * samples[static_cast<size_t>(m)];
        };
        double r[33], k[33] = {}, residual = 0.0;
        for (int j = 0; j <= 32; ++j) {
            double sum = 0.0;
            for (int n = start; n < end; ++n)
                sum += wx(n) * wx(n + j);
            r[j] = sum / L;
        }
        ASSERT_TRUE(levinsonDurbin(r, k, residual));
        for (int i = 0; i < 32; ++i) {
            const double c = std::clamp(k[i + 1], -1.0, 1.0);
            const double expected = std::clamp(std::floor(c * 128.0 + 0.5), -127.0, 127.0);
            EXPECT_EQ(v.lpcData[f].coefficients[i], expected) << "frame " << f << " k" << i + 1;
            large += std::fabs(c) > 0.5;
        }
        const double gain = 2.5 * residual * std::ldexp(1.0, -31);
        EXPECT_NEAR(v.lpcData[f].gain, gain, 1e-5 * gain) << "frame " << f;
    }
    EXPECT_GT(compared, 10);
    EXPECT_GT(large, 0) << "the case must hold coefficients far from 0";
}

} // namespace
} // namespace acme
