// Edits of the phonetic text rewrite the lyric lines that produce them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "phonetics/dict_reader.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

// The table as phonetic text, to compare with what the user typed.
std::string tableText(LyrebindPData& t) {
    std::string s(LyrebindTData::kTextSize, '\0');
    t.phonemesToString(s.data(), s.size());
    return s.c_str();
}

TEST(PhoneticEdit, RewritesOnlyTheChangedLyricLines) {
    struct Case {
        const char* name;
        const char* lyric;
        const char* edited; // the phonetic text after the user's edit
        const char* expected;
        bool readsBack = true; // converting the rewritten lyrics gives the edited phonemes
    };
    const Case cases[] = {
        {"last syllable", "hello world", "h@ loU wVld", "hello [wVld]\n"},
        {"first syllables", "hello world", "hE loU w@`ld", "[hE loU] world\n"},
        {"inserted syllable", "hello world", "h@ loU nA w@`ld", "hello [nA] world\n"},
        {"bracketed word keeps its brackets", "[lA] world", "lA wVld", "[lA wVld]\n"},
        // The reader drops "/" inside brackets, so the splice cannot reproduce the edit.
        {"unreproducible", "hello world", "h@ loU w/ld", "[h@ loU w/ld]\n", false},
        {"line 5 of 7", "[a]\n[b]\n[c]\n[d]\n[e]\nhello world\n[g]",
         "a\nb\nc\nd\ne\nh@ loU wVld\ng", "[a]\n[b]\n[c]\n[d]\n[e]\nhello [wVld]\n[g]\n"},
        // Lines between the first and the last changed one are written out in brackets.
        {"three changed lines", "[a]\nhello\nworld\nsing\n[e]", "a\nh@ lo\nwVld\nsiN\ne",
         "[a]\n[h@ lo]\n[wVld]\n[siN]\n[e]\n"},
        // The last changed line keeps its words like the first one; the one between them is
        // written out even though it did not change.
        {"first and last of several changed lines keep their words",
         "hello world\nhello\nworld hello", "h@ loU wVld\nh@ loU\nwVld h@ loU",
         "hello [wVld]\n[h@ loU]\n[wVld] hello\n"},
        {"emptied line", "[a]\nhello\n[c]", "a\n\nc", "[a]\n\n[c]\n"},
        {"last lines deleted", "hello\nworld\nsing", "h@ loU", "hello\n"},
        {"line added at the end", "hello", "h@ loU\nlA", "hello\n[lA]\n"},
        // Lines that produce no phonemes never show in the phonetic text and stay in place.
        {"trailing lines without phonemes", "hello\nworld\n!!\n\n??", "h@ loU\nwVld",
         "hello\n[wVld]\n!!\n\n??\n"},
        {"no change", "hello\n\nworld", "h@ loU\n\nw@`ld", "hello\n\nworld"},
        // Same phonemes, other syllables: the line counts as changed.
        {"syllable boundary moved", "hello world", "h@l oU w@`ld", "[h@l oU] world\n"},
        {"accent only", "hello world", "h@ loU w@`$7ld", "hello [w@`$7ld]\n"},
        {"phonetics typed before any lyrics", "", "lA lA\n\nmi", "[lA lA]\n\n[mi]\n"},
        {"subtype only", "[lA lA]\nworld", "lA lA*2\nw@`ld", "[lA lA*2]\nworld\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerHost h;
        h.open();
        h.edit(kLyric, c.lyric);
        h.run();
        h.block(kLyric).reload = 0;
        h.edit(kPhonetic, c.edited);
        h.run();
        EXPECT_EQ(h.text(kLyric), c.expected);
        EXPECT_EQ(h.text(kPhonetic), c.edited); // the user's text stays as typed
        EXPECT_EQ(tableText(h.table()), c.edited);
        EXPECT_EQ(h.block(kLyric).reload, 1);
        EXPECT_EQ(h.block(kPhonetic).request, 0);

        if (!c.readsBack)
            continue;
        h.edit(kLyric, h.text(kLyric));
        h.run();
        EXPECT_EQ(h.text(kPhonetic), c.edited);
    }
}

TEST(PhoneticEdit, SplicedLineGetsFreshHighlightRanges) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello world");
    h.run();
    h.edit(kPhonetic, "h@ loU wVld");
    h.run();
    ASSERT_EQ(h.text(kLyric), "hello [wVld]\n");
    // Third syllable sounding: the lyric range is the reader's for the rewritten line, the
    // phonetic range covers "wVld".
    h.run({noteOn(60), noteOff(60, 1), noteOn(60, 1.0f, 2), noteOff(60, 3), noteOn(60, 1.0f, 4)});
    EXPECT_EQ(h.block(kLyric).highlightLine, 0);
    const zelvar::LineSyllableInfo ranges = readerRanges("hello [wVld]");
    EXPECT_EQ(h.block(kLyric).highlightStart, ranges.start[2]);
    EXPECT_EQ(h.block(kLyric).highlightEnd, ranges.end[2]);
    EXPECT_GT(ranges.end[2], ranges.start[2]);
    EXPECT_EQ(h.block(kPhonetic).highlightStart, 7);
    EXPECT_EQ(h.block(kPhonetic).highlightEnd, 11);
}

