// Notes and controllers stepping through the syllables, and the outgoing performance stream.
#include <gtest/gtest.h>

#include "sdk/plugin_struct.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

using zelvar::VIMOPluginSDK::HDMIDIEvents;

// Line 0: three syllables, line 1: two, line 2 empty, line 3: one.
constexpr const char* kLyrics = "[a b c]\n[d e]\n\n[f]";

HDMIDIEvent withFlag(HDMIDIEvent e, uint8_t flag) {
    e.flags[3] = flag;
    return e;
}

struct Step {
    std::vector<HDMIDIEvent> events;
    float position;  // last lyric position (1203) of the block
    int noteOns = 0; // note 60 on events emitted in the block
    bool playing = false;
    float noteOnValue = 1.0f; // the value they carry
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

TEST(NoteScripts, PositionsAndNote60) {
    const float toLine1 = 1.0f / 127.0f;
    const Script scripts[] = {
        {"overlap without legato",
         {{{noteOn(60)}, 0, 1}, {{noteOn(62)}, 1}, {{noteOff(62)}, 2}, {{noteOff(60)}, 2.5f}}},
        {"legato glides within the syllable",
         {{{cc(24, 1.0f), noteOn(60)}, 0, 1},
          {{noteOn(62)}, 0},
          {{noteOff(62)}, 0},
          {{noteOff(60)}, 0.5f}}},
        {"low note jumps past an empty line", {{{noteOn(2)}, 0}, {{noteOn(60)}, 768, 1}}},
        {"jump at the note's offset takes effect at once",
         {{{noteOn(60, 1.0f, 0), cc(2, toLine1, 0)}, 256, 1}}},
        {"jump after the note waits for the next one",
         {{{noteOn(60, 1.0f, 0), cc(2, toLine1, 64)}, 0, 1},
          {{noteOff(60), noteOn(60, 1.0f, 8)}, 256}}},
        {"program change selects the line", {{{program(3)}, 0}, {{noteOn(60)}, 768, 1}}},
        {"syllable jump", {{{cc(3, 2.0f / 127.0f)}, 0}, {{noteOn(60)}, 2, 1}}},
        {"wrap from the last line to line 0",
         {{{noteOn(60), noteOff(60, 100)}, 0.5f, 1},
          {{noteOn(60), noteOff(60, 100)}, 1.5f},
          {{noteOn(60), noteOff(60, 100)}, 2.5f},
          {{noteOn(60), noteOff(60, 100)}, 256.5f},
          {{noteOn(60), noteOff(60, 100)}, 257.5f},
          {{noteOn(60), noteOff(60, 100)}, 768.5f},
          {{noteOn(60), noteOff(60, 100)}, 0.5f}}},
        {"repeat line",
         {{{cc(79, 1.0f), noteOn(60), noteOff(60, 100)}, 0.5f, 1},
          {{noteOn(60), noteOff(60, 100)}, 1.5f},
          {{noteOn(60), noteOff(60, 100)}, 2.5f},
          {{noteOn(60), noteOff(60, 100)}, 0.5f}}},
        {"note-on with velocity 0 releases", {{{noteOn(60)}, 0, 1}, {{noteOn(60, 0.0f)}, 0.5f}}},
        // Transport start lets the held syllable fade out; the key that is uncovered afterwards
        // starts a new note 60 with the value 127.
        {"uncovered key after the fade",
         {{{noteOn(60)}, 0, 1},
          {{noteOn(62)}, 1},
          {{}, 0, 0, true},
          {{noteOff(62)}, 0, 1, true, 127.0f}}},
        // Controller 2 with bit 1 of flag byte 15 does not jump to the line already playing.
        {"line jump to the current line skipped by its flag",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1},
          {{withFlag(cc(2, 0.0f), 2), noteOn(60, 1.0f, 8)}, 1}}},
        {"line jump to the current line without the flag",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1}, {{cc(2, 0.0f), noteOn(60, 1.0f, 8)}, 0}}},
        // Controller 3 with flag byte 0 does not jump to the syllable already playing.
        {"syllable jump to the current syllable skipped",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1}, {{cc(3, 0.0f), noteOn(60, 1.0f, 8)}, 1}}},
        // A line change still pending makes the same syllable number a jump of its own.
        {"syllable jump after a pending line jump",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1},
          {{noteOn(60), noteOff(60, 10)}, 1.5f},
          {{cc(2, toLine1), cc(3, 1.0f / 127.0f), noteOn(60, 1.0f, 8)}, 257}}},
        // Key numbers outside 0 to 127: below the lowest key a line jump (a line below 0 is
        // line 0 once the next syllable starts), above 127 nothing.
        {"negative note number jumps to line 0",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1}, {{noteOn(-3)}, 0.5f}, {{noteOn(60)}, 0}}},
        {"note number above 127 plays nothing",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1},
          {{noteOn(200)}, 0.5f},
          {{noteOff(200), noteOn(60, 1.0f, 8)}, 1}}},
        {"syllable jump with a flag",
         {{{noteOn(60), noteOff(60, 10)}, 0.5f, 1},
          {{withFlag(cc(3, 0.0f), 1), noteOn(60, 1.0f, 8)}, 0}}},
        // Idle mode: keys pass through, positions sit a quarter into the syllable's first half.
        {"idle mode",
         {{{cc(23, 1.0f)}, 0.25f},
          {{noteOn(61)}, 0.25f},
          {{noteOff(61)}, 0.25f},
          {{noteOn(61), noteOff(61, 100)}, 1.25f},
          {{cc(23, 0.0f)}, 1.5f}}},
        {"all notes off",
         {{{noteOn(60), noteOn(62)}, 1, 1}, {{cc(120, 0.0f)}, 1.5f}, {{noteOn(64)}, 2, 1}}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        SequencerHost h;
        h.open();
        h.edit(kLyric, kLyrics);
        h.run();
        for (size_t i = 0; i < s.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = s.steps[i];
            const HDMIDIEvents& out = h.run(step.events, 256, step.playing);
            EXPECT_EQ(h.last(1203), step.position);
            EXPECT_EQ(h.count(144, 60), step.noteOns);
            for (uint64_t k = 0; k < out.size(); ++k) {
                if (out.events[k].status == 144) {
                    EXPECT_EQ(out.events[k].value, step.noteOnValue);
                }
            }
        }
    }
}

