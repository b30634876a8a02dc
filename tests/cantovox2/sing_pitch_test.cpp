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
