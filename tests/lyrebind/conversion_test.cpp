// Lyric text -> phoneme table and phonetic text, the editor's request bits, and undo.
#include <gtest/gtest.h>

#include <filesystem>

#include "phonetics/cmu_dict_reader.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

std::vector<int> lineStarts(LyrebindPData& t, int n) {
    return std::vector<int>(t.lineStarts, t.lineStarts + n);
}

TEST(LyricConversion, TableAndPhoneticText) {
    struct Case {
        const char* lyric;
        const char* phonetic;
        int count;
        std::vector<int> firstLineStarts; // lines 0..3
    };
    const Case cases[] = {
        {"hello world", "h@ loU w@`ld", 9, {0, 9, 9, 9}},
        {"[lA lA]", "lA lA", 4, {0, 4, 4, 4}},
        // An empty middle line: line starts 1 and 2 are equal, the phonetic text keeps the line.
        {"[lA]\n\n[lA]", "lA\n\nlA", 4, {0, 2, 2, 4}},
        {"[lA]\r\n[mi]\r[nu]\n", "lA\nmi\nnu", 6, {0, 2, 4, 6}},
        // Subtype, nasal mark and accent survive the round trip.
        {"[a~ O*2 e$7]", "a~ O*2 e$7", 3, {0, 3, 3, 3}},
        // Lines without syllables at the end write nothing.
        {"[lA]\n!!\n", "lA", 2, {0, 2, 2, 2}},
        {"!!", "", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lyric);
        SequencerHost h;
        h.open();
        h.edit(kLyric, c.lyric);
        h.run();
        EXPECT_EQ(h.text(kPhonetic), c.phonetic);
        EXPECT_EQ(h.table().count, c.count);
        EXPECT_EQ(lineStarts(h.table(), 4), c.firstLineStarts);
        EXPECT_EQ(h.table().lineStarts[127], c.count);
        EXPECT_EQ(h.block(kLyric).reload, 1);
        EXPECT_EQ(h.block(kPhonetic).reload, 1);
        EXPECT_EQ(h.block(kLyric).header.size, static_cast<int>(std::string(c.lyric).size()) + 32);
        EXPECT_EQ(h.block(kLyric).request, 0);
    }
}

TEST(LyricConversion, SyllableNumbersRestartOnEveryLine) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello\n[a b]");
    h.run();
    const LyrebindPData& t = h.table();
    ASSERT_EQ(t.count, 7);
    const int syllables[] = {0, 0, 1, 1, 1, 0, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(t.records[i].syllable, syllables[i]) << i;
}

// An emptied text converts nothing; its request stays set, so every block counts a change
// until there is text again, which is then converted without a new request.
TEST(LyricConversion, EmptyTextKeepsTableAndPhoneticText) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[lA]");
    h.run();
    h.edit(kLyric, "");
    const int32_t counter = h.block(kLyric).header.changeCounter;
    h.run();
    h.run();
    EXPECT_EQ(h.text(kPhonetic), "lA");
    EXPECT_EQ(h.table().count, 2);
    EXPECT_EQ(h.block(kLyric).request, 1);
    EXPECT_EQ(h.block(kLyric).header.changeCounter, counter + 2);
    ASSERT_TRUE(h.block(kLyric).setText("[mi]"));
    h.run();
    EXPECT_EQ(h.text(kPhonetic), "mi");
    EXPECT_EQ(h.block(kLyric).request, 0);
}

// The whole converted CMU dictionary read through the module gives what the English reader
// gives in this process.
TEST(LyricConversion, RealDictionaryMatchesTheReader) {
    const std::string dict = ZV_CMUDICT;
    if (!std::filesystem::exists(dict))
        GTEST_SKIP() << "no converted dictionary at " << dict;
    const std::string lyric = "Amazing grace how sweet the sound\nThat saved a wretch like me\n\nI "
                              "once was lost but now am found\n"
                              "Was blind but now I see 1999";
    SequencerHost h;
    ASSERT_EQ(h.init(dict.c_str()), 1);
    h.link();
    h.edit(kLyric, lyric);
    h.run();

    zelvar::CMUDictReader reader;
    ASSERT_TRUE(reader.open(dict));
    std::vector<std::string> lines;
    zelvar::UTF8ToStringVec(lyric.c_str(), lines);
    auto expected = std::make_unique<LyrebindPData>();
    expected->clear();
    int records = 0;
    for (size_t i = 0; i < 128; ++i) {
        expected->lineStarts[i] = static_cast<uint16_t>(records);
        if (i >= lines.size())
            continue;
        zelvar::PhonemeSyllables syllables;
        reader.parseLine(lines[i].c_str(), syllables, nullptr, nullptr);
        uint8_t k = 0;
        for (const auto& s : syllables) {
            if (s.empty())
                continue;
            for (const auto& p : s)
                expected->records[records++] = zelvar::Vimo::effect_plugin::Phoneme::from(p, k);
            ++k;
        }
    }
    expected->count = static_cast<uint16_t>(records);
    std::string text(LyrebindTData::kTextSize, '\0');
    expected->phonemesToString(text.data(), text.size());
    text.resize(strlen(text.c_str()));
    ASSERT_GT(records, 60);
    EXPECT_EQ(h.table().count, records);
    EXPECT_EQ(h.text(kPhonetic), text);
    EXPECT_EQ(lineStarts(h.table(), 128), lineStarts(*expected, 128));
}

