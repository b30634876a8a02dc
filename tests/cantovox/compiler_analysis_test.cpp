// The first-generation compiler over synthetic recordings of known pitch: where frames fall, the
// pitch overrides, the frame packing, LPC records, and compiles that cannot finish.
#include "cantovox/compiler/calc_waves.h"
#include "cantovox/spectral_analysis.h"
#include "compiler_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace acme {
namespace {

using testing::FakeHost;
using testing::region;

uint64_t at(double seconds, double rate) {
    return static_cast<uint64_t>(std::llround(seconds * rate));
}

struct Compile {
    FakeHost host;
    std::vector<std::string> paths;
    std::map<std::string, std::string> settings;
    SpectralAnalysis voice;
    std::ostringstream log;
    bool ok = false;

    void add(const std::string& path, double rate, std::vector<float> samples,
             std::vector<HostAudioRegion> regions) {
        host.files[path] = {rate, std::move(samples), std::move(regions)};
        paths.push_back(path);
    }
    void run() {
        auto handles = host.handles(paths);
        ok = voice.calcWaves(handles, &log, settings);
    }
    // Frame values as floats, whichever way they are stored.
    std::vector<float> frameValues(size_t i) const {
        const int N = voice.waveDataSize;
        std::vector<float> v(static_cast<size_t>(N));
        const SpectralWave& f = voice.frames[i];
        if (voice.floatFrames != 0) {
            std::memcpy(v.data(), voice.waveData.data() + 4 * static_cast<size_t>(f.dataOffset),
                        v.size() * 4);
        } else {
            const unsigned char* b = voice.waveData.data() + f.dataOffset;
            for (int k = 0; k < N; ++k) {
                float scale;
                std::memcpy(&scale, b + N + 4 * (k / 32), 4);
                v[static_cast<size_t>(k)] = static_cast<float>(static_cast<int8_t>(b[k])) * scale;
            }
        }
        return v;
    }
};

TEST(Gen1Compiler, FramesCoverTheLabelledSpanAndTwoTenthsAround) {
    constexpr double rate = 16000.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 200.0, 3.0),
          {region(at(1.0, rate), at(0.5, rate), "a")});
    c.run();
    ASSERT_TRUE(c.ok) << c.log.str();
    ASSERT_GT(c.voice.frames.size(), 2u);
    EXPECT_EQ(c.voice.voiceSampleRate, 16000.0f) << "set without LPC noise too";
    const auto& frames = c.voice.frames;
    EXPECT_NEAR(frames.front().time, 0.8, 0.008);
    EXPECT_NEAR(frames.back().time, 1.7, 0.008);
    // One frame per period: 0.9 s at 5 ms.
    EXPECT_NEAR(static_cast<double>(frames.size()), 180.0, 6.0);
    for (size_t i = 1; i < frames.size(); ++i) {
        const double step = frames[i].time - frames[i - 1].time;
        // A step is half a period to one and a half (the phase of the first harmonic).
        EXPECT_GE(step, 0.4 * 0.005) << i;
        EXPECT_LE(step, 1.6 * 0.005) << i;
    }
    for (const SpectralWave& f : frames)
        EXPECT_NEAR(f.pitch, 200.0f, 4.0f) << f.time;
    EXPECT_TRUE(c.voice.lpcData.empty()) << "no LPC records without lpcNoise";
    // The log ends with the analysis, and says what it was set to.
    const std::string log = c.log.str();
    EXPECT_EQ(log.rfind("Zelvar Cantovox voice compiler built ", 0), 0u);
    EXPECT_NE(log.find("Found:1 files\n"), std::string::npos);
    EXPECT_NE(log.find("parseWaveSections Done!\nPitchTrackOverrides:0\nUsedSegments: 1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\n #ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@@\n"), std::string::npos);
    EXPECT_NE(log.find("Analysis on /v/a.zwav\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 8), "Done!!!\n");
    // Fixed by the compiler whatever the file says.
    EXPECT_DOUBLE_EQ(c.voice.loopMargin, 0.02);
    EXPECT_DOUBLE_EQ(c.voice.loopFade, 0.04);
    EXPECT_DOUBLE_EQ(c.voice.eqFade, 0.08);
    EXPECT_EQ(c.voice.waveInterpolationMode, 2u);
    EXPECT_EQ(c.voice.noisyWaveInterpolationMode, 2u);
    EXPECT_FLOAT_EQ(c.voice.crossfadeShape, 1.0f);
}

TEST(Gen1Compiler, PitchOverrideSetsThePeriod) {
    constexpr double rate = 44100.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 180.0, 2.0),
          {region(at(0.5, rate), at(0.5, rate), "a /f 200"),
           region(at(1.5, rate), at(0.2, rate), "e /f 0")});
    c.run();
    ASSERT_TRUE(c.ok) << c.log.str();
    int inside = 0, second = 0;
    for (const SpectralWave& f : c.voice.frames) {
        if (f.time >= 0.5 && f.time < 1.0) {
            EXPECT_FLOAT_EQ(f.pitch, 200.0f) << f.time; // 220.5 samples
            ++inside;
        } else if (f.time >= 1.5 && f.time < 1.7) {
            // "/f 0" is refused: the tracker's pitch stands.
            EXPECT_NEAR(f.pitch, 180.0f, 4.0f) << f.time;
            ++second;
        }
    }
    EXPECT_GT(inside, 80);
    EXPECT_GT(second, 25);
}

