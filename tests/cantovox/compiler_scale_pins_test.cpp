// Two scales of the first generation's compiler worked out again apart from it: the LPC record's
// gain (prediction error × 2^-31 × lpcNoiseGain) and the pitch tracker's compression of the
// spectrum's magnitudes to the power 0.666.
#include "cantovox/compiler/calc_waves.h"
#include "cantovox/compiler/period_analysis.h"
#include "cantovox/compiler/pitch_track_analysis.h"
#include "cantovox/fft_tools.h"
#include "cantovox/spectral_analysis.h"
#include "compiler_test_support.h"
#include "platform/fft/fft_real.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace acme {
namespace {

// Recomputes two of the compiler's results from the waveform and holds the compiler to them. The
// gain test compiles an exactly periodic vowel through a fake host, then rebuilds the windowed
// autocorrelation of the frames inside the label, passes it to the compiler's own Levinson-Durbin
// routine and scales the error that comes back. The track test computes a period track, then
// repeats entries one at a time through the spectrum, handing peakPeriod the entry before as its
// starting point.
constexpr double kRate = 16000.0;

// One period of the vowel at 200 Hz (80 samples), repeated.
std::vector<float> steadyVowel() {
    const std::vector<float> v = testing::vowel(kRate, 200.0, 1.0);
    std::vector<float> out(v.size());
    // At 16000 samples per second 200 Hz is exactly 80 samples, so i = 80 reads v[8000] again and
    // neighbouring periods are bit-identical. The vowel must hold at least 8080 samples.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = v[8000 + i % 80];
    return out;
}

TEST(FirstCompilerPins, LpcGainIsThePredictionErrorTimes2ToTheMinus31TimesTheSetting) {
    const auto x = steadyVowel();
    testing::FakeHost host;
    testing::ScratchFolder folder("pins");
    const std::string path = folder / "a.zwav";
    host.files[path] = {kRate, x, {testing::region(6000, 4000, "a /f 200")}};
    auto handles = host.handles({path});
    SpectralAnalysis voice;
    std::ostringstream log;
    ASSERT_TRUE(voice.calcWaves(handles, &log, {{"lpcNoise", "1"},
                                                {"lpcNoiseGain", "2.5"},
                                                {"usePowerGain", "0"},
                                                {"floatingPointMode", "1"}}));
    ASSERT_EQ(voice.lpcData.size(), voice.frames.size());
    // The top 12 bits of a phase index the table at 0 to 4095, and the interpolation also reads
    // the entry after it, so one cosine cycle of 4096 steps needs at least 4097 entries.
    std::vector<float> hann(4098);
    for (int i = 0; i < 4098; ++i)
        hann[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / 4096.0));
    const int count = static_cast<int>(x.size());
    int compared = 0;
    for (size_t f = 0; f < voice.frames.size(); ++f) {
        const double p = voice.frames[f].time * kRate;
        if (p < 6000.0 || p > 10000.0)
            continue; // outside the label the period is the tracked one
        const double P = 80.0;
        // Eight periods starting five before the frame: for p = 8000 the window runs from 7600 up
        // to, but not including, 8240, so L is 640.
        const int s0 = static_cast<int>(p - 5.0 * P);
        const int L = std::max(66, static_cast<int>(8.0 * P));
        const int end = static_cast<int>(p - 5.0 * P + L);
        // A full 32-bit turn spans the window. For L = 640 the step is 4294967296 / 640 =
        // 6710886.4, rounded to 6710886.
        const uint32_t u = static_cast<uint32_t>(std::llround(4294967296.0 / L));
        const auto w = [&](uint32_t phi) {
            const uint32_t i = phi >> 20;
            return hann[i] + (hann[i + 1] - hann[i]) *
                                 static_cast<float>(phi & 0xFFFFF) / 1048576.0f;
        };
        const auto sample = [&](int n) { return n >= 0 && n < count ? x[static_cast<size_t>(n)] : 0.0f; };
        double r[33], k[33] = {}, e = 0.0;
        for (int lag = 0; lag <= 32; ++lag) {
            double sum = 0.0;
            for (int n = s0; n < end; ++n) {
                // Unsigned overflow is wanted here. At n - s0 = 630 and lag 32 the second phase
                // passes 2^32 and wraps to table index 140, so a sample beyond the window's end
                // takes a weight from its start instead of zero.
                const uint32_t phi = static_cast<uint32_t>(n - s0) * u;
                sum += static_cast<double>(sample(n)) * w(phi) * sample(n + lag) *
                       w(phi + static_cast<uint32_t>(lag) * u);
            }
            r[lag] = sum / L;
        }
        ASSERT_TRUE(PeriodAnalysis::levinsonDurbin(r, k, e));
        const double gain = e * std::ldexp(1.0, -31) * 2.5;
        // The tolerance scales with the expected gain, so quiet frames are held as tightly as loud
        // ones.
        EXPECT_NEAR(voice.lpcData[f].gain, gain, 1e-4 * gain) << "frame " << f;
        ++compared;
    }
    // Without this the test would pass even if no frame time fell inside the label.
    EXPECT_GT(compared, 10);
}

