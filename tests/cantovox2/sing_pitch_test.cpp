// The sung pitch follows the notes.
#include <gtest/gtest.h>

#include "pitch_measure.h"
#include "singer_host.h"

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