TEST(EditorRequests, JumpsStartLineAndConversion) {
    struct Case {
        int32_t type;
        int32_t bits;
        bool converts;
        bool jumps;
        bool setsStartLine;
    };
    const Case cases[] = {
        {kLyric, 1, true, false, false},
        {kLyric, 2, false, true, false},
        {kLyric, 4, false, true, true},
        // A text edit that arrives with a jump is converted too.
        {kLyric, 1 | 2, true, true, false},
        {kLyric, 1 | 4, true, true, true},
        {kPhonetic, 2, false, true, false},
        {kPhonetic, 4, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " bits " << c.bits);
        SequencerHost h;
        h.open();
        h.edit(kLyric, "[a]\n[b]\n[c]\n[d]");
        h.run();
        ASSERT_EQ(h.text(kPhonetic), "a\nb\nc\nd");
        ASSERT_TRUE(h.block(kLyric).setText("[x]\n[b]\n[c]\n[d]"));
        h.requestBits(c.type, 2, c.bits);
        h.run();
        EXPECT_EQ(h.block(c.type).request, 0);
        EXPECT_EQ(h.text(kPhonetic) == "x\nb\nc\nd", c.converts);
        // The pending line shows as the current line of both blocks.
        EXPECT_EQ(h.block(kLyric).currentLine == 2, c.jumps);
        EXPECT_EQ(h.block(kPhonetic).currentLine == 2, c.jumps);
        h.run({noteOn(60)});
        EXPECT_EQ(h.last(1203), c.jumps ? 512.0f : 0.0f);
        // Transport start returns to the start line on the next note.
        h.run({noteOff(60)});
        h.run({}, 256, true);
        h.run({noteOn(62)}, 256, true);
        EXPECT_EQ(h.last(1203), c.setsStartLine ? 512.0f : 0.0f);
    }
}

// A phonetic edit that arrives with a jump is converted too, and the jump is taken.
TEST(EditorRequests, PhoneticEditWithAJump) {
    for (int32_t jump : {2, 4}) {
        SCOPED_TRACE(jump);
        SequencerHost h;
        h.open();
        h.edit(kLyric, "[a]\n[b]\n[c]");
        h.run();
        ASSERT_TRUE(h.block(kPhonetic).setText("a\nx\nc"));
        h.requestBits(kPhonetic, 2, 1 | jump);
        h.run();
        EXPECT_EQ(h.text(kLyric), "[a]\n[x]\n[c]\n");
        EXPECT_EQ(h.block(kPhonetic).request, 0);
        EXPECT_EQ(h.block(kPhonetic).currentLine, 2);
        h.run({noteOn(60)});
        EXPECT_EQ(h.last(1203), 512.0f);
    }
}

// Every call that handles requests counts one change of the lyric block, once all three blocks
// are linked; a block without requests counts none.
TEST(EditorRequests, ChangeCounterCountsEveryConversionStep) {
    SequencerHost h;
    h.open();
    const int32_t linked = h.block(kLyric).header.changeCounter;
    EXPECT_EQ(linked, 1); // only the link that completed the three
    h.run();
    EXPECT_EQ(h.block(kLyric).header.changeCounter, linked);
    h.edit(kLyric, "[a]");
    h.run();
    EXPECT_EQ(h.block(kLyric).header.changeCounter, linked + 1);
    h.requestBits(kPhonetic, 0, 2);
    h.run();
    EXPECT_EQ(h.block(kLyric).header.changeCounter, linked + 2);
    h.edit(kLyric, "");
    h.run();
    EXPECT_EQ(h.block(kLyric).header.changeCounter, linked + 3);
    EXPECT_EQ(h.block(kPhonetic).header.changeCounter, 0);
}

TEST(Undo, ToggleBetweenTheLastTwoStates) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello");
    h.run();
    h.edit(kLyric, "world");
    h.run();
    ASSERT_EQ(h.text(kPhonetic), "w@`ld");

    struct Step {
        float value;
        bool passedOn;
        const char* lyric;
        const char* phonetic;
        int count;
    };
    const Step steps[] = {
        {0.49f, true, "world", "w@`ld", 4},
        {0.5f, false, "hello", "h@ loU", 5},
        {1.0f, false, "world", "w@`ld", 4},
        {0.75f, false, "hello", "h@ loU", 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        h.block(kLyric).reload = 0;
        h.run({cc(1250, s.value)});
        EXPECT_EQ(h.count(176, 1250), s.passedOn ? 1 : 0);
        EXPECT_EQ(h.text(kLyric), s.lyric);
        EXPECT_EQ(h.text(kPhonetic), s.phonetic);
        EXPECT_EQ(h.table().count, s.count);
        EXPECT_EQ(h.block(kLyric).reload, s.passedOn ? 0 : 1);
    }
}

TEST(Undo, NothingToUndoBeforeASecondState) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello");
    h.run();
    h.run({cc(1250, 1.0f)});
    EXPECT_EQ(h.text(kLyric), "hello");
    EXPECT_EQ(h.text(kPhonetic), "h@ loU");
}

TEST(Undo, AfterAPhoneticEditRestoresTheTypedLyric) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello world");
    h.run();
    h.edit(kPhonetic, "h@ loU wVld");
    h.run();
    ASSERT_EQ(h.text(kLyric), "hello [wVld]\n");
    h.run({cc(1250, 1.0f)});
    EXPECT_EQ(h.text(kLyric), "hello world");
    EXPECT_EQ(h.text(kPhonetic), "h@ loU w@`ld");
    EXPECT_EQ(h.table().count, 9);
}

} // namespace
} // namespace lyrebind_test
