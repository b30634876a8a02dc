// Frame look-ups by time and the splice equalisation of the first-generation database.
#include "cantovox/spectral_analysis.h"

#include "phonetics/phoneme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using acme::PhonemeKey;
using acme::SegmentKey;
using acme::SpectralAnalysis;

namespace {

// Float frames of half size h at the given times; frame j holds value(j, k) at value k, pitch
// 100 (j + 1) Hz, noise limit 1000 j and an LPC gain of j with coefficient c = 4 j + c.
template <typename Value>
SpectralAnalysis floatVoice(const std::vector<double>& times, int h, Value value) {
    SpectralAnalysis voice;
    voice.floatFrames = 1;
    voice.lpcNoise = 1;
    voice.waveDataSize = 2 * h;
    for (size_t j = 0; j < times.size(); ++j) {
        acme::SpectralWave frame;
        frame.time = times[j];
        frame.dataOffset = static_cast<int32_t>(voice.waveData.size() / 4);
        frame.pitch = 100.0f * static_cast<float>(j + 1);
        frame.noiseLimit = 1000.0f * static_cast<float>(j);
        voice.frames.push_back(frame);
        acme::SpectralLpcData lpc;
        lpc.gain = static_cast<float>(j);
        for (int c = 0; c < 32; ++c)
            lpc.coefficients[c] = static_cast<int8_t>(4 * static_cast<int>(j) + c);
        voice.lpcData.push_back(lpc);
        for (int k = 0; k < 2 * h; ++k) {
            const float v = value(static_cast<int>(j), k);
            const size_t at = voice.waveData.size();
            voice.waveData.resize(at + 4);
            std::memcpy(voice.waveData.data() + at, &v, 4);
        }
    }
    return voice;
}

TEST(FirstGenerationFrames, SliceIndexAtTheEdges) {
    const auto voice = floatVoice({0.0, 0.1, 0.2, 0.4}, 16, [](int, int) { return 0.0f; });
    const struct {
        double t;
        int hintIn, index;
        float fraction;
    } cases[] = {
        {-1.0, 2, 0, 0.0f}, // before the first frame: frame 0, fraction 0
        {0.0, 0, 0, 0.0f},   {0.05, 0, 0, 0.5f}, {0.1, 0, 0, 1.0f}, {0.15, 2, 1, 0.5f},
        {0.3, 0, 2, 0.5f},   {0.4, 0, 2, 1.0f},  {9.0, 0, 2, 1.0f}, // after the last: count - 2,
                                                                    // fraction 1
        {0.3, 99, 2, 0.5f}, // a hint from a longer voice is brought into range
        {0.05, -5, 0, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        int hint = c.hintIn;
        float fraction = -1.0f;
        voice.getSliceIndex(c.t, hint, fraction);
        EXPECT_EQ(hint, c.index);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
    // Fewer than two frames: fraction 0, hint as it was.
    const auto single = floatVoice({0.5}, 16, [](int, int) { return 0.0f; });
    int hint = 7;
    float fraction = -1.0f;
    single.getSliceIndex(0.7, hint, fraction);
    EXPECT_EQ(hint, 7);
    EXPECT_EQ(fraction, 0.0f);
    // Two frames at one time: not a number, which counts as 1.
    const auto same = floatVoice({0.5, 0.5}, 16, [](int, int) { return 0.0f; });
    hint = 0;
    same.getSliceIndex(0.5, hint, fraction);
    EXPECT_EQ(fraction, 1.0f);
}

TEST(FirstGenerationFrames, SliceIndexWalksLongVoicesFromAnyHint) {
    std::vector<double> times;
    for (int j = 0; j < 20000; ++j)
        times.push_back(0.005 * j);
    const auto voice = floatVoice(times, 16, [](int, int) { return 0.0f; });
    for (const int hint0 : {0, 1, 63, 64, 65, 4096, 4097, 9000, 19998, 19999})
        for (const int frame : {0, 1, 62, 130, 4100, 8191, 12345, 19997, 19998}) {
            int hint = hint0;
            float fraction = 0.0f;
            voice.getSliceIndex(0.005 * frame + 0.001, hint, fraction);
            ASSERT_EQ(hint, frame) << hint0;
            EXPECT_NEAR(fraction, 0.2f, 1e-4f);
        }
}

TEST(FirstGenerationFrames, PitchNoiseLimitAndFilterInterpolate) {
    const auto voice = floatVoice({0.0, 0.1, 0.2}, 16, [](int, int) { return 0.0f; });
    int hint = 0;
    EXPECT_FLOAT_EQ(voice.getPitch(0.125, hint), 225.0f);
    EXPECT_EQ(hint, 1);
    EXPECT_FLOAT_EQ(voice.getNoiseLimit(0.05, hint), 500.0f);
    float ladder[33];
    voice.getFilterLadder(0.175, hint, ladder);
    EXPECT_FLOAT_EQ(ladder[0], 1.75f);
    EXPECT_FLOAT_EQ(ladder[1], (4.0f + 0.75f * 4.0f) / 128.0f);
    EXPECT_FLOAT_EQ(ladder[32], (4.0f + 31.0f + 0.75f * 4.0f) / 128.0f);
}

TEST(FirstGenerationFrames, InterpolationModesOfGetWave) {
    // Frame j holds (j + 1)^2: between 4 and 9 at one half, nearest earlier gives 4, linear 6.5,
    // and the Catmull-Rom weights -1/16, 9/16, 9/16, -1/16 over 1, 4, 9, 16 give 6.25.
    auto voice =
        floatVoice({0.0, 0.1, 0.2, 0.3}, 16, [](int j, int) { return float((j + 1) * (j + 1)); });
    const struct {
        uint32_t mode;
        bool noisy;
        float want;
    } cases[] = {{0, false, 4.0f}, {1, false, 6.5f}, {2, false, 6.25f}, {2, true, 6.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        voice.waveInterpolationMode = c.noisy ? 0 : c.mode;
        voice.noisyWaveInterpolationMode = c.noisy ? c.mode : 0;
        std::vector<float> out(64, -1.0f);
        int hint = 0;
        voice.getWave(0.15, 32, out.data(), hint, c.noisy);
        EXPECT_FLOAT_EQ(out[0], c.want);
        EXPECT_FLOAT_EQ(out[16], c.want); // the last bin of the frames
        EXPECT_FLOAT_EQ(out[32 + 5], c.want);
        EXPECT_EQ(out[20], 0.0f); // bins the frames do not have
    }
    // At the ends the cubic repeats the first and last frame.
    voice.waveInterpolationMode = 2;
    std::vector<float> out(32);
    int hint = 0;
    voice.getWave(0.0, 16, out.data(), hint, false);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    voice.getWave(1.0, 16, out.data(), hint, false);
    EXPECT_FLOAT_EQ(out[3], 16.0f);
}

TEST(FirstGenerationFrames, EightBitFramesReadThroughTheirScales) {
    SpectralAnalysis voice;
    voice.waveDataSize = 32;
    voice.waveInterpolationMode = 1;
    for (int j = 0; j < 2; ++j) {
        acme::SpectralWave frame;
        frame.time = 0.1 * j;
        frame.pitch = 100.0f;
        frame.dataOffset = static_cast<int32_t>(voice.waveData.size());
        voice.frames.push_back(frame);
        for (int k = 0; k < 32; ++k)
            voice.waveData.push_back(static_cast<unsigned char>(k - 16));
        const float scale = j == 0 ? 0.5f : 0.25f;
        const size_t at = voice.waveData.size();
        voice.waveData.resize(at + 4);
        std::memcpy(voice.waveData.data() + at, &scale, 4);
    }
    std::vector<float> out(32);
    int hint = 0;
    voice.getWave(0.05, 16, out.data(), hint, false);
    EXPECT_FLOAT_EQ(out[0], -16 * 0.375f);
    EXPECT_FLOAT_EQ(out[20], 4 * 0.375f);
}

TEST(FirstGenerationFrames, EmptyVoiceGivesSilenceAndZeroes) {
    const SpectralAnalysis voice;
    std::vector<float> out(64, 5.0f);
    float ladder[33];
    int hint = 3;
    voice.getWave(0.2, 32, out.data(), hint, false);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    EXPECT_EQ(voice.getPitch(0.2, hint), 0.0f);
    voice.getFilterLadder(0.2, hint, ladder);
    EXPECT_EQ(ladder[0], 0.0f);
}

// ---- splice equalisation ----

// Loop of m at [0, 0.2), diphone m-A at [0.2, 0.4), loop of A at [0.4, 0.6): frames every 5 ms
// at a constant pitch, level 1 in the loops and `diphoneLevel` inside the diphone.
SpectralAnalysis spliceVoice(float diphoneLevel, int h = 256) {
    std::vector<double> times;
    for (int j = 0; j <= 140; ++j)
        times.push_back(0.005 * j);
    SpectralAnalysis voice = floatVoice(times, h, [&](int j, int) {
        const double t = 0.005 * j;
        return t > 0.2 && t < 0.4 ? diphoneLevel : 1.0f;
    });
    for (auto& frame : voice.frames)
        frame.pitch = 200.0f;
    voice.spliceGainMax = 10.0f;
    voice.spliceGainMin = 0.1f;
    const PhonemeKey m{zelvar::makePhonemeCode("m"), 0}, A{zelvar::makePhonemeCode("A"), 0};
    acme::PhonemeInfo info;
    info.substitute = m;
    info.loopStart = 0.0;
    info.loopEnd = 0.2;
    voice.segmenter.insertPhoneme(m, info, "m", nullptr);
    info.substitute = A;
    info.loopStart = 0.4;
    info.loopEnd = 0.6;
    voice.segmenter.insertPhoneme(A, info, "A", nullptr);
    acme::SegmentInfo diphone;
    diphone.source = SegmentKey{m, A};
    diphone.start = 0.2;
    diphone.end = 0.4;
    voice.segmenter.diphones.emplace(diphone.source, diphone);
    return voice;
}

TEST(FirstGenerationSpliceEq, GainsFollowTheLevelsOnEachSide) {
    // Loop side: the diphone's end (level L) against A's loop start (1), times 0.7. Start side:
    // m's loop start (1) against the diphone's start (L), times 0.8. Clamped to 0.1 .. 10.
    const struct {
        float level, loopGain, startGain;
    } cases[] = {{1.0f, 0.7f, 0.8f},
                 {2.0f, 1.4f, 0.4f},
                 {0.25f, 0.175f, 3.2f},
                 {30.0f, 7.0f, 0.08f},  // E 30 beyond the maximum, 1/30 below the minimum
                 {0.01f, 0.07f, 8.0f}}; // and the other way round
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        SpectralAnalysis voice = spliceVoice(c.level);
        voice.generateSpectrumEq();
        ASSERT_EQ(voice.eqSlices.size(), 1u);
        const auto& slice = voice.eqSlices[0];
        ASSERT_EQ(slice.loopEq.size(), 512u);
        ASSERT_EQ(slice.startEq.size(), 512u);
        for (int k : {0, 1, 100, 255, 256, 257, 511}) {
            EXPECT_NEAR(slice.loopEq[k], c.loopGain, 1e-5f * c.loopGain) << k;
            EXPECT_NEAR(slice.startEq[k], c.startGain, 1e-5f * c.startGain) << k;
        }
        const acme::SegmentInfo& record = voice.segmenter.diphones.begin()->second;
        EXPECT_EQ(record.loopEq, slice.loopEq.data());
        EXPECT_EQ(record.startEq, slice.startEq.data());
    }
}

TEST(FirstGenerationSpliceEq, SilentBinsGetTheMaximumAndPitchIsMatched) {
    // Frames of half size 32: above bin 32 both sides are silent, and silence counts as "at
    // least the maximum times the other side" (0 >= 0).
    SpectralAnalysis voice = spliceVoice(2.0f, 32);
    voice.generateSpectrumEq();
    const auto& slice = voice.eqSlices[0];
    EXPECT_NEAR(slice.loopEq[10], 1.4f, 1e-5f);
    EXPECT_FLOAT_EQ(slice.loopEq[100], 7.0f);
    EXPECT_FLOAT_EQ(slice.startEq[300], 8.0f);

    // The diphone at double the pitch. Start side: m's loop, moved onto the diphone's harmonics
    // (bin i from bin 2i), keeps its level up to bin 127 and is silent above bin 128, which
    // gives the minimum there. Loop side: the diphone's end moved onto the loop's harmonics (bin
    // i from bin i / 2) stays level everywhere.
    SpectralAnalysis octave = spliceVoice(1.0f);
    for (auto& frame : octave.frames)
        if (frame.time > 0.2 && frame.time < 0.4)
            frame.pitch = 400.0f;
    octave.generateSpectrumEq();
    const auto& eq = octave.eqSlices[0];
    EXPECT_NEAR(eq.startEq[50], 0.8f, 1e-5f);
    EXPECT_NEAR(eq.startEq[127], 0.8f, 1e-5f);
    EXPECT_NEAR(eq.startEq[200], 0.8f * 0.1f, 1e-6f);
    EXPECT_NEAR(eq.startEq[256 + 200], 0.8f * 0.1f, 1e-6f);
    EXPECT_NEAR(eq.loopEq[200], 0.7f, 1e-5f);
}

} // namespace
