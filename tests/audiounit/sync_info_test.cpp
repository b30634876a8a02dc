// The transport record: its construction, the checks of valid(), the derived fields and the
// sample counts to the next bar and beat, from hand-computed values.
#include "audiounit/sync_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zelvar::SyncInfo;

// The constructor leaves the derived fields filled in: at 120 bpm two quarters pass each second,
// so 256 / 44100 s is about 0.0116 quarters. Position 0 lies exactly on bar start 0, so the bar is
// 0 samples away and counts as inside the block.
TEST(SyncInfo, NewRecordIsPreparedFor256FramesAt44100) {
    SyncInfo s;
    EXPECT_EQ(s.barLengthQuarters, 4.0);
    EXPECT_EQ(s.blockFrames, 256);
    EXPECT_EQ(s.sampleRate, 44100.0);
    EXPECT_EQ(s.samplesToBar, 0);
    EXPECT_EQ(s.barInBlock, 1);
    EXPECT_EQ(s.loopEndInBlock, 0);
    EXPECT_DOUBLE_EQ(s.blockLengthQuarters, 256.0 * 2.0 / 44100.0);
    EXPECT_EQ(s.tempo, 120.0);
    EXPECT_EQ(s.numerator, 4);
    EXPECT_EQ(s.denominator, 4);
}

struct ValidCase {
    const char* name;
    uint8_t playing;
    double rate, tempo;
    int32_t num, den;
    double bar, ppq;
    uint8_t cycling;
    double loopStart, loopEnd;
    int32_t code;
};

// Each failing row breaks one rule and keeps the fields tested by lower codes intact, so the code
// names that rule alone. In the row with code 0 and loop end -1, position 10.5 is 6.5 quarters
// past bar start 4, more than a 4/4 bar, and the bad loop end goes unreported.
TEST(SyncInfo, ValidCodesInTheirOrder) {
    const ValidCase cases[] = {
        {"stopped with tempo 0", 0, 44100, 0, 4, 4, 0, 0, 0, 0, 0, 0},
        {"rate 0", 1, 0, 120, 4, 4, 0, 1, 0, 0, 0, 1},
        {"tempo 0", 1, 44100, 0, 4, 4, 0, 1, 0, 0, 0, 3},
        {"numerator 0", 1, 44100, 120, 0, 4, 0, 1, 0, 0, 0, 5},
        {"denominator 0", 1, 44100, 120, 4, 0, 0, 1, 0, 0, 0, 6},
        {"bar after position", 1, 44100, 120, 4, 4, 2, 1, 0, 0, 0, 7},
        {"beyond the bar skips the loop", 1, 44100, 120, 4, 4, 4, 10.5, 1, 0, -1, 0},
        {"negative loop end", 1, 44100, 120, 4, 4, 0, 1, 1, 0, -1, 9},
        {"negative loop start", 1, 44100, 120, 4, 4, 0, 1, 1, -1, 4, 10},
    };
    for (const ValidCase& c : cases) {
        SyncInfo s;
        s.playing = c.playing;
        s.tempo = c.tempo;
        s.numerator = c.num;
        s.denominator = c.den;
        s.barStartPos = c.bar;
        s.ppqPos = c.ppq;
        s.cycling = c.cycling;
        s.loopStart = c.loopStart;
        s.loopEnd = c.loopEnd;
        // The rate reaches the record through prepare(), so valid() can judge it only afterwards.
        // Both must agree: prepare() succeeds exactly when the code is 0.
        EXPECT_EQ(s.prepare(256, c.rate, nullptr, true), c.code == 0) << c.name;
        EXPECT_EQ(s.valid(), c.code) << c.name;
    }
}

// Position 1 is three quarters before the next bar, yet with no tempo there is no duration to
// convert, so the sample count and block length must come out as 0.
TEST(SyncInfo, StoppedWithZeroTempoDerivesZeros) {
    SyncInfo s;
    s.tempo = 0;
    s.ppqPos = 1;
    ASSERT_TRUE(s.prepare(512, 48000, nullptr, true));
    EXPECT_EQ(s.samplesToBar, 0);
    EXPECT_EQ(s.blockLengthQuarters, 0.0);
}

// The bar length falls back to 4 instead of dividing by zero, and the text still begins with code
// 6, padded to two characters.
TEST(SyncInfo, DenominatorZeroGivesBarOfFourButIsInvalidWhilePlaying) {
    SyncInfo s;
    s.denominator = 0;
    s.playing = 1;
    std::string text;
    EXPECT_FALSE(s.prepare(256, 44100, &text, false));
    EXPECT_EQ(s.barLengthQuarters, 4.0);
    EXPECT_EQ(text.substr(0, 2), " 6");
}

// valid() also changes the record: it clears cycling when the loop starts past the block. Without
// a prepare() call, the block length is still the constructor's.
TEST(SyncInfo, LoopBeyondTheBlockIsSwitchedOffWithThePreviousBlockLength) {
    SyncInfo s;
    s.playing = 1;
    s.cycling = 1;
    s.ppqPos = 1;
    s.loopStart = 1.02; // the previous block (256 frames) reached 1 + 0.0116 only
    s.loopEnd = 3;
    EXPECT_EQ(s.valid(), 0);
    EXPECT_EQ(s.cycling, 0);
}

TEST(SyncInfo, SamplesToNextBarAndBeat) {
    // 3 quarters at 2 quarters a second and 44.1 kHz: 66,150 samples.
    EXPECT_EQ(zelvar::samplesToNextBar(120, 1, 0, 4, 4, 44100), 66150);
    // A position exactly on the bar start is 0 samples away, not a whole bar.
    EXPECT_EQ(zelvar::samplesToNextBar(120, 4, 4, 4, 4, 44100), 0);
    // Position 9 with bar start 0 in 4/4: 3 quarters to bar 12.
    EXPECT_EQ(zelvar::samplesToNextBar(120, 9, 0, 4, 4, 44100), 66150);
    EXPECT_EQ(zelvar::samplesToNextBar(0, 1, 0, 4, 4, 44100), 0);
    // Converting infinity to an integer is undefined in C++, so a non-finite position has to end
    // in a plain 0.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(zelvar::samplesToNextBar(120, inf, 0, 4, 4, 44100), 0);
    // Half a quarter at 2 quarters a second: 11,025 samples.
    EXPECT_EQ(zelvar::samplesToNextBeat(120, 2.5, 0, 4, 4, 44100), 11025);
}

TEST(SyncInfo, LogLineHasFixedWidthsAndRemembersThePosition) {
    SyncInfo s;
    s.ppqPos = 2.5;
    std::string text;
    EXPECT_TRUE(s.log(0, text));
    EXPECT_EQ(text, " 0 ppq:       2.5 L:   0.01161 D:         2.5 bar:     0 (4/4) bpm:   120 "
                    "play:0 loop:0 diff:0 sr:44100 sl:  256 sp:0 ls:0 le:0");
    EXPECT_EQ(s.lastLoggedPpq, 2.5);
    // The result is true only for code 0 here, and D is the distance from the last logged
    // position: 2.5 - 0 at first, then 2.5 - 2.5.
    EXPECT_FALSE(s.log(7, text));
    EXPECT_NE(text.find(" D:           0 "), std::string::npos);
}

} // namespace