TEST(PhoneticEdit, AnEditWithoutTextConvertsNothing) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "hello");
    h.run();
    h.edit(kPhonetic, "");
    h.run();
    EXPECT_EQ(h.text(kLyric), "hello");
    EXPECT_EQ(h.table().count, 5);
    EXPECT_EQ(h.block(kPhonetic).request, 1); // still asked for
}

} // namespace
} // namespace lyrebind_test

namespace lyrebind_test {
namespace {

// Edits over lyrics read through the whole converted CMU dictionary: several-syllable words and a
// number that reads as many words keep their places.
TEST(PhoneticEdit, WithTheRealDictionary) {
    const std::string dict = ZV_CMUDICT;
    if (!std::filesystem::exists(dict))
        GTEST_SKIP() << "no converted dictionary at " << dict;
    const std::string lyric = "Amazing grace how sweet the sound\nWas blind but now I see 1999";
    struct Case {
        int line;
        const char* from; // one syllable of the phonetic text ...
        const char* to;   // ... and what the user makes of it
        const char* expected;
    };
    const Case cases[] = {
        {0, "swit", "swEt", "Amazing grace how [swEt] the sound\nWas blind but now I see 1999\n"},
        {0, "meI", "mAI", "[@ mAI zIN] grace how sweet the sound\nWas blind but now I see 1999\n"},
        {1, "si", "sO", "Amazing grace how sweet the sound\nWas blind but now I [sO] 1999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        SequencerHost h;
        ASSERT_EQ(h.init(dict.c_str()), 1);
        h.link();
        h.edit(kLyric, lyric);
        h.run();
        std::vector<std::string> lines;
        zelvar::UTF8ToStringVec(h.text(kPhonetic).c_str(), lines);
        ASSERT_EQ(lines.size(), 2u);
        std::string& line = lines[static_cast<size_t>(c.line)];
        const std::string word = std::string(" ") + c.from + " ";
        const size_t at = (" " + line + " ").find(word);
        ASSERT_NE(at, std::string::npos) << line;
        line.replace(at, std::strlen(c.from), c.to);
        const std::string edited = lines[0] + "\n" + lines[1];
        h.edit(kPhonetic, edited);
        h.run();
        EXPECT_EQ(h.text(kLyric), c.expected);
        // Converting the rewritten lyrics gives the edited phonemes back.
        h.edit(kLyric, h.text(kLyric));
        h.run();
        EXPECT_EQ(h.text(kPhonetic), edited);
    }
}

} // namespace
} // namespace lyrebind_test
