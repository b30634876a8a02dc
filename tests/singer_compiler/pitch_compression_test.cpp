// The pitch tracker's compressed autocorrelation, worked out again for single track entries: a
// Blackman-Harris window of L samples, the spectrum's magnitudes raised to 0.666, the inverse
// transform, the sharpening and the highest peak in the lag range.
#include "compiler_test_support.h"
#include "platform/fft/fft_real.h"
#include "singer/compiler/pitch_track.h"
#include "singer/fft_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace acme {
namespace {

// The period (in samples) that one entry's compressed autocorrelation peaks at, before the
// octave check and the confirmation.
float peakPeriod(const std::vector<float>& x, double rate, double t, float power) {
    const PitchTrackAnalysisCv2::Plan plan = PitchTrackAnalysisCv2::plan(rate, 60.0, 300.0);
    const int L = plan.length, h = L / 2;
    std::vector<float> window(static_cast<size_t>(L)), buf(static_cast<size_t>(L));
    std::vector<float> spec(static_cast<size_t>(L)), r(static_cast<size_t>(L));
    FFTToolsCv2::calcBlackmanHarrisWindow(L, window.data());
    const long first = static_cast<long>(std::floor(t)) - h;
    for (int n = 0; n < L; ++n)
        buf[static_cast<size_t>(n)] = x[static_cast<size_t>(first + n)] * window[static_cast<size_t>(n)];
    FFTReal fft(L);
    fft.do_fft(spec.data(), buf.data());
    // Magnitudes to the power, phases dropped.
    spec[0] = std::pow(std::fabs(spec[0]), power);
    spec[static_cast<size_t>(h)] = std::pow(std::fabs(spec[static_cast<size_t>(h)]), power);
    for (int k = 1; k < h; ++k) {
        const float re = spec[static_cast<size_t>(k)], im = spec[static_cast<size_t>(h + k)];
        spec[static_cast<size_t>(k)] = std::pow(std::sqrt(re * re + im * im), power);
        spec[static_cast<size_t>(h + k)] = 0.0f;
    }
    fft.do_ifft(spec.data(), r.data());
    // Sharpening: r minus r stretched by 2, by 3 (x 0.5), by 5 and by 7 (x 0.1), at least 0.
    for (float& v : r)
        v = std::max(v, 0.0f);
    std::vector<float> s(static_cast<size_t>(L), 0.0f);
    const auto stretched = [&](int k, float gain) {
        for (int j = 0; j < L; ++j) {
            const int m = j / k;
            const float a = r[static_cast<size_t>(m)], b = r[static_cast<size_t>(m + 1)];
            s[static_cast<size_t>(j)] += gain * (a + (b - a) * static_cast<float>(j - k * m) / k);
        }
    };
    stretched(2, 1.0f);
    stretched(3, 0.5f);
    stretched(5, 0.1f);
    stretched(7, 0.1f);
    for (int j = 0; j < L; ++j)
        r[static_cast<size_t>(j)] = std::max(r[static_cast<size_t>(j)] - s[static_cast<size_t>(j)], 0.0f);
    float position = 0.0f, value = 0.0f;
    FFTToolsCv2::getPeak(r.data() + plan.minLag, plan.maxLag - plan.minLag, position, value);
    return std::max(static_cast<float>(plan.minLag) + position, 4.0f);
}

TEST(PitchCompression, TrackEntriesPeakWhereTheMagnitudesToThePower0666Do) {
    // A vowel whose period is not a whole number of samples: where the peak lies between lags
    // depends on the shape of the autocorrelation and so on the compression.
    const double rate = 16000.0;
    const auto x = testing::vowel(rate, 173.3, 1.0);
    std::vector<float> track;
    PitchTrackAnalysisCv2::calcPeriodTrack(testing::handleOf(x, rate), track, 60.0, 300.0, 0.5);
    int compared = 0, otherPowerOff = 0;
    for (size_t i = 30; i < 70; ++i) {
        const double t = static_cast<double>(i) * rate / 100.0;
        const float expected = peakPeriod(x, rate, t, 0.666f);
        EXPECT_NEAR(track[i], expected, 2e-4f) << "entry " << i;
        ++compared;
        otherPowerOff += std::fabs(peakPeriod(x, rate, t, 1.0f) - track[i]) > 1e-3f;
    }
    EXPECT_NEAR(track[50], rate / 173.3, 0.5);
    EXPECT_GT(otherPowerOff, compared / 2) << "the case must tell compressions apart";
}

} // namespace
} // namespace acme