// The period one track entry's compressed autocorrelation peaks at, searched within an octave of
// the period held before it.
float peakPeriod(const std::vector<float>& x, double t, float held, float power) {
    const PitchTrackAnalysis::Plan plan = PitchTrackAnalysis::plan(kRate, 60.0, 300.0);
    const int N = plan.length, H = N / 2;
    std::vector<float> window(static_cast<size_t>(N)), buf(static_cast<size_t>(N));
    std::vector<float> spec(static_cast<size_t>(N)), c(static_cast<size_t>(N)), s(static_cast<size_t>(N));
    FFTTools::calcBlackmanHarrisWindow(N, window.data());
    // There is no bounds check on x, so t must lie at least half a window from both ends.
    const long first = static_cast<long>(t) - H;
    for (int n = 0; n < N; ++n)
        buf[static_cast<size_t>(n)] = x[static_cast<size_t>(first + n)] * window[static_cast<size_t>(n)];
    FFTReal fft(N);
    fft.do_fft(spec.data(), buf.data());
    // Bins 0 and H are purely real and sit alone in the packed layout; the others keep the real
    // part at k and the imaginary part at H + k. Clearing the imaginary parts leaves a zero-phase
    // spectrum, whose inverse peaks at the period.
    spec[0] = std::pow(std::fabs(spec[0]), power);
    spec[static_cast<size_t>(H)] = std::pow(std::fabs(spec[static_cast<size_t>(H)]), power);
    for (int k = 1; k < H; ++k) {
        const float re = spec[static_cast<size_t>(k)], im = spec[static_cast<size_t>(H + k)];
        spec[static_cast<size_t>(k)] = std::pow(std::sqrt(re * re + im * im), power);
        spec[static_cast<size_t>(H + k)] = 0.0f;
    }
    fft.do_ifft(spec.data(), c.data());
    PitchTrackAnalysis::enhanceAutocorrelation(N, c.data(), s.data());
    int top = plan.topLag, bottom = plan.bottomLag;
    // The held period can only narrow the plan's range: 92.3 lowers top to 184 if it was higher
    // and raises bottom to 46 if it was lower. A held value of 0 searches the whole range.
    if (held > 0.0f) {
        if (2.0 * held < top)
            top = static_cast<int>(2.0 * held);
        if (held / 2.0 > bottom)
            bottom = static_cast<int>(held / 2.0);
    }
    float position = 0.0f, value = 0.0f;
    FFTTools::getPeak(c.data() + bottom, top - bottom, position, value);
    // getPeak counts from the pointer it was given, so bottom is added back to turn its fractional
    // position into a lag.
    return std::max(static_cast<float>(bottom) + position, 4.0f);
}

TEST(FirstCompilerPins, PitchTrackEntriesPeakWhereTheMagnitudesToThePower0666Do) {
    const auto x = testing::vowel(kRate, 173.3, 1.0); // a period of 92.3 samples
    std::vector<float> track;
    PitchTrackAnalysis::calcPeriodTrack(testing::handleOf(x, kRate), track, 60.0, 300.0);
    int compared = 0, otherPowerOff = 0;
    for (size_t i = 30; i < 70; ++i) {
        const double t = static_cast<double>(i) * kRate / 100.0;
        // The held period comes from the track itself, not from the previous recomputation, so
        // differences cannot build up from entry to entry.
        EXPECT_NEAR(track[i], peakPeriod(x, t, track[i - 1], 0.666f), 2e-4f) << "entry " << i;
        ++compared;
        // Counts entries that power 1 would move by over 1e-3, five times the tolerance above.
        // More than 20 of the 40 must move, or a match would say nothing about the exponent.
        otherPowerOff += std::fabs(peakPeriod(x, t, track[i - 1], 1.0f) - track[i]) > 1e-3f;
    }
    EXPECT_NEAR(track[50], kRate / 173.3, 0.5);
    EXPECT_GT(otherPowerOff, compared / 2) << "the case must tell compressions apart";
}

} // namespace
} // namespace acme
