// Where the joins out of a pause begin: at the voice, not at Festival's boundary, and never past
// the join's end.
#include "sound_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zelvar::voicetools {
namespace {

constexpr int kRate = 16000;

// A recording: a noise floor of the given level, then a 200 Hz tone of the given level from
// onset on (seconds, levels as amplitudes).
std::vector<float> recording(double seconds, double floor, double onset, double level) {
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    unsigned seed = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 2 * floor;
        const double t = static_cast<double>(i) / kRate;
        x[i] = static_cast<float>(noise + (t >= onset ? level * std::sin(2 * M_PI * 200 * t) : 0));
    }
    return x;
}

TEST(SoundStart, FindsTheVoiceAfterAPause) {
    struct Case {
        const char* what;
        double floor, onset, level, pauseEnd, to, expected;
    };
    const Case cases[] = {
        // Festival's boundary at 0.25 s, the voice at 0.32 s: the voice's window is taken.
        {"voice after the boundary", 0.004, 0.32, 0.3, 0.25, 0.45, 0.32},
        // The voice at the boundary.
        {"voice at the boundary", 0.004, 0.25, 0.3, 0.25, 0.45, 0.25},
        // A quiet voice 20 dB over the floor still counts.
        {"quiet voice", 0.004, 0.30, 0.04, 0.25, 0.45, 0.30},
        // Nothing rises out of the floor before the join ends: the voice begins after it.
        {"no voice in the join", 0.004, 0.60, 0.3, 0.25, 0.45, 0.45},
    };
    for (const Case& c : cases) {
        const std::vector<float> x = recording(0.7, c.floor, c.onset, c.level);
        EXPECT_NEAR(soundStart(x, kRate, 0.1, c.pauseEnd, c.to), c.expected, 0.0051) << c.what;
    }
}

TEST(SoundStart, ShortOrEmptyStretchesGiveTheirStart) {
    const std::vector<float> x = recording(0.2, 0.004, 0.05, 0.3);
    EXPECT_EQ(soundStart(x, kRate, 0.1, 0.1, 0.102), 0.1); // shorter than one window
    EXPECT_EQ(soundStart(x, kRate, 0.3, 0.35, 0.4), 0.3);  // past the recording's end
    EXPECT_EQ(soundStart({}, kRate, 0.0, 0.1, 0.2), 0.0);
}

// Two vowels said one after the other: a tone of amplitude 0.5 (-9 dB), with or without the
// voice stopped for 20 ms between them (a glottal stop, here down to digital silence).
TEST(JoinLevels, SeeTheVoiceStopBetweenTwoVowels) {
    struct Case {
        const char* what;
        double gap;         // seconds without voice from 0.3 s on
        double least, most; // the quietest window's level lies between these
    };
    const Case cases[] = {
        {"voice held", 0.0, -12.0, -8.9},
        {"glottal stop", 0.02, -200.0, -190.0},
    };
    for (const Case& c : cases) {
        std::vector<float> x = recording(0.6, 0.004, 0.0, 0.5);
        for (size_t i = static_cast<size_t>(0.3 * kRate); i < (0.3 + c.gap) * kRate; ++i)
            x[i] = 0.0f;
        const double quietest = quietestLevel(x, kRate, 0.1, 0.5);
        EXPECT_GE(quietest, c.least) << c.what;
        EXPECT_LE(quietest, c.most) << c.what;
        EXPECT_NEAR(spanLevel(x, kRate, 0.4, 0.5), -9.03, 0.2) << c.what;
    }
}

TEST(JoinLevels, SpansOutsideTheRecordingAreSilent) {
    const std::vector<float> x = recording(0.2, 0.004, 0.0, 0.5);
    EXPECT_EQ(spanLevel(x, kRate, 0.3, 0.4), -200.0);
    EXPECT_EQ(quietestLevel({}, kRate, 0.0, 0.1), -200.0);
    // Shorter than one window: the span's own level.
    EXPECT_NEAR(quietestLevel(x, kRate, 0.1, 0.102), spanLevel(x, kRate, 0.1, 0.102), 1e-9);
}

} // namespace
} // namespace zelvar::voicetools