TEST(Gen1Compiler, EightBitFramesHoldTheFloatFrames) {
    constexpr double rate = 16000.0;
    const auto samples = testing::vowel(rate, 150.0, 1.0);
    Compile eight, floats;
    eight.add("/v/a.zwav", rate, samples, {region(at(0.4, rate), at(0.2, rate), "a")});
    floats.add("/v/a.zwav", rate, samples, {region(at(0.4, rate), at(0.2, rate), "a")});
    floats.settings["floatingPointMode"] = "1";
    eight.run();
    floats.run();
    ASSERT_TRUE(eight.ok && floats.ok);
    ASSERT_EQ(eight.voice.frames.size(), floats.voice.frames.size());
    ASSERT_GT(eight.voice.frames.size(), 10u);
    EXPECT_EQ(eight.voice.waveData.size(), eight.voice.frames.size() * (512 + 16 * 4));
    EXPECT_EQ(floats.voice.waveData.size(), floats.voice.frames.size() * 512 * 4);
    double energy = 0.0;
    for (size_t i = 0; i < eight.voice.frames.size(); ++i) {
        EXPECT_EQ(eight.voice.frames[i].time, floats.voice.frames[i].time);
        EXPECT_EQ(eight.voice.frames[i].dataOffset, static_cast<int32_t>(i * (512 + 64)));
        EXPECT_EQ(floats.voice.frames[i].dataOffset, static_cast<int32_t>(i * 512));
        const auto a = eight.frameValues(i), b = floats.frameValues(i);
        for (size_t block = 0; block < 16; ++block) {
            float peak = 0.0f;
            for (size_t k = 32 * block; k < 32 * block + 32; ++k)
                peak = std::max(peak, std::fabs(b[k]));
            // Half a step of the block's 127 steps.
            for (size_t k = 32 * block; k < 32 * block + 32; ++k)
                ASSERT_NEAR(a[k], b[k], peak / 254.0f * 1.001f + 1e-6f) << i << " " << k;
        }
        double e = 0.0;
        for (float v : b)
            e += static_cast<double>(v) * v;
        energy += std::sqrt(e);
    }
    // The level normalisation: each frame's level is at most powerGainMax.
    EXPECT_LE(energy / static_cast<double>(floats.voice.frames.size()), 16.0 + 1e-3);
    EXPECT_GT(energy / static_cast<double>(floats.voice.frames.size()), 1.0);
}

TEST(Gen1Compiler, HarmonicsAbove256StayZeroInLargerFrames) {
    constexpr double rate = 16000.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
          {region(at(0.4, rate), at(0.2, rate), "a")});
    c.settings["waveDataSize"] = "1024";
    c.settings["usePowerGain"] = "0";
    c.run();
    ASSERT_TRUE(c.ok);
    ASSERT_FALSE(c.voice.frames.empty());
    EXPECT_EQ(c.voice.waveData.size(), c.voice.frames.size() * (1024 + 32 * 4));
    for (size_t i = 0; i < c.voice.frames.size(); ++i) {
        const unsigned char* b = c.voice.waveData.data() + c.voice.frames[i].dataOffset;
        // Real parts of harmonics 257 to 511 (blocks 9 to 15) and imaginary parts of 256 to 511
        // (blocks 24 to 31) are all 0: bytes 0, scale 1e-11 / 127 (no level gain here).
        for (int block : {9, 10, 15, 24, 31}) {
            for (int k = 32 * block; k < 32 * block + 32; ++k)
                ASSERT_EQ(b[k], 0) << i << " " << k;
            float scale;
            std::memcpy(&scale, b + 1024 + 4 * block, 4);
            EXPECT_FLOAT_EQ(scale, 1e-11f / 127.0f) << i << " " << block;
        }
        // Harmonic 1 is there (its real part is near 0: frames are taken where its phase is).
        const auto v = c.frameValues(i);
        EXPECT_GT(std::hypot(v[1], v[512 + 1]), 0.0f);
    }
}

