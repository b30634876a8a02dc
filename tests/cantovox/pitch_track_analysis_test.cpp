// The first generation's pitch tracker: its plan for each rate, pulse trains of known pitch, the
// filling rules, the octave window, the constants where it differs from the second generation's
// tracker, and speech from espeak-ng against praat.
#include "cantovox/compiler/pitch_track_analysis.h"
#include "compiler_test_support.h"
#include "singer/compiler/pitch_track.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace acme {
namespace {

using Track = std::vector<float>;
using Plan = PitchTrackAnalysis::Plan;

using testing::handleOf;

Track trackOf(const std::vector<float>& x, double rate, double a = 60, double b = 300) {
    Track t;
    PitchTrackAnalysis::calcPeriodTrack(handleOf(x, rate), t, a, b);
    return t;
}

Track secondGenerationTrackOf(const std::vector<float>& x, double rate) {
    Track t;
    PitchTrackAnalysisCv2::calcPeriodTrack(handleOf(x, rate), t, 60, 300, 0.5);
    return t;
}

float median(Track v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PitchTrackAnalysisPlan, FollowsTheRateAndTheLimits) {
    struct Case {
        double rate, a, b, analysisRate;
        int decimation, length, bottom, top;
    };
    const Case cases[] = {
        {44100, 60, 300, 11025, 4, 4096, 36, 183},
        {44100, 300, 60, 11025, 4, 4096, 36, 183},
        {48000, 60, 300, 12000, 4, 4096, 40, 200},
        {16000, 60, 300, 16000, 1, 8192, 53, 266},
        {22050, 60, 300, 11025, 2, 4096, 36, 183},
        // A low limit below 10 Hz counts as 10 and sets the size (ra / 10 * 16 = 17,640).
        {44100, 5, 300, 11025, 4, 32768, 36, 1102},
        // A high limit above 22,050 Hz counts as 22,050; the bottom lag is at least 4.
        {44100, 60, 30000, 11025, 4, 4096, 4, 183},
        // Tiny rates: the size falls to 2 once ra / 50 * 16 is at most 2, and the top lag to 0.
        {40, 60, 300, 40, 1, 16, 4, 0},
        {5, 60, 300, 5, 1, 2, 4, 0},
    };
    for (const Case& c : cases) {
        const Plan p = PitchTrackAnalysis::plan(c.rate, c.a, c.b);
        EXPECT_DOUBLE_EQ(p.analysisRate, c.analysisRate) << c.rate;
        EXPECT_EQ(p.decimation, c.decimation) << c.rate;
        EXPECT_EQ(p.length, c.length) << c.rate << " " << c.a;
        EXPECT_EQ(p.bottomLag, c.bottom) << c.rate << " " << c.b;
        EXPECT_EQ(p.topLag, c.top) << c.rate << " " << c.a;
    }
}

struct ToneCase {
    const char* name;
    double rate, f0;
};

class PitchTrackAnalysisPulses : public ::testing::TestWithParam<ToneCase> {};

TEST_P(PitchTrackAnalysisPulses, FindThePeriodOfKnownPitch) {
    const ToneCase& c = GetParam();
    const auto x = testing::vowel(c.rate, c.f0, 1.5);
    const Track track = trackOf(x, c.rate);
    ASSERT_EQ(track.size(), 150u);
    const float expected = static_cast<float>(c.rate / c.f0);
    EXPECT_NEAR(median(track), expected, expected * 0.005f);
    // Every entry, leading ones included, takes a confirmed period.
    for (float p : track)
        EXPECT_NEAR(p, expected, expected * 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PitchTrackAnalysisPulses,
    ::testing::Values(ToneCase{"p110at16000", 16000, 110}, ToneCase{"p250at16000", 16000, 250},
                      ToneCase{"p200at44100", 44100, 200}, ToneCase{"p150at48000", 48000, 150},
                      ToneCase{"p87at22050", 22050, 87.5}, ToneCase{"p65at44100", 44100, 65}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PitchTrackAnalysis, SilenceTakesThePeriodOfTheLowerLimit) {
    const std::vector<float> x(16000, 0.0f);
    for (auto [a, b] : {std::pair{60.0, 300.0}, {300.0, 60.0}}) {
        const Track t = trackOf(x, 16000, a, b);
        ASSERT_EQ(t.size(), 100u);
        for (float p : t)
            EXPECT_FLOAT_EQ(p, 16000.0f / 60.0f);
    }
    EXPECT_EQ(trackOf(x, 16000, 80, 300).back(), 200.0f);
}

TEST(PitchTrackAnalysis, LimitsInEitherOrder) {
    const auto x = concat(testing::vowel(16000, 180, 0.6), testing::vowel(16000, 120, 0.6));
    EXPECT_EQ(trackOf(x, 16000, 60, 300), trackOf(x, 16000, 300, 60));
}

TEST(PitchTrackAnalysis, AGapOfMoreThanASecondForgetsThePeriod) {
    // 0.5 s at 200 Hz, 1.5 s of silence, 1 s at 125 Hz.
    const double rate = 16000;
    auto x = testing::vowel(rate, 200, 0.5);
    x.resize(static_cast<size_t>(rate * 2.0), 0.0f);
    x = concat(x, testing::vowel(rate, 125, 1.0));
    const Track t = trackOf(x, rate);
    ASSERT_EQ(t.size(), 300u);
    EXPECT_NEAR(t[20], 80.0f, 0.8f);
    // The first second of the silence repeats the last period ...
    for (size_t i : {60, 100, 140, 145})
        EXPECT_NEAR(t[i], 80.0f, 0.8f) << i;
    // ... the rest of it takes the period confirmed after the silence.
    for (size_t i : {155, 170, 199})
        EXPECT_NEAR(t[i], 128.0f, 1.3f) << i;
    EXPECT_NEAR(t[250], 128.0f, 1.3f);
}

TEST(PitchTrackAnalysis, AfterAConfirmationTheSearchStaysWithinAnOctave) {
    // 200 Hz (80 samples), then 90 Hz (178 samples): more than an octave below. The search
    // around 80 covers lags 40 to 160 only, so the held 80 stands until a second has passed
    // since its last confirmation; then the search is free again and finds 178.
    const double rate = 16000;
    const auto x = concat(testing::vowel(rate, 200, 0.6), testing::vowel(rate, 90, 1.9));
    const Track t = trackOf(x, rate);
    ASSERT_EQ(t.size(), 250u);
    for (size_t i : {30, 80, 120, 150})
        EXPECT_NEAR(t[i], 80.0f, 0.8f) << i;
    for (size_t i : {175, 200, 240})
        EXPECT_NEAR(t[i], 177.8f, 1.8f) << i;

    // Downwards within an octave the search follows at once.
    const auto y = concat(testing::vowel(rate, 150, 0.6), testing::vowel(rate, 200, 0.6));
    const Track u = trackOf(y, rate);
    EXPECT_NEAR(u[40], 106.7f, 1.1f);
    for (size_t i : {75, 90, 110})
        EXPECT_NEAR(u[i], 80.0f, 0.8f) << i;
}

// A pulse train whose every period carries fresh noise: consecutive periods correlate at about
// 1 / (1 + noise power / signal power).
std::vector<float> noisyVowel(double rate, double f0, double seconds, float noise) {
    auto x = testing::vowel(rate, f0, seconds);
    double power = 0.0;
    for (float v : x)
        power += static_cast<double>(v) * v;
    const float sd = noise * static_cast<float>(std::sqrt(power / static_cast<double>(x.size())));
    std::mt19937 rng(17);
    std::normal_distribution<float> n(0.0f, sd);
    for (float& v : x)
        v += n(rng);
    return x;
}

// The constants of this tracker that differ from the second generation's, each shown by a
// signal on which the two trackers part ways.
TEST(PitchTrackAnalysis, ConstantsThatDifferFromTheSecondGeneration) {
    const double rate = 16000;
    const float floorPeriod = static_cast<float>(rate / 60.0);

    // Confirmation 0.92 (second generation 0.82): periods that correlate at about 0.86.
    {
        const auto x = noisyVowel(rate, 160, 1.0, 0.45f);
        const Track g1 = trackOf(x, rate), g2 = secondGenerationTrackOf(x, rate);
        EXPECT_EQ(median(g1), floorPeriod) << "confirmation";
        EXPECT_NEAR(median(g2), 100.0f, 1.0f) << "confirmation";
    }
    // Windowed RMS threshold 1/128 (second generation 1/512): a quiet tone.
    {
        auto x = testing::vowel(rate, 160, 1.0);
        for (float& v : x)
            v *= 0.03f;
        const Track g1 = trackOf(x, rate), g2 = secondGenerationTrackOf(x, rate);
        EXPECT_EQ(median(g1), floorPeriod) << "silence threshold";
        EXPECT_NEAR(median(g2), 100.0f, 1.0f) << "silence threshold";
        // The same tone louder is tracked here too.
        for (float& v : x)
            v *= 10.0f;
        EXPECT_NEAR(median(trackOf(x, rate)), 100.0f, 1.0f);
    }
    // An unconfirmed stretch between two confirmed periods holds the earlier one here; the
    // second generation gives its second half the later one.
    {
        auto x = testing::vowel(rate, 200, 0.5);
        x.resize(static_cast<size_t>(rate * 1.1), 0.0f);
        x = concat(x, testing::vowel(rate, 125, 0.6));
        const Track g1 = trackOf(x, rate), g2 = secondGenerationTrackOf(x, rate);
        EXPECT_NEAR(g1[95], 80.0f, 0.8f) << "hold";
        EXPECT_NEAR(g2[95], 128.0f, 1.3f) << "hold";
    }
    // The octave window: after 200 Hz a drop to 90 Hz is followed by the second generation at
    // once, here only after the held period is forgotten.
    {
        const auto x = concat(testing::vowel(rate, 200, 0.6), testing::vowel(rate, 90, 1.0));
        const Track g1 = trackOf(x, rate), g2 = secondGenerationTrackOf(x, rate);
        EXPECT_NEAR(g1[100], 80.0f, 0.8f) << "octave window";
        EXPECT_NEAR(g2[100], 177.8f, 1.8f) << "octave window";
    }
    // Transform size: 16 periods of the lowest pitch (at most 50 Hz) at the analysis rate, the
    // second generation 8.
    EXPECT_EQ(PitchTrackAnalysis::plan(44100, 60, 300).length, 4096);
    EXPECT_EQ(PitchTrackAnalysisCv2::plan(44100, 60, 300).length, 2048);
}

TEST(PitchTrackAnalysis, UnusableRecordingsGiveNoTrack) {
    const std::vector<float> x(1000, 0.1f);
    for (double rate : {0.0, -8000.0, std::nan(""), HUGE_VAL}) {
        Track t{1.0f}, noise{1.0f}, phase{1.0f};
        PitchTrackAnalysis::calcPeriodTrack(handleOf(x, rate), t, 60, 300);
        PitchTrackAnalysis::calcNoiseTrack(handleOf(x, rate), t, noise);
        PitchTrackAnalysis::calcPhaseTrack(handleOf(x, rate), t, phase);
        EXPECT_TRUE(t.empty()) << rate;
        EXPECT_TRUE(noise.empty()) << rate;
        EXPECT_TRUE(phase.empty()) << rate;
    }
    Track t{1.0f};
    PitchTrackAnalysis::calcPeriodTrack(handleOf({}, 16000), t, 60, 300);
    EXPECT_TRUE(t.empty());
    // Limits of 0 Hz give an empty search, not an undefined conversion.
    const auto v = testing::vowel(16000, 150, 0.3);
    EXPECT_EQ(trackOf(v, 16000, 0, 0).size(), 30u);
}

TEST(PitchTrackAnalysis, GetPeriodInterpolatesAndHoldsTheEnds) {
    const Track track{100, 110, 130, 140};
    EXPECT_FLOAT_EQ(PitchTrackAnalysis::getPeriod(-0.5f, track), 100.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysis::getPeriod(0.0f, track), 100.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysis::getPeriod(0.015f, track), 120.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysis::getPeriod(0.0275f, track), 137.5f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysis::getPeriod(0.03f, track), 140.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysis::getPeriod(9.0f, track), 140.0f);
    EXPECT_EQ(PitchTrackAnalysis::getPeriod(0.5f, Track{}), 0.0f);
}

TEST(PitchTrackAnalysis, TiltWeightsLeaveASpectrumAsItWas) {
    std::vector<float> w(8, -1.0f);
    PitchTrackAnalysis::calcTilt(8, 11025, w.data());
    EXPECT_EQ(w, (std::vector<float>{1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST(PitchTrackAnalysis, EnhancementByHand) {
    // A single peak of 4 at lag 4 (plus small values to show the rectification), n = 16.
    // Hand computation of the rule: c(y) on the line through the nearest lag k and k + 1.
    //   lag 4: nothing stretched lands there: 4.
    //   lag 7: c(3.5) with k = 4 (the even one) = 4 + (0 - 4)(-0.5) = 6: -6 -> (-6 + 6)/2 = 0.
    //   lag 8: c(4) = 4, 0.5 c(2.67) = 0.5 (0 + 4(-1/3)) -> s = 10/3: (-10/3 + 3)/2 = -1/6.
    //   lag 10: 0.5 c(3.33) = 0.5 (4/3) = 2/3: (-2/3 + 0)/2 = -1/3.
    //   lag 11: 0.5 c(3.67) = 0.5 (4 + (-4)(-1/3)) = 8/3: (-8/3 + 2)/2 = -1/3.
    //   lag 13: 0.5 c(4.33) + 0.1 c(2.6) = 0.5 (8/3) + 0.1 (-1.6) = 1.17333: -0.0866667.
    const int n = 16;
    std::vector<float> c(n, 0.0f), s(n);
    c[4] = 4.0f;
    PitchTrackAnalysis::enhanceAutocorrelation(n, c.data(), s.data());
    EXPECT_FLOAT_EQ(c[4], 4.0f);
    EXPECT_FLOAT_EQ(c[7], 0.0f);
    EXPECT_NEAR(c[8], -1.0f / 6, 1e-6f);
    EXPECT_NEAR(c[10], -1.0f / 3, 1e-6f);
    EXPECT_NEAR(c[11], -1.0f / 3, 1e-6f);
    EXPECT_NEAR(c[13], -0.0866667f, 1e-6f);

    // The rectification, twice (nothing stretched reaches the last lag of a long array): the
    // integer part's magnitude is added, then halved. 2.6 -> 2.3 -> 2.15; -1.6 -> -0.3 -> -0.15.
    const float in[] = {2.6f, 0.6f, -0.6f, -1.6f, -3.0f, 5.0f};
    const float out[] = {2.15f, 0.15f, -0.15f, -0.15f, 0.0f, 5.0f};
    for (size_t i = 0; i < 6; ++i) {
        std::vector<float> v(64, 0.0f), scratch(64);
        v[63] = in[i];
        PitchTrackAnalysis::enhanceAutocorrelation(64, v.data(), scratch.data());
        EXPECT_FLOAT_EQ(v[63], out[i]) << in[i];
    }
}

TEST(PitchTrackAnalysis, LoweredPassReadsAroundTheNearestLag) {
    const std::vector<float> src{0, 2, 4, 10, 0, 0, 0, 0};
    std::vector<float> t(8, 1.0f);
    PitchTrackAnalysis::addLoweredPass(8, t.data(), src.data(), 2, 0.0f);
    EXPECT_EQ(t, std::vector<float>(8, 1.0f));
    PitchTrackAnalysis::addLoweredPass(8, t.data(), src.data(), 0, 1.0f); // no divisor: nothing
    EXPECT_EQ(t, std::vector<float>(8, 1.0f));
    // Divisor 2: i / 2 = 0, 0.5 (k = 0), 1, 1.5 (k = 2: 4 + 6(-0.5) = 1), 2, 2.5 (k = 2: 7),
    // 3, 3.5 (k = 4: 0 + 0(-0.5) = 0); times the gain 0.5, plus 1.
    PitchTrackAnalysis::addLoweredPass(8, t.data(), src.data(), 2, 0.5f);
    EXPECT_EQ(t, (std::vector<float>{1, 1.5f, 2, 1.5f, 3, 4.5f, 6, 1}));
}

TEST(PitchTrackAnalysis, NoiseTrackIsZeroEvery5ms) {
    const std::vector<float> x(1001, 0.5f);
    Track out{3.0f};
    PitchTrackAnalysis::calcNoiseTrack(handleOf(x, 8000), Track{40}, out);
    EXPECT_EQ(out, Track(26, 0.0f)); // positions 0, 40, ..., 1000
}

TEST(PitchTrackAnalysis, PhaseTrackTurnsWithTheFundamental) {
    // cos(2 pi n / g) with g = 32 at 8 kHz: the window of 400 samples starting at p - 200
    // measures X = sum x[n] w e^(i w (first + W - n)) = (W/2) e^(i 2 pi (first + W) / g), and the
    // phase atan2(Re, Im) / 2 pi = 1/4 - (first + W) / g turns, i.e. -0.25 k (mod 1) at entry k.
    const double rate = 8000;
    const int g = 32;
    std::vector<float> x(8000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 0.5f * static_cast<float>(std::cos(2 * M_PI * static_cast<double>(n) / g));
    Track phases;
    PitchTrackAnalysis::calcPhaseTrack(handleOf(x, rate), Track{static_cast<float>(g)}, phases);
    ASSERT_EQ(phases.size(), 200u);
    for (size_t k = 5; k < 190; ++k) {
        const double expected = -0.25 * static_cast<double>(k);
        EXPECT_NEAR(std::remainder(phases[k] - expected, 1.0), 0.0, 1e-3) << k;
    }
    // Silence has no phase.
    const std::vector<float> quiet(800, 0.0f);
    PitchTrackAnalysis::calcPhaseTrack(handleOf(quiet, rate), Track{40}, phases);
    EXPECT_EQ(phases, Track(20, 0.0f));
}

// espeak-ng speaks, praat tracks the pitch (autocorrelation method), our tracker follows.
TEST(PitchTrackAnalysis, FollowsSpeechAsPraatHearsIt) {
    if (std::system("command -v espeak-ng >/dev/null 2>&1 && command -v praat >/dev/null 2>&1") !=
        0)
        GTEST_SKIP() << "espeak-ng or praat is not installed";
    testing::ScratchFolder folder("g1pitch");
    const std::string wav = folder / "speech.wav", script = folder / "pitch.praat";
    const std::string say = "espeak-ng -v en -s 150 -w '" + wav +
                            "' 'The quick brown fox jumps over the lazy dog. Where are you going "
                            "tomorrow morning, my friend?'";
    ASSERT_EQ(std::system(say.c_str()), 0);
    std::ofstream(script) << "form f\n  sentence file\nendform\n"
                             "s = Read from file: file$\np = To Pitch: 0.01, 60, 300\n"
                             "n = Get number of frames\nfor i to n\n"
                             "  t = Get time from frame number: i\n"
                             "  f = Get value in frame: i, \"Hertz\"\n"
                             "  appendInfoLine: fixed$(t, 4), \" \", fixed$(f, 3)\nendfor\n";

    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(info.channels, 1);
    std::vector<float> samples(static_cast<size_t>(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    const double rate = info.samplerate;
    const Track track = trackOf(samples, rate);
    ASSERT_EQ(track.size(),
              static_cast<size_t>(std::ceil(static_cast<double>(info.frames) / (rate / 100))));

    const std::string cmd = "praat --run '" + script + "' '" + wav + "' 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> error;
    char line[128];
    while (std::fgets(line, sizeof line, p)) {
        double t = 0, hz = 0;
        if (std::sscanf(line, "%lf %lf", &t, &hz) != 2) // "--undefined--": unvoiced
            continue;
        const float period = PitchTrackAnalysis::getPeriod(static_cast<float>(t), track);
        error.push_back(std::fabs(1200.0 * std::log2((rate / period) / hz)));
    }
    pclose(p);
    ASSERT_GT(error.size(), 150u);
    std::sort(error.begin(), error.end());
    const double gross = static_cast<double>(std::count_if(error.begin(), error.end(),
                                                           [](double c) { return c > 316.0; })) /
                         static_cast<double>(error.size()); // 316 cents: 20 %
    std::printf("espeak-ng speech: %zu voiced frames, median %.1f cents from praat, gross %.1f%%\n",
                error.size(), error[error.size() / 2], 100.0 * gross);
    // Measured: median 26.5 cents, 2.8 % gross (the second generation's tracker: 8.4 cents, 0 %).
    // Confirming only periods that correlate at 0.92 holds a period longer through glides.
    EXPECT_LT(error[error.size() / 2], 50.0);
    EXPECT_LT(gross, 0.10);
}

} // namespace
} // namespace acme