TEST(NoteScripts, WhatIsPassedOn) {
    struct Case {
        HDMIDIEvent event;
        bool passedOn;
    };
    const Case cases[] = {
        {cc(64, 1.0f), false},     {cc(1250, 0.49f), true}, {cc(1250, 0.5f), false},
        {program(5), true},        {cc(7, 0.3f), true},     {cc(1, 0.3f), true},
        {noteOn(61, 0.8f), false}, {noteOff(61), false},    {noteOn(10), false},
        {cc(123, 0.0f), false},    {cc(120, 0.0f), true},   {{224, 0, 0.7f, 0}, true},
        {cc(2, 0.5f), true},       {noteOn(200), false},    {noteOff(200), false},
        {noteOn(-3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.event.status << "/" << c.event.number);
        SequencerHost h;
        h.open();
        h.edit(kLyric, kLyrics);
        h.run();
        const HDMIDIEvents& out = h.run({c.event});
        int copies = 0;
        for (uint64_t k = 0; k < out.size(); ++k) {
            const HDMIDIEvent& e = out.events[k];
            if (e.status == c.event.status && e.number == c.event.number &&
                e.value == c.event.value) {
                ++copies;
            }
        }
        EXPECT_EQ(copies, c.passedOn ? 1 : 0);
    }
}

// In idle mode the keys go on to the singer as they came, each once, and no note 60 is made.
TEST(NoteScripts, IdleModePassesKeysOn) {
    struct Case {
        HDMIDIEvent event;
        int copies;
    };
    const Case cases[] = {
        {noteOn(61, 0.8f), 1}, {noteOff(61), 1},    {noteOn(61, 0.0f), 1},
        {cc(120, 0.0f), 1},    {cc(123, 0.0f), 1},  {noteOn(10), 0}, // a line jump
        {cc(64, 1.0f), 0},     {cc(1250, 0.7f), 0},                  // the sequencer's own 64 is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.event.status << "/" << c.event.number);
        SequencerHost h;
        h.open();
        h.edit(kLyric, kLyrics);
        h.run({cc(23, 1.0f)});
        h.run({noteOn(62)});
        ASSERT_EQ(h.count(144, 62), 1);
        const HDMIDIEvents& out = h.run({c.event});
        int copies = 0;
        for (uint64_t k = 0; k < out.size(); ++k) {
            const HDMIDIEvent& e = out.events[k];
            copies += e.status == c.event.status && e.number == c.event.number &&
                      e.value == c.event.value;
        }
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(h.count(144, 60), 0);
        EXPECT_EQ(h.count(128, 60), 0);
    }
}

TEST(NoteScripts, ControllerTwoPicksLineByNearestValue) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, kLyrics);
    h.run({cc(2, 0.5f)});
    EXPECT_EQ(h.block(kLyric).currentLine, 64); // nearest(63.5)
    h.run({cc(2, 1.0f)});
    EXPECT_EQ(h.block(kPhonetic).currentLine, 127);
}