// A window type that would analyse through a window of zeros (a voice singing nothing) is
// refused in the log; the default window is used.
TEST(Gen1Compiler, AWindowOfZerosIsRefused) {
    constexpr double rate = 16000.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
          {region(at(0.4, rate), at(0.2, rate), "a")});
    c.settings["fftWindowType"] = "3";
    c.run();
    ASSERT_TRUE(c.ok);
    ASSERT_FALSE(c.voice.frames.empty());
    EXPECT_NE(c.log.str().find("Refused fftWindowType 3"), std::string::npos);
    size_t nonZero = 0;
    for (size_t i = 0; i < c.voice.frames.size(); ++i)
        for (float v : c.frameValues(i))
            nonZero += v != 0.0f;
    EXPECT_GT(nonZero, 0u);
}

TEST(Gen1Compiler, LpcNoiseGivesOneFilterPerFrame) {
    constexpr double rate = 16000.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
          {region(at(0.4, rate), at(0.2, rate), "a")});
    c.settings["lpcNoise"] = "1";
    // A low-pass at 0 Hz with Q 0 has no finite coefficients: it is refused and passes.
    c.settings["lpcNoiseSepType1"] = "1";
    c.run();
    ASSERT_TRUE(c.ok);
    ASSERT_FALSE(c.voice.frames.empty());
    ASSERT_EQ(c.voice.lpcData.size(), c.voice.frames.size());
    EXPECT_NE(c.log.str().find("Separation filter 1 (type 1, 0 Hz, Q 0) is not a stable filter"),
              std::string::npos)
        << c.log.str();
    for (const SpectralLpcData& d : c.voice.lpcData) {
        EXPECT_GT(d.gain, 0.0f);
        EXPECT_TRUE(std::isfinite(d.gain));
        // A resonant vowel: the first reflection coefficient is strong.
        EXPECT_GT(std::abs(static_cast<int>(d.coefficients[0])), 32);
    }
}

TEST(Gen1Compiler, ReadErrorStopsTheCompileAndSaysSo) {
    constexpr double rate = 16000.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
          {region(at(0.4, rate), at(0.2, rate), "a")});
    c.add("/v/b.zwav", rate, testing::vowel(rate, 150.0, 1.0),
          {region(at(0.4, rate), at(0.2, rate), "e")});
    c.host.files["/v/b.zwav"].failFromOpen = 1; // the label scan opens it, the analysis cannot
    c.run();
    EXPECT_FALSE(c.ok);
    const std::string log = c.log.str();
    EXPECT_NE(log.find("Analysis on /v/b.zwav\nREAD ERROR!\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Done!!!"), std::string::npos);
    EXPECT_FALSE(c.voice.frames.empty()) << "the frames so far stay in memory";
    for (const SpectralWave& f : c.voice.frames)
        EXPECT_LT(f.time, 1.0);
    EXPECT_EQ(c.host.opens, c.host.releases + 1) << "the failed open has nothing to release";
}

TEST(Gen1Compiler, DuplicatePhonemeAnalysesNothing) {
    constexpr double rate = 16000.0;
    Compile c;
    c.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
          {region(at(0.2, rate), at(0.2, rate), "a"), region(at(0.5, rate), at(0.2, rate), "a")});
    c.run();
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.voice.frames.empty());
    const std::string log = c.log.str();
    const std::string last = "ABORTING at region 2 (one based)\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << "the log ends with the scan";
    EXPECT_EQ(log.find("parseWaveSections Done!"), std::string::npos);
    EXPECT_EQ(log.find("Analysis on"), std::string::npos);
}

