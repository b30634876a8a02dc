// The native frame source: phoneme choice, substitution, transitions and smoothing.
#include <gtest/gtest.h>

#include "phonetics/phoneme.h"
#include "talker/mac/macintalk_frame_gen.h"
#include "talker/mac/render_loop.h"

#include <algorithm>
#include <string>

namespace {

using acme::ContextKey;
using acme::MacintalkFormantFrame;
using acme::MacintalkFrameGen;
using acme::MacintalkWeirdSmoother;
using zelvar::makePhonemeCode;

// Lets the tests name sounds by their text symbols; the result serves both as the id in a context
// key and as the direct argument of choosePhoneme and classHolds.
int32_t C(const std::string& s) {
    return s.empty() ? 0 : makePhonemeCode(s);
}

// Key entries in reading order: before previous, previous, current, next, after next.
ContextKey key(const char* pp, const char* p, const char* c, const char* n, const char* nn) {
    // The empty braces initialise the other fields of the entries, since only the ids are set
    // below.
    ContextKey k{};
    k.keys[ContextKey::kBeforePrevious].id = C(pp);
    k.keys[ContextKey::kPrevious].id = C(p);
    k.keys[ContextKey::kCurrent].id = C(c);
    k.keys[ContextKey::kNext].id = C(n);
    k.keys[ContextKey::kAfterNext].id = C(nn);
    return k;
}

// The division by the length comes before the multiplication by t, so its remainder is lost at
// every step: from 10 to 20 over 3, the formula at t = 3 would give 3 * 106 + 320 = 638, and 638
// >> 5 is 19, not 20. A length of 0 has to be answered before that division.
TEST(MacintalkFrameGen, InterpolatorMovesInThirtySecondsAndClampsAtTheEnds) {
    struct Case {
        int a, b, length, t, expected;
    } cases[] = {
        {10, 30, 4, 2, 20}, // midway
        {10, 30, 0, 2, 30}, // no length: the end value
        {10, 30, 4, 0, 10}, // start
        {10, 30, 4, 4, 30}, // end
        {10, 30, 4, 9, 30}, // past the end
        {30, 10, 4, 1, 25}, // ((-640 / 4) * 1 + 960) >> 5
        {10, 20, 3, 1, 13}, // (320 / 3 = 106) + 320 = 426, >> 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacintalkFrameGen::interpolator(c.a, c.b, c.length, c.t), c.expected)
            << c.a << " " << c.b << " " << c.length << " " << c.t;
}

TEST(MacintalkFrameGen, AmplitudeCurveRisesFromSilenceToFull) {
    EXPECT_EQ(MacintalkFrameGen::exponentAmp(0), 0);
    EXPECT_EQ(MacintalkFrameGen::exponentAmp(16), 6);
    EXPECT_EQ(MacintalkFrameGen::exponentAmp(31), 31);
    // The first sixteen steps raise the output by only 6, so some neighbouring entries must be
    // equal. The check therefore asks for a curve that does not fall, not for one that rises at
    // each step.
    for (int i = 1; i < 32; ++i)
        EXPECT_GE(MacintalkFrameGen::exponentAmp(i), MacintalkFrameGen::exponentAmp(i - 1));
}

TEST(MacintalkWeirdSmoother, FillsItsHistoryFromTheFirstValueAndTreatsZeroAsMissing) {
    MacintalkWeirdSmoother f2;
    // A zero ahead of the first real value returns 0 and leaves the smoother fresh, so it does not
    // become the history.
    EXPECT_EQ(f2.interpolateF2NoLag(0), 0u);
    EXPECT_TRUE(f2.isFresh());
    // The weights add up to 8 and the shift by 3 divides by 8, so a steady input passes through
    // unchanged.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f2.interpolateF2NoLag(8), 8u);
    EXPECT_FALSE(f2.isFresh());
    // The history keeps smoothed results, not inputs: the next call works with this 10, not with
    // 16.
    EXPECT_EQ(f2.interpolateF2NoLag(16), 10u); // (6 * 8 + 2 * 16) >> 3
    EXPECT_EQ(f2.interpolateF2NoLag(0), 8u);   // 10 stands in: (10 + 5 * 8 + 2 * 10) >> 3

    MacintalkWeirdSmoother f3;
    EXPECT_EQ(f3.interpolateF3NoLag(8), 8u);
    // Here the new value carries 6 of 16 parts, against 2 of 8 for the second formant, so the same
    // jump from 8 to 16 is followed faster: 11 instead of 10.
    EXPECT_EQ(f3.interpolateF3NoLag(16), 11u); // (8 + 8 + 2 * (4 * 8 + 3 * 16)) >> 4
}

// The choice can depend on sounds two places away. "@" between "t" and "n" is 43 when "i" stands
// before the "t" but 17 when "s" does, and "I" before "r\" is 9 or 10 depending on what follows
// the "r\".
TEST(MacintalkFrameGen, ChoosesPhonemeNumbersFromContext) {
    struct Case {
        const char *pp, *p, *c, *n, *nn;
        int expected;
    } cases[] = {
        {"#", "#", "t", "S", "#", 56},                                   // t before S
        {"#", "t", "S", "#", "#", 57},                                   // S after t
        {"#", "#", "S", "i", "#", 49},   {"#", "#", "Q!", "#", "#", 47}, // no base phoneme
        {"#", "A", "I", "#", "#", 28},   {"#", "#", "I", "r\\", "t", 9},
        {"#", "#", "I", "r\\", "i", 10}, {"i", "t", "@", "n", "#", 43},
        {"s", "t", "@", "n", "#", 17},   {"#", "i", "t", "@", "n", 47},
        {"#", "i", "t", "@", "#", 46},   {"#", "n", "t", "@", "#", 84},
        {"#", "#", "d", "r\\", "#", 59}, {"#", "i", "d", "@", "#", 46},
        {"#", "s", "d", "@", "#", 69},   {"#", "#", "l", "i", "#", 39},
        {"#", "#", "l", "#", "#", 24},   {"#", "s", "u", "#", "#", 20},
        {"#", "#", "u", "#", "#", 35},   {"#", "#", "z", "D", "#", 48},
        {"#", "#", "o", "U", "#", 33},   {"#", "#", "@`", "#", "#", 19},
        {"#", "#", "r\\", "#", "#", 23},
    };
    // The current code is the first argument, ahead of the two earlier and the two later ones,
    // unlike the reading order of the table. The neighbours pass through the ID conversion and
    // back, while the current code goes in directly.
    for (const Case& c : cases)
        EXPECT_EQ(MacintalkFrameGen::choosePhoneme(C(c.c),
                                                   zelvar::ID2xsampa(zelvar::xsampa2ID(C(c.pp))),
                                                   zelvar::ID2xsampa(zelvar::xsampa2ID(C(c.p))),
                                                   zelvar::ID2xsampa(zelvar::xsampa2ID(C(c.n))),
                                                   zelvar::ID2xsampa(zelvar::xsampa2ID(C(c.nn)))),
                  c.expected)
            << c.pp << " " << c.p << " [" << c.c << "] " << c.n << " " << c.nn;
}

// Classes are asked about phoneme codes, not about the numbers that choosePhoneme returns.
TEST(MacintalkFrameGen, ConditionClassesFollowTheirPhonemeSets) {
    struct Case {
        int cls;
        const char* code;
        bool holds;
    } cases[] = {
        {2, "a", true},  {2, "s", false}, {4, "@`", true}, {4, "i", false},  {5, "r\\", true},
        {6, "w", true},  {8, "N", true},  {8, "s", false}, {13, "h", true},  {18, "D", true},
        {19, "#", true}, {23, "v", true}, {24, "Z", true}, {31, "#", false}, {0, "#", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacintalkFrameGen::classHolds(c.cls, C(c.code)), c.holds)
            << c.cls << " " << c.code;
}

// One generator takes all the starts in turn, so each start must replace the newest group
// completely: the count has to return to 0 for "p" after "s", although the "p" before it had
// appended 82.
TEST(MacintalkFrameGen, SubstitutionRulesReplaceAndAppend) {
    MacintalkFrameGen gen;
    gen.init();
    // The first rule always appends 36 after 35 ("u").
    gen.startPhonemeInternal(key("#", "#", "u", "#", "#"));
    EXPECT_EQ(gen.newestGroup().phoneme, 35);
    // A fatal check, because extra[0] means something only when the count covers it.
    ASSERT_EQ(gen.newestGroup().count, 1);
    EXPECT_EQ(gen.newestGroup().extra[0], 36);
    // A released "p", and the unreleased one after "s".
    gen.startPhonemeInternal(key("#", "#", "p", "i", "#"));
    EXPECT_EQ(gen.newestGroup().phoneme, 81);
    ASSERT_EQ(gen.newestGroup().count, 1);
    EXPECT_EQ(gen.newestGroup().extra[0], 82);
    gen.startPhonemeInternal(key("#", "s", "p", "i", "#"));
    EXPECT_EQ(gen.newestGroup().phoneme, 80);
    EXPECT_EQ(gen.newestGroup().count, 0);
    // The class test on the phoneme after: "t" before a pause keeps no burst.
    gen.startPhonemeInternal(key("#", "i", "t", "#", "#"));
    EXPECT_EQ(gen.newestGroup().count, 0);
    gen.startPhonemeInternal(key("#", "#", "t", "i", "#"));
    EXPECT_EQ(gen.newestGroup().count, 1);
}

TEST(MacintalkFrameGen, AppendedPhonemesMakeShortSegmentsBeforeTheNextPhoneme) {
    MacintalkFrameGen gen;
    gen.init();
    // Both phonemes are started by hand through startPhonemeInternal, so the queue holds 35, its
    // appended 36 and then 9, and the two segments are 35 to 36 and 36 to 9.
    gen.startPhonemeInternal(key("#", "#", "u", "#", "#"));
    gen.startPhonemeInternal(key("#", "u", "i", "#", "#"));
    // From "u" to its appended offglide, which lasts one frame.
    EXPECT_EQ(gen.fromPhonemeNumber(), 35);
    EXPECT_EQ(gen.toPhonemeNumber(), 36);
    EXPECT_EQ(gen.currentSegmentLength(), 1);
    MacintalkFormantFrame frame{};
    gen.generate(frame);
    gen.generate(frame);
    EXPECT_EQ(gen.fromPhonemeNumber(), 36);
    EXPECT_EQ(gen.toPhonemeNumber(), 9);
    EXPECT_EQ(gen.currentSegmentLength(), 0);
    // Two frames have been made but the tick is 1, because the count starts again with each
    // segment: the first frame used up the one-frame segment and the second belongs to the next.
    EXPECT_EQ(gen.currentTick(), 1);
}

TEST(MacintalkFrameGen, StartingAPhonemeAfterAnotherFirstStartsThePreviousOne) {
    MacintalkFrameGen gen;
    gen.init();
    // Nothing has been started yet, so the "i" that the key names as previous is started first;
    // without it there would be no vowel to move from.
    gen.startPhoneme(key("#", "i", "{", "#", "#"));
    EXPECT_EQ(gen.fromPhonemeNumber(), 9);
    EXPECT_EQ(gen.toPhonemeNumber(), 12);
    // The previous phoneme is the last one started: no second start.
    gen.startPhoneme(key("i", "{", "E", "#", "#"));
    EXPECT_EQ(gen.fromPhonemeNumber(), 12);
    EXPECT_EQ(gen.toPhonemeNumber(), 11);
}

TEST(MacintalkFrameGen, FramesMoveFromOneVowelToTheNext) {
    MacintalkFrameGen gen;
    gen.init();
    gen.startPhoneme(key("#", "i", "{", "#", "#"));
    MacintalkFormantFrame frame{};
    gen.generate(frame);
    // The first frame holds the first vowel's row: 25, 203, 138 and amplitudes 25, 9, 7.
    EXPECT_EQ(frame.b[0], 25);
    // The smoothed formants match the row exactly here because a fresh smoother fills its history
    // with the first value and returns it unchanged.
    EXPECT_EQ(frame.b[1], 203);
    EXPECT_EQ(frame.b[2], 138);
    EXPECT_EQ(frame.b[3], MacintalkFrameGen::exponentAmp(25));
    EXPECT_EQ(frame.b[4], MacintalkFrameGen::exponentAmp(9));
    EXPECT_EQ(frame.b[7], 128); // level pitch
    // Latches, since the late part of the transition need only show in some of the frames, not in
    // the last one.
    bool late = false;
    for (int i = 0; i < 60; ++i) {
        gen.generate(frame);
        late = late || gen.isInLateTransition();
    }
    EXPECT_TRUE(late);
    // Long after, the second vowel's row: 61, 149, 109 (the smoothed ones converge).
    EXPECT_EQ(frame.b[0], 61);
    EXPECT_EQ(frame.b[3], MacintalkFrameGen::exponentAmp(26));
    // A tolerance of 1, because the smoothers round down and can stall beside their target: with
    // 148 held and 149 coming in, the second formant's formula gives (6 * 148 + 2 * 149) >> 3 =
    // 148 again.
    EXPECT_NEAR(frame.b[1], 149, 1);
    EXPECT_NEAR(frame.b[2], 109, 1);
    EXPECT_EQ(frame.b[7], 128);
}

TEST(MacintalkFrameGen, VowelsFadeIntoAClosureAndUnknownSoundsRaiseThePitch) {
    MacintalkFrameGen gen;
    gen.init();
    gen.startPhoneme(key("#", "A", "b", "#", "#"));
    ASSERT_EQ(gen.fromPhonemeNumber(), 13);
    ASSERT_EQ(gen.toPhonemeNumber(), 66);
    MacintalkFormantFrame frame{};
    int zeroAt = -1;
    int lowerPitch = 0;
    for (int i = 0; i < 20 && zeroAt < 0; ++i) {
        gen.generate(frame);
        if (frame.b[3] == 0 && frame.b[4] == 0 && frame.b[5] == 0)
            zeroAt = i;
        lowerPitch += frame.b[7] < 128;
    }
    // Fails both when the first frame is already silent (0) and when no silent frame came within
    // 20 (-1).
    EXPECT_GE(zeroAt, 1);
    EXPECT_EQ(lowerPitch, 0); // the vowel half keeps a level pitch

    MacintalkFrameGen odd;
    odd.init();
    odd.startPhoneme(key("#", "i", "Q!", "#", "#"));
    ASSERT_EQ(odd.toPhonemeNumber(), 47);
    int highest = 0;
    for (int i = 0; i < 30; ++i) {
        odd.generate(frame);
        // The type is spelled out because the frame byte and the int would not deduce to one type.
        highest = std::max<int>(highest, frame.b[7]);
    }
    EXPECT_GT(highest, 140);
}

} // namespace

namespace {

// The scale is a fixed-point number with 32 fraction bits. At the level pitch byte of 128 its
// upper half is the period in ticks: 64ull << 32 gives 64, and the counter then holds 63. The
// largest case would be 1 << 28 ticks, so it is capped to a value that fits a signed 16-bit count.
TEST(MacintalkRenderLoopGenerator, TakesFramesFromTheGeneratorAndScalesThePeriod) {
    struct Case {
        uint64_t scale;
        int period;
    } cases[] = {
        {128ull << 32, 127},     // the starting scale: the pitch byte in ticks, less one
        {64ull << 32, 63},       // half the scale, half the period
        {(64ull << 32) + 1, 63}, // rounded to the nearest tick
        {0, 1},                  // at least one tick
        {1ull << 60, 32765},     // at most 32766, less one
    };
    for (const Case& c : cases) {
        acme::MacintalkRenderLoop loop;
        loop.generatorMode = true;
        loop.generatorPitchScale = c.scale;
        loop.frameGen.init();
        loop.frameGen.startPhoneme(key("#", "i", "{", "#", "#"));
        // There is no line of frames to point at. The period is already set when init() returns,
        // so the mode, the scale and the first phonemes have to be in place before it.
        loop.setInitialState(nullptr, 0, 352, 0);
        loop.init();
        EXPECT_EQ(loop.periodTicksLeft(), c.period) << c.scale;
        EXPECT_FALSE(loop.hasEnded());
    }

    // With no line at all the voice speaks the generated vowels.
    acme::MacintalkRenderLoop loop;
    loop.generatorMode = true;
    loop.frameGen.init();
    loop.frameGen.startPhoneme(key("#", "i", "{", "#", "#"));
    loop.setInitialState(nullptr, 0, 352, 0);
    loop.init();
    // The limits start reversed so that the samples pull them apart; a silent voice would stay at
    // one level and leave no spread.
    int lo = 255, hi = 0;
    for (int i = 0; i < 4000; ++i) {
        const int s = loop.renderLoop();
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_GT(hi - lo, 20);
    EXPECT_GT(loop.frameGen.currentTick(), 10);
}

} // namespace

namespace {

// Two generators run in step on keys that differ only in the sound after the vowel, so any
// difference between their frames comes from the nasal.
TEST(MacintalkFrameGen, AVowelBeforeANasalRaisesItsFirstFormantLate) {
    MacintalkFrameGen plain, nasal;
    plain.init();
    nasal.init();
    plain.startPhoneme(key("#", "i", "{", "d", "#"));
    nasal.startPhoneme(key("#", "i", "{", "n", "#"));
    for (int tick = 0; tick < 30; ++tick) {
        MacintalkFormantFrame a{}, b{};
        plain.generate(a);
        nasal.generate(b);
        // Ticks 0 to 7 are equal, 8 to 25 add 4 and from 26 on the raise is 6.
        const int raise = tick > 25 ? 6 : tick > 7 ? 4 : 0;
        EXPECT_EQ(b.b[0], a.b[0] + raise) << tick;
        // The cut is a whole-number share of the amplitude already in the frame, so small values
        // may lose nothing: 15 / 16 is 0, while 15 / 8 is 1.
        const int cut = tick > 25 ? a.b[3] / 8 : tick > 7 ? a.b[3] / 16 : 0;
        EXPECT_EQ(b.b[3], a.b[3] - cut) << tick;
        EXPECT_EQ(b.b[1], a.b[1]) << tick;
    }
}

} // namespace