TEST(PerformanceStream, SlicesOfEighteenControllersInFixedOrder) {
    const std::vector<int> order = {64,   1203, 1200, 1201, 1209, 1212, 1213, 1214, 1215,
                                    1216, 1217, 1211, 1204, 1205, 1206, 1207, 1208, 1210};
    struct Case {
        const char* name;
        std::vector<HDMIDIEvent> setup;
        float position;
        float releaseTime;
    };
    const Case cases[] = {
        {"playing", {}, 0.0f, 0.0f},
        {"idle", {cc(23, 1.0f)}, 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerHost h;
        h.open();
        h.edit(kLyric, kLyrics);
        h.run(c.setup);
        const HDMIDIEvents& out = h.run();
        ASSERT_EQ(out.size(), 36u);
        for (size_t i = 0; i < 36; ++i) {
            EXPECT_EQ(out.events[i].status, 176);
            EXPECT_EQ(out.events[i].number, order[i % 18]) << i;
            EXPECT_EQ(out.events[i].offset, i < 18 ? 0 : 128) << i;
        }
        EXPECT_EQ(h.last(1203), c.position);
        EXPECT_EQ(h.last(1208), c.releaseTime);
    }
}

// Frames from the release to the note-off's frame (inclusive), or -1 when none came.
int framesToNoteOff(SequencerHost& h, std::vector<HDMIDIEvent> release, int maxBlocks) {
    for (int b = 0; b < maxBlocks; ++b) {
        const HDMIDIEvents& out = h.run(b == 0 ? release : std::vector<HDMIDIEvent>{});
        for (uint64_t k = 0; k < out.size(); ++k) {
            if (out.events[k].status == 128 && out.events[k].number == 60) {
                EXPECT_EQ(out.events[k].value, 0.5f);
                EXPECT_EQ(out.events[k].offset % 128, 127);
                return b * 256 + out.events[k].offset + 1;
            }
        }
    }
    return -1;
}

TEST(PerformanceStream, NoteOffAfterTheRelease) {
    struct Case {
        const char* name;
        std::vector<HDMIDIEvent> before;
        std::vector<HDMIDIEvent> release;
        int minFrames, maxFrames; // -1: none within four seconds
    };
    const Case cases[] = {
        {"default rate: one second", {}, {noteOff(60)}, 44100, 44100 + 128},
        {"fastest rate", {cc(25, 0.0f)}, {noteOff(60)}, 256, 256}, // 256 per second
        {"hold keeps the syllable", {cc(64, 1.0f)}, {noteOff(60)}, -1, -1},
        {"idle mode enabled ends at once", {}, {cc(23, 1.0f), noteOff(60)}, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerHost h;
        h.open();
        h.edit(kLyric, kLyrics);
        h.run(c.before);
        h.run({noteOn(60)});
        const int frames = framesToNoteOff(h, c.release, 4 * 44100 / 256);
        if (c.minFrames < 0) {
            EXPECT_EQ(frames, -1);
        } else {
            EXPECT_GE(frames, c.minFrames);
            EXPECT_LE(frames, c.maxFrames);
        }
    }
}

TEST(PerformanceStream, HoldReleasedLetsTheFadeFinish) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, kLyrics);
    h.run({cc(64, 1.0f), noteOn(60)});
    EXPECT_EQ(framesToNoteOff(h, {noteOff(60)}, 400), -1);
    const int frames = framesToNoteOff(h, {cc(64, 0.0f)}, 400);
    EXPECT_GE(frames, 44100);
    EXPECT_LE(frames, 44100 + 128);
}