TEST(Gen1Compiler, SpansOutOfTimelineOrderAreAnalysedToo) {
    // A template replayed at 4.0 s comes before a phoneme region at 3.1 s in the label order;
    // the compiler's single forward walk must still reach the phoneme.
    constexpr double rate = 16000.0;
    Compile c;
    c.settings["useXsampaIds"] = "0";
    c.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 5.0),
          {region(at(0.5, rate), at(0.05, rate), "o:"), region(at(1.5, rate), at(0.2, rate), "?t"),
           region(at(3.0, rate), at(0.05, rate), "e*"), region(at(3.1, rate), at(0.2, rate), "p")});
    c.run();
    ASSERT_TRUE(c.ok) << c.log.str();
    int inTemplate = 0, inReplay = 0, inPhoneme = 0;
    for (const SpectralWave& f : c.voice.frames) {
        inTemplate += f.time >= 1.5 && f.time < 1.7;
        inReplay += f.time >= 4.0 && f.time < 4.2;
        inPhoneme += f.time >= 3.1 && f.time < 3.3;
    }
    EXPECT_GT(inTemplate, 20);
    EXPECT_GT(inReplay, 20);
    EXPECT_GT(inPhoneme, 20);
    for (size_t i = 1; i < c.voice.frames.size(); ++i)
        ASSERT_LT(c.voice.frames[i - 1].time, c.voice.frames[i].time) << "frames in time order";
}

double medianHarmonicOfNoiseLimit(const SpectralAnalysis& voice) {
    std::vector<float> harmonics;
    for (const SpectralWave& f : voice.frames)
        harmonics.push_back(f.noiseLimit / f.pitch);
    std::sort(harmonics.begin(), harmonics.end());
    return harmonics.empty() ? -1.0 : harmonics[harmonics.size() / 2];
}

TEST(Gen1Compiler, NoiseLimitsAndMutedDc) {
    constexpr double rate = 16000.0;
    std::mt19937 rng(5);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> hiss(static_cast<size_t>(rate));
    for (float& v : hiss)
        v = d(rng);
    Compile vowel, noise, off;
    vowel.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
              {region(at(0.3, rate), at(0.4, rate), "a")});
    noise.add("/v/s.zwav", rate, hiss, {region(at(0.3, rate), at(0.4, rate), "s /f 150")});
    off.add("/v/a.zwav", rate, testing::vowel(rate, 150.0, 1.0),
            {region(at(0.3, rate), at(0.4, rate), "a")});
    off.settings["noiseCalcMode"] = "1";
    off.settings["muteDC"] = "1";
    off.settings["floatingPointMode"] = "1";
    vowel.run();
    noise.run();
    off.run();
    ASSERT_TRUE(vowel.ok && noise.ok && off.ok);
    // A steady vowel stays harmonic far above its formants; noise is noisy from the start.
    EXPECT_GE(medianHarmonicOfNoiseLimit(vowel.voice), 20.0);
    EXPECT_LE(medianHarmonicOfNoiseLimit(noise.voice), 3.0);
    ASSERT_FALSE(off.voice.frames.empty());
    for (size_t i = 0; i < off.voice.frames.size(); ++i) {
        EXPECT_EQ(off.voice.frames[i].noiseLimit, 0.0f) << "no noise limits below mode 2";
        EXPECT_EQ(off.frameValues(i)[0], 0.0f) << i;
        EXPECT_NE(off.frameValues(i)[1], 0.0f) << i;
    }
}

// The phase the analysis returns decides the next position: p += (1 - theta / 2 pi) P. With the
// looped window two periods fold into exactly one, so on a sine of period 100 samples the first
// harmonic's phase follows the sine's at p: 0 at a rising zero crossing (a step of one period),
// pi / 2 a quarter period after it (a step of 0.75 lands on the next crossing), pi half a period
// after it (0.5) and -pi / 2 three quarters after it (1.25): the walk keeps to the crossings.
TEST(Gen1Compiler, PhaseOfThePeriodSetsTheStep) {
    std::vector<float> x(4000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * static_cast<double>(n) / 100.0));
    SpectralAnalysis voice;
    VoiceCompilerSettings settings;
    float window[1024];
    calcAnalysisWindow(2, window);
    std::vector<float> hann(4098, 0.0f);
    PeriodAnalyser analyser(voice, settings, window, hann.data(), x.data(), x.data(),
                            static_cast<int64_t>(x.size()), 16000.0, 0);
    const std::pair<double, double> cases[] = {
        {1000.0, 0.0}, {1025.0, M_PI / 2}, {1075.0, -M_PI / 2}, {2050.0, M_PI}};
    for (const auto& [p, theta] : cases) {
        const double got = analyser.analyse(p, 100.0);
        const double wrapped = std::remainder(got - theta, 2.0 * M_PI);
        EXPECT_NEAR(wrapped, 0.0, 1e-3) << p;
    }
    ASSERT_EQ(voice.frames.size(), 4u);
    EXPECT_DOUBLE_EQ(voice.frames[1].time, 1025.0 / 16000.0);
    EXPECT_FLOAT_EQ(voice.frames[0].pitch, 160.0f);
    EXPECT_FLOAT_EQ(voice.voiceSampleRate, 16000.0f);
    EXPECT_EQ(voice.frames[1].dataOffset, 512 + 64);
    // A pure sine: harmonic 1 alone, and no noisy pair below 257.
    EXPECT_FLOAT_EQ(voice.frames[0].noiseLimit, 0.0f) << "noiseCalcMode 0 of a fresh database";
}

