// Input at and past the limits: long texts, many lines and records, junk in the shared blocks,
// every controller number with out-of-range values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "phonetics/dict_reader.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

using zelvar::VIMOPluginSDK::HDMIDIEvents;

int lineCount(const std::string& text) {
    std::vector<std::string> lines;
    zelvar::UTF8ToStringVec(text.c_str(), lines);
    return static_cast<int>(lines.size());
}

// Line starts never go back and never point past the records.
void expectSaneTable(const LyrebindPData& t) {
    ASSERT_LE(t.count, LyrebindPData::kMaxRecords);
    for (int i = 0; i < 128; ++i) {
        EXPECT_LE(t.lineStarts[i], t.count) << i;
        if (i > 0) {
            EXPECT_GE(t.lineStarts[i], t.lineStarts[i - 1]) << i;
        }
    }
}

TEST(BadInput, LinesPast128AreNotConvertedButKept) {
    std::string lyric;
    for (int i = 0; i < 129; ++i)
        lyric += "[a]\n";
    SequencerHost h;
    h.open();
    h.edit(kLyric, lyric);
    h.run();
    expectSaneTable(h.table());
    EXPECT_EQ(h.table().count, 128);
    EXPECT_EQ(h.table().lineStarts[127], 127);
    EXPECT_EQ(lineCount(h.text(kPhonetic)), 128);
    // A phonetic edit rewrites line 0 and keeps the line the table never held.
    std::string phonetic = h.text(kPhonetic);
    phonetic[0] = 'o';
    h.edit(kPhonetic, phonetic);
    h.run();
    EXPECT_EQ(h.text(kLyric).substr(0, 4), "[o]\n");
    EXPECT_EQ(lineCount(h.text(kLyric)), 129);
}

TEST(BadInput, FullTextBlockKeepsWholeLinesUpTo4000Records) {
    // 128 lines of 125 one-phoneme syllables, cut to the 32,255 bytes a text block holds.
    std::string line = "[";
    for (int k = 0; k < 125; ++k)
        line += k ? " a" : "a";
    line += "]\n";
    std::string lyric;
    while (lyric.size() < 32255)
        lyric += line;
    lyric.resize(32255);
    SequencerHost h;
    h.open();
    h.edit(kLyric, lyric);
    h.run();
    const LyrebindPData& t = h.table();
    expectSaneTable(t);
    EXPECT_EQ(t.count, 4000); // 32 whole lines
    EXPECT_EQ(t.lineStarts[31], 31 * 125);
    EXPECT_EQ(t.lineStarts[32], 4000);
    EXPECT_EQ(lineCount(h.text(kPhonetic)), 32);
    // Notes still step through and wrap within the lines that fit.
    for (int n = 0; n < 300; ++n)
        h.run({noteOn(60), noteOff(60, 100)});
    EXPECT_TRUE(allFinite(h.instance().output()));
    EXPECT_LT(h.last(1203), 32 * 256.0f);
}

TEST(BadInput, TextWithoutTerminatorIsReadWithinTheBlock) {
    SequencerHost h;
    h.open();
    LyrebindTData& lyric = h.block(kLyric);
    for (size_t i = 0; i < LyrebindTData::kTextSize; ++i)
        lyric.text[i] = "[a] "[i % 4];
    lyric.postRequest(1);
    h.run();
    expectSaneTable(h.table());
    EXPECT_EQ(h.table().count, 127); // one line, at most 127 syllables
    EXPECT_EQ(lyric.header.size, static_cast<int>(LyrebindTData::kTextSize) + 32);
}

TEST(BadInput, LinesWithoutSyllables) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "!!\n??\n,,,\n");
    h.run();
    EXPECT_EQ(h.table().count, 0);
    EXPECT_EQ(h.text(kPhonetic), "");
    for (int n = 0; n < 10; ++n)
        h.run({noteOn(60 + n), noteOff(60 + n, 50)});
    EXPECT_TRUE(allFinite(h.instance().output()));
}