TEST(PerformanceStream, SampleRateZeroCountsWholeSeconds) {
    SequencerHost h;
    ASSERT_EQ(h.init(tinyDictionary().c_str()), 1);
    h.link();
    // The engine stand-in refuses a rate of 0, so hand it over the way a careless engine would.
    zelvar::VIMOPluginSDK::DSPInfo zero = zelvar::VIMOPluginSDK::DSPInfo::make(44100, 256);
    zero.sampleRate = 0;
    h.instance().dispatch(zelvar::VIMOPluginSDK::kOpSetDSPInfo, &zero, nullptr);
    h.edit(kLyric, kLyrics);
    h.run({noteOn(60)});
    EXPECT_EQ(framesToNoteOff(h, {noteOff(60)}, 1), 128);
    EXPECT_TRUE(allFinite(h.instance().output()));
}

TEST(PerformanceStream, KeyMappedModeNamesBasePhonemes) {
    struct Case {
        int key;
        float position;
    };
    const Case cases[] = {{37, -32768.0f}, {72, -23808.0f}, {24, -36096.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SequencerHost h;
        h.open("|1");
        h.run({noteOn(c.key)});
        EXPECT_EQ(h.last(1203), c.position);
        EXPECT_EQ(h.last(1201), 0.0f);
    }
}

TEST(PerformanceStream, DelayedControlsRamp) {
    struct Case {
        float cc82;
        int block; // 256-frame blocks after the note
        float ramp;
    };
    const Case cases[] = {
        {0.0f, 0, 1.0f},   {0.2f, 0, 0.0f}, // delay of one second
        {0.2f, 100, 0.0f},                  // 0.58 s
        {0.2f, 258, 0.5f},                  // 1.5 s: halfway between delay and twice the delay
        {0.2f, 400, 1.0f},                  // after two seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cc82 << " block " << c.block);
        SequencerHost h;
        h.open();
        h.edit(kLyric, kLyrics);
        h.run({cc(82, c.cc82), cc(81, 1.0f), cc(80, 0.0f), cc(1, 1.0f)});
        h.run({noteOn(60)});
        for (int b = 0; b < c.block; ++b)
            h.run();
        EXPECT_NEAR(h.last(1211), c.ramp, 0.01f);
        // d = ramp x ((modulation - 1) x wheel weight + 1); 1204 = base + d x depth.
        EXPECT_NEAR(h.last(1204), 10.0f * h.last(1211), 1e-4f);
    }
}

TEST(PerformanceStream, LevelAndPitchFollowTheNotes) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, kLyrics);
    // Expression 0.5 makes the level swell factor 1; velocity 0.5 gives a level of 0.25.
    h.run({cc(11, 0.5f), noteOn(72, 0.5f)});
    EXPECT_EQ(h.last(1201), 12.0f); // the first note starts at its own pitch
    for (int b = 0; b < 20; ++b)
        h.run();
    EXPECT_NEAR(h.last(1200), 0.25f, 1e-3f);
    // A new key glides the pitch toward it.
    h.run({noteOn(60, 1.0f)});
    float previous = h.last(1201);
    EXPECT_LT(previous, 12.0f);
    for (int b = 0; b < 40; ++b) {
        h.run();
        EXPECT_LE(h.last(1201), previous);
        previous = h.last(1201);
    }
    EXPECT_NEAR(previous, 0.0f, 1e-3f);
    // Released: the level falls to 0 with the envelope.
    h.run({noteOff(72), noteOff(60)});
    for (int b = 0; b < 400; ++b)
        h.run();
    EXPECT_NEAR(h.last(1200), 0.0f, 1e-4f);
}

