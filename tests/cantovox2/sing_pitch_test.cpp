// The sung pitch follows the notes.
#include <gtest/gtest.h>

#include "cantovox2/cantovox2.h"
#include "pitch_measure.h"

#include "singer_host.h"
#include <algorithm>
#include <cmath>

namespace singer_test {
namespace {

TEST(SingerPitch, SteadyVowelAtTheNoteFrequency) {
    Singer singer;
    ASSERT_EQ(singer.status, 1);
    for (double hz : {110.0, 220.0, 261.6255653, 330.0, 440.0}) {
        RenderRequest r;
        r.hz = hz;
        r.position = basePosition("A");
        r.seconds = 0.6;
        const auto out = renderVoice(singer, r);
        const double f0 = measurePitch(out, r.rate, 0.3, 0.5);
        EXPECT_NEAR(cents(f0, hz), 0.0, 10.0) << hz << " Hz sung as " << f0;
    }
}

} // namespace
} // namespace singer_test

namespace singer_test {
namespace {

// A phoneme whose formant set carries noise sings noise; a vowel stays periodic.
TEST(SingerPitch, TheFricativeIsNoise) {
    Singer singer;
    RenderRequest r;
    r.position = basePosition("s");
    r.seconds = 0.6;
    const auto s = renderVoice(singer, r);
    EXPECT_GT(rms(s, r.rate, 0.3, 0.5), 1e-4);
    EXPECT_EQ(measurePitch(s, r.rate, 0.3, 0.5), 0.0) << "no period found in the noise";
}

} // namespace
} // namespace singer_test

namespace singer_test {
namespace {

// Through the engine: a voice starts with a 2 ms linear fade. During the first pitch period
// both period buffers hold the same waveform, so sample i is the fade's gain times that
// waveform read i + 1 increments into the period.
TEST(SingerPitch, VoicesFadeInOverTwoMilliseconds) {
    using namespace zelvar::VIMOPluginSDK;
    Singer singer(singleVowelVoicePath());
    ASSERT_EQ(singer.status, 1);
    zelvar::engine::SessionBuffer voice(240);
    voice.reset(48000.0, 200.0, nullptr);
    voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
    std::string error;
    ASSERT_TRUE(singer.instance->startSession(voice, nullptr, error));
    ASSERT_TRUE(singer.instance->render(voice, 240, error)) << error; // one whole period
    // The singer's state in the session, laid out as the module keeps it.
    const auto& state =
        *reinterpret_cast<const acme::Cantovox2Session*>(voice.session()->pluginState);
    const uint32_t increment = state.currentIncrement;
    ASSERT_EQ(increment, static_cast<uint32_t>(200.0 / 48000.0 * 4294967296.0));
    const float* wave = state.currentWave;
    for (int i = 0; i < 240; ++i) {
        const uint32_t phase = increment * static_cast<uint32_t>(i + 1);
        const uint32_t j = phase >> 23;
        const double t = (phase & 0x7FFFFF) / 8388608.0;
        const double ym1 = wave[(j - 1) & 511], y0 = wave[j], y1 = wave[(j + 1) & 511],
                     y2 = wave[(j + 2) & 511];
        const double value = y0 + (y1 - y0) * (3 * t * t - 2 * t * t * t) +
                             0.5 * (y1 - ym1) * (t * t * t - 2 * t * t + t) +
                             0.5 * (y2 - y0) * (t * t * t - t * t);
        const double gain = std::min(1.0, (i + 1) / 96.0); // 0.002 s is 96 samples
        EXPECT_NEAR(voice.output()[i], gain * value, 1e-5 * std::fabs(value) + 1e-9)
            << "sample " << i;
    }
}

} // namespace
} // namespace singer_test