TEST(BadInput, NotesBeforeAnyTextStayInTheFirstLines) {
    SequencerHost h;
    h.open();
    for (int n = 0; n < 400; ++n) {
        h.run({noteOn(60), noteOff(60, 100), program(n % 300), cc(2, 1.0f)});
        const float position = h.last(1203);
        ASSERT_TRUE(position >= 0.0f && position < 128 * 256.0f) << n << " " << position;
    }
    EXPECT_EQ(h.table().count, 0);
}

TEST(BadInput, EveryControllerWithOutOfRangeValues) {
    const float values[] = {0.0f,
                            0.5f,
                            1.0f,
                            -1.0f,
                            2.0f,
                            1e30f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b c]\n[d]");
    h.run({noteOn(60)});
    for (int number = 0; number < 2048; ++number) {
        std::vector<HDMIDIEvent> events;
        for (float v : values)
            events.push_back(cc(number, v));
        // Keys below 60, so that every note 60 in the output is the sequencer's own.
        events.push_back(noteOn(40 + number % 20, values[number % 8]));
        const HDMIDIEvents& out = h.run(events);
        ASSERT_LE(out.size(), HDMIDIEvents::kCapacity);
        for (uint64_t k = 0; k < out.size(); ++k) {
            const HDMIDIEvent& e = out.events[k];
            // The controller under test is passed on as it came; everything else checked is the
            // sequencer's own.
            const bool own = e.status != 176 || e.number != number;
            if (own && ((e.status == 144 && e.number == 60) ||
                        (e.status == 176 && e.number >= 1200 && e.number <= 1217))) {
                ASSERT_TRUE(std::isfinite(e.value))
                    << "cc " << number << " event " << e.status << "/" << e.number << " at " << k;
            }
            if (e.status == 144 && e.number == 60) {
                ASSERT_TRUE(e.value >= 0.0f && e.value <= 1.0f);
            }
        }
    }
}

TEST(BadInput, FullEventListsDropWhatDoesNotFit) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b c]");
    std::vector<HDMIDIEvent> events;
    for (int i = 0; i < 2048; ++i)
        events.push_back(cc(7, 0.5f, i % 256));
    const HDMIDIEvents& out = h.run(events);
    EXPECT_EQ(out.size(), 2048u);
    EXPECT_EQ(out.count, 2048u);
    // Next block: notes as the whole list, at every offset.
    events.clear();
    for (int i = 0; i < 2048; ++i)
        events.push_back(i % 2 ? noteOff(60, i / 8) : noteOn(60, 0.7f, i / 8));
    h.run(events);
    EXPECT_LE(h.instance().output().count, 2048u);
    EXPECT_TRUE(allFinite(h.instance().output()));
}

TEST(BadInput, JunkTableFromAnotherWriterIsReadWithinBounds) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b]");
    h.run();
    LyrebindPData& t = h.table();
    t.count = 65535;
    for (int i = 0; i < 128; ++i)
        t.lineStarts[i] = static_cast<uint16_t>(65535 - i * 397);
    for (int i = 0; i < 4000; ++i)
        t.records[i].syllable = static_cast<uint8_t>(255 - i % 7);
    for (int n = 0; n < 50; ++n)
        h.run({noteOn(60), noteOff(60, 10), cc(2, n / 50.0f, 20), cc(3, 1.0f, 30)});
    EXPECT_TRUE(allFinite(h.instance().output()));
}

TEST(BadInput, RequestedLineOutsideTheTable) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b]\n[c]");
    h.run();
    h.requestBits(kLyric, 255, 4);
    h.run();
    EXPECT_EQ(h.block(kLyric).currentLine, 255);
    h.run({noteOn(60)});
    EXPECT_EQ(h.last(1203), 0.0f); // wrapped to line 0
    h.run({noteOff(60)});
    h.run({}, 256, true);
    h.run({noteOn(62)}, 256, true);
    EXPECT_EQ(h.last(1203), 0.0f);
}