TEST(PerformanceStream, NoNoteYetIsSilentNotUndefined) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, kLyrics);
    // Timbre split and velocity have no controller yet: full swell, full timbre depth.
    const HDMIDIEvents& out = h.run({cc(11, 1.0f), cc(88, 1.0f), cc(104, 0.0f)});
    EXPECT_TRUE(allFinite(out));
    EXPECT_EQ(h.last(1200), 0.0f);
    EXPECT_EQ(h.last(1212), 0.0f);
    EXPECT_EQ(h.last(1217), 0.0f);
}

TEST(PerformanceStream, HighlightChangesOnlyWithTheSyllable) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello world");
    h.run();
    const int lyric0 = h.block(kLyric).highlightCounter();
    const int phonetic0 = h.block(kPhonetic).highlightCounter();
    const int line0 = h.block(kLyric).currentLineCounter();
    h.run();
    h.run();
    EXPECT_EQ(h.block(kLyric).highlightCounter(), lyric0);
    EXPECT_EQ(h.block(kPhonetic).highlightCounter(), phonetic0);
    h.run({noteOn(60), noteOff(60, 10), noteOn(60, 1.0f, 20)}); // second syllable
    EXPECT_EQ(h.block(kLyric).highlightCounter(), lyric0 + 1);
    EXPECT_EQ(h.block(kPhonetic).highlightCounter(), phonetic0 + 1);
    const zelvar::LineSyllableInfo ranges = readerRanges("hello world");
    EXPECT_EQ(h.block(kLyric).highlightStart, ranges.start[1]);
    EXPECT_EQ(h.block(kLyric).highlightEnd, ranges.end[1]);
    EXPECT_EQ(h.block(kPhonetic).highlightStart, 3);
    EXPECT_EQ(h.block(kPhonetic).highlightEnd, 6);
    h.run();
    EXPECT_EQ(h.block(kLyric).highlightCounter(), lyric0 + 1);
    EXPECT_EQ(h.block(kLyric).currentLineCounter(), line0);
    h.run({cc(2, 1.0f / 127.0f)});
    EXPECT_EQ(h.block(kLyric).currentLineCounter(), line0 + 1);
    EXPECT_EQ(h.block(kPhonetic).currentLineCounter(), line0 + 1);
}

} // namespace
} // namespace lyrebind_test

namespace lyrebind_test {
namespace {

// The two smoothing stages of the level, slice by slice, against their recursion.
TEST(PerformanceStream, LevelSmootherFollowsItsRecursion) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, kLyrics);
    h.run({cc(11, 0.5f), noteOn(60, 1.0f)}); // level 1 at once, swell factor 1
    const std::vector<float> settled = h.values(1200);
    ASSERT_EQ(settled.back(), 1.0f);
    h.run({cc(11, 1.0f)}); // swell factor 2
    const std::vector<float> got = h.values(1200);
    ASSERT_EQ(got.size(), 2u);
    const double w =
        1.0 - std::exp(-6.2831855 * 20000.0 * 1e-4 * (128.0 / 44100.0)); // smoothing 1.0: p = 4
    double stage1 = 1.0, stage2 = 1.0;
    for (float v : got) {
        stage1 += (2.0 - stage1) * w;
        stage2 += (stage1 - stage2) * w;
        EXPECT_NEAR(v, stage2, 1e-5);
    }
}

} // namespace
} // namespace lyrebind_test