// Harmonic h's magnitude in the frame analysed at p, with or without the blur.
double blurredMagnitude(const std::vector<float>& x, bool blur, double p, int h) {
    SpectralAnalysis voice;
    voice.floatFrames = 1;
    VoiceCompilerSettings settings;
    settings.useBlur = blur ? 1 : 0;
    settings.usePowerGain = 0;
    float window[1024];
    calcAnalysisWindow(2, window);
    std::vector<float> hann(4098, 0.0f);
    PeriodAnalyser analyser(voice, settings, window, hann.data(), x.data(), x.data(),
                            static_cast<int64_t>(x.size()), 16000.0, 0);
    analyser.analyse(p, 100.0);
    float re, im;
    std::memcpy(&re, voice.waveData.data() + 4 * h, 4);
    std::memcpy(&im, voice.waveData.data() + 4 * (256 + h), 4);
    return std::hypot(re, im);
}

// The blur weighs the seven spectra S1..S7 (centred -3 to +3 half periods from the frame): up
// to harmonic 6 a smoothing whose weights sum to 0 with no first moment, from harmonic 6 on a
// sharpening whose weights sum to 0 with a first moment of 2.4 half periods, at full strength
// from harmonic 10 (ws = h/4 - 1.5: 0.75 at harmonic 9). A steady sound passes both unchanged;
// under an amplitude rising by dA per half period, harmonic 9 grows by 0.75 * 2.4 * dA relative
// to the frame's own amplitude and harmonic 1 stays.
TEST(Gen1Compiler, BlurSmoothsLowHarmonicsAndSharpensHighOnes) {
    std::vector<float> steady(4000), ramp(4000);
    for (size_t n = 0; n < steady.size(); ++n) {
        const double a = 2.0 * M_PI * static_cast<double>(n) / 100.0;
        const double s = std::sin(a) + 0.5 * std::sin(3 * a) + 0.3 * std::sin(9 * a);
        steady[n] = static_cast<float>(0.5 * s);
        ramp[n] = static_cast<float>(static_cast<double>(n) / 4000.0 * s);
    }
    for (int h : {1, 9})
        EXPECT_NEAR(blurredMagnitude(steady, true, 2000.0, h) /
                        blurredMagnitude(steady, false, 2000.0, h),
                    1.0, 1e-4)
            << h;
    // The folded period is mostly the one before p: its mean amplitude is that at p - P/2.
    const double dA = 50.0 / 4000.0, mean = 1950.0 / 4000.0;
    EXPECT_NEAR(blurredMagnitude(ramp, true, 2000.0, 1) / blurredMagnitude(ramp, false, 2000.0, 1),
                1.0, 2e-3);
    EXPECT_NEAR(blurredMagnitude(ramp, true, 2000.0, 9) / blurredMagnitude(ramp, false, 2000.0, 9),
                1.0 + 0.75 * 2.4 * dA / mean, 2e-3);
}

TEST(Gen1Compiler, AnalysisWindows) {
    float w[1024];
    calcAnalysisWindow(2, w);
    EXPECT_FLOAT_EQ(w[0], 0.0f);
    EXPECT_FLOAT_EQ(w[32], 0.5f);
    EXPECT_FLOAT_EQ(w[64], 1.0f);
    EXPECT_FLOAT_EQ(w[511], 1.0f);
    EXPECT_FLOAT_EQ(w[512], 1.0f);
    EXPECT_FLOAT_EQ(w[544], 0.5f);
    EXPECT_FLOAT_EQ(w[576], 0.0f);
    EXPECT_FLOAT_EQ(w[1023], 0.0f);
    // Folded onto one period the looped window sums to 1 everywhere.
    for (int i = 0; i < 512; ++i)
        EXPECT_FLOAT_EQ(w[i] + w[i + 512], 1.0f) << i;
    calcAnalysisWindow(1, w);
    EXPECT_NEAR(w[0], 0.35875 - 0.48829 + 0.14128 - 0.01168, 1e-6);
    EXPECT_NEAR(w[512], 1.0, 1e-6);
    calcAnalysisWindow(7, w);
    for (float v : w)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
} // namespace acme