TEST(BadInput, OddNotesAndPrograms) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b]\n[c]");
    h.run();
    const HDMIDIEvents& out =
        h.run({noteOn(-5), noteOn(100000), noteOff(-1), program(-7), noteOn(60), program(1 << 30)});
    EXPECT_TRUE(allFinite(out));
    EXPECT_EQ(h.last(1203), 0.0f);
    // Neither goes on: -5 is a line jump below the lowest key, 100000 no key at all.
    EXPECT_EQ(h.count(144, -5), 0);
    EXPECT_EQ(h.count(144, 100000), 0);
}

} // namespace
} // namespace lyrebind_test

namespace lyrebind_test {
namespace {

TEST(BadInput, MoreKeysHeldThanTheListHolds) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b c]\n[d]");
    h.run();
    for (int round = 0; round < 3; ++round) {
        std::vector<HDMIDIEvent> on;
        for (int k = 24; k < 128; ++k)
            on.push_back(noteOn(k, 0.5f, k));
        h.run(on);
    }
    EXPECT_TRUE(allFinite(h.instance().output()));
    std::vector<HDMIDIEvent> off;
    for (int k = 24; k < 128; ++k)
        off.push_back(noteOff(k, k));
    h.run(off);
    // Every key is up: the syllable is in its release half.
    EXPECT_EQ(h.last(1203) - std::floor(h.last(1203)), 0.5f);
}

} // namespace
} // namespace lyrebind_test

namespace lyrebind_test {
namespace {

// A phonetic edit that makes a full lyric text longer: the text is cut at the block's size, but
// never inside a character.
TEST(BadInput, RewrittenLyricsCutAtTheBlockKeepWholeCharacters) {
    std::string lyric = "hello\nx";
    while (lyric.size() + 2 <= 32255)
        lyric += "\xC3\xA9"; // é
    ASSERT_EQ(lyric.size(), 32255u);
    SequencerHost h;
    h.open();
    h.edit(kLyric, lyric);
    h.run();
    std::string phonetic = h.text(kPhonetic);
    ASSERT_EQ(phonetic.substr(0, 7), "h@ loU\n");
    phonetic[1] = 'E';
    h.edit(kPhonetic, phonetic);
    h.run();
    const std::string text = h.text(kLyric);
    EXPECT_EQ(text.substr(0, 12), "[hE loU]\nx\xC3\xA9");
    EXPECT_GE(text.size(), 32254u);
    EXPECT_LE(text.size(), 32255u);
    // Ends on a whole character: no lead byte without its continuation.
    EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA9");
}

} // namespace
} // namespace lyrebind_test

namespace lyrebind_test {
namespace {

// Lines past the 4,000 records the table holds never show in the phonetic text; a phonetic edit
// keeps them in the lyrics.
TEST(BadInput, PhoneticEditKeepsLinesPastAFullTable) {
    std::string line = "[";
    for (int k = 0; k < 125; ++k)
        line += k ? " a" : "a";
    line += "]";
    std::string lyric;
    for (int i = 0; i < 40; ++i)
        lyric += line + "\n";
    lyric += "[mi]";
    SequencerHost h;
    h.open();
    h.edit(kLyric, lyric);
    h.run();
    ASSERT_EQ(h.table().count, 4000);
    std::string phonetic = h.text(kPhonetic);
    ASSERT_EQ(lineCount(phonetic), 32);
    phonetic[0] = 'o';
    h.edit(kPhonetic, phonetic);
    h.run();
    const std::string text = h.text(kLyric);
    EXPECT_EQ(lineCount(text), 41);
    EXPECT_EQ(text.substr(0, 4), "[o a");
    EXPECT_EQ(text.substr(text.size() - 6), "\n[mi]\n");
    expectSaneTable(h.table());
}

} // namespace
} // namespace lyrebind_test
