// The compiler's pitch period tracker on signals of known pitch.
#include "compiler_test_support.h"
#include "singer/compiler/pitch_track.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace acme {
namespace {

using Plan = PitchTrackAnalysisCv2::Plan;

using testing::handleOf;

float median(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(PitchTrackPlan, FollowsTheRateAndTheBounds) {
    struct Case {
        // The peak search runs from the minimum lag up to, not including, the maximum lag: lags 36
        // to 182 at 44100 Hz.
        double rate, f1, f2, analysisRate;
        int decimation, length, minLag, maxLag;
    };
    const Case cases[] = {
        {44100, 60, 300, 11025, 4, 2048, 36, 183}, {44100, 300, 60, 11025, 4, 2048, 36, 183},
        {48000, 60, 300, 12000, 4, 2048, 40, 200}, {16000, 60, 300, 16000, 1, 4096, 53, 266},
        {22050, 60, 300, 11025, 2, 2048, 36, 183}, {44100, 5, 300, 11025, 4, 16384, 36, 1102},
    };
    for (const Case& c : cases) {
        const Plan p = PitchTrackAnalysisCv2::plan(c.rate, c.f1, c.f2);
        EXPECT_DOUBLE_EQ(p.analysisRate, c.analysisRate) << c.rate;
        EXPECT_EQ(p.decimation, c.decimation) << c.rate;
        EXPECT_EQ(p.length, c.length) << c.rate << " " << c.f1;
        EXPECT_EQ(p.minLag, c.minLag) << c.rate;
        EXPECT_EQ(p.maxLag, c.maxLag) << c.rate << " " << c.f1;
    }
}

struct ToneCase {
    const char* name;
    double rate, f0;
    bool pulses; // a glottal pulse train through formants instead of a sine
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.name;
}

class PitchTrackTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(PitchTrackTones, FindThePeriodOfKnownPitch) {
    const ToneCase& c = GetParam();
    const auto x = c.pulses ? testing::vowel(c.rate, c.f0, 1.5) : testing::sine(c.rate, c.f0, 1.5);
    std::vector<float> track;
    PitchTrackAnalysisCv2::calcPeriodTrack(handleOf(x, c.rate), track, 60, 300, 0.5);
    ASSERT_EQ(track.size(), 150u);
    const float expected = static_cast<float>(c.rate / c.f0);
    EXPECT_NEAR(median(track), expected, expected * 0.005f) << c.name;
    // Every entry, leading ones included, takes a confirmed period.
    for (float p : track)
        EXPECT_NEAR(p, expected, expected * 0.02f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PitchTrackTones,
                         ::testing::Values(ToneCase{"sine200at44100", 44100, 200, false},
                                           ToneCase{"sine110at16000", 16000, 110, false},
                                           ToneCase{"pulses110at16000", 16000, 110, true},
                                           ToneCase{"pulses150at48000", 48000, 150, true},
                                           ToneCase{"pulses87at22050", 22050, 87.5, true},
                                           ToneCase{"pulses250at16000", 16000, 250, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PitchTrack, GlideIsFollowed) {
    const double rate = 16000;
    std::vector<float> x(static_cast<size_t>(rate * 2));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double f = 100.0 + 100.0 * static_cast<double>(i) / static_cast<double>(x.size());
        phase += f / rate;
        x[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * phase));
    }
    std::vector<float> track;
    PitchTrackAnalysisCv2::calcPeriodTrack(handleOf(x, rate), track, 60, 300, 0.5);
    for (size_t i = 20; i + 20 < track.size(); i += 20) {
        const double f = 100.0 + 100.0 * (static_cast<double>(i) / 100.0) / 2.0;
        EXPECT_NEAR(track[i], rate / f, rate / f * 0.03) << i;
    }
}

TEST(PitchTrack, LongSilenceAfterATonePassesToThePeriodOfTheLowestPitch) {
    const double rate = 16000;
    auto x = testing::sine(rate, 200, 0.5);
    x.resize(static_cast<size_t>(rate * 2.5), 0.0f); // two seconds of silence
    std::vector<float> track;
    PitchTrackAnalysisCv2::calcPeriodTrack(handleOf(x, rate), track, 60, 300, 0.5);
    ASSERT_EQ(track.size(), 250u);
    EXPECT_NEAR(track[20], 80.0f, 0.5f);
    // Within a second of the last confirmed period, the period is held.
    EXPECT_NEAR(track[120], 80.0f, 0.5f);
    // Later entries take the period (in samples) of the 60 Hz floor.
    EXPECT_FLOAT_EQ(track[200], static_cast<float>(rate / 60.0));
    EXPECT_FLOAT_EQ(track.back(), static_cast<float>(rate / 60.0));
}

TEST(PitchTrack, UnusableRatesGiveNoTrackInsteadOfLoopingForEver) {
    const std::vector<float> x(1000, 0.1f);
    for (double rate : {0.0, -8000.0, std::nan(""), HUGE_VAL}) {
        std::vector<float> track{1.0f};
        PitchTrackAnalysisCv2::calcPeriodTrack(handleOf(x, rate), track, 60, 300, 0.5);
        EXPECT_TRUE(track.empty()) << rate;
    }
}

TEST(PitchTrack, OctaveCheckHalvesOnlyWithAFactor) {
    // Two alternating pulse heights: the autocorrelation's best peak is two periods long, and
    // the half-period check finds the samples half of it apart alike.
    const int L = 1024;
    std::vector<float> w(L, 0.0f);
    for (int i = 0; i < L; i += 50)
        w[static_cast<size_t>(i)] = (i / 50) % 2 == 0 ? 1.0f : 0.9f;
    EXPECT_TRUE(PitchTrackAnalysisCv2::checkForOctave(L, w.data(), 100.0f, 0.5f, 1e-12f));
    EXPECT_FALSE(PitchTrackAnalysisCv2::checkForOctave(L, w.data(), 100.0f, 0.0f, 1e-12f));
    // A true period is not halved.
    std::vector<float> s(L);
    for (int i = 0; i < L; ++i)
        s[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * M_PI * i / 100.0));
    EXPECT_FALSE(PitchTrackAnalysisCv2::checkForOctave(L, s.data(), 100.0f, 0.5f, 1e-12f));
}

TEST(PitchTrack, GetPeriodInterpolatesAndClamps) {
    const std::vector<float> track{100, 110, 130, 140};
    EXPECT_FLOAT_EQ(PitchTrackAnalysisCv2::getPeriod(-1.0f, track), 100.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysisCv2::getPeriod(5.0f, track), 140.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysisCv2::getPeriod(0.015f, track), 120.0f);
    EXPECT_FLOAT_EQ(PitchTrackAnalysisCv2::getPeriod(0.03f, track), 140.0f);
}

TEST(PitchTrack, EnhancedAutocorrelationLosesThePeaksOfMultiples) {
    // Peaks at lags 20, 40, 60 (multiples of a 20-lag period): only the first survives.
    const int L = 256;
    std::vector<float> r(L, 0.0f), s(L);
    for (int lag : {20, 40, 60, 80, 100})
        for (int d = -2; d <= 2; ++d)
            r[static_cast<size_t>(lag + d)] = 1.0f - 0.2f * static_cast<float>(std::abs(d));
    PitchTrackAnalysisCv2::enhanceAutocorrelation(L, r.data(), s.data());
    // Hand-computed: the stretch by 2 removes lags 40 and 80 whole, the stretch by 3 (gain 0.5)
    // half of lag 60, the stretches by 5 and 7 (gain 0.1) a tenth of lag 100.
    EXPECT_FLOAT_EQ(r[20], 1.0f);
    EXPECT_FLOAT_EQ(r[40], 0.0f);
    EXPECT_FLOAT_EQ(r[60], 0.5f);
    EXPECT_FLOAT_EQ(r[80], 0.0f);
    EXPECT_FLOAT_EQ(r[100], 0.9f);
}

} // namespace
} // namespace acme
