// Lyric lines: tokens, elision, liaison, pauses, numbers, kana and brackets, word counts and the
// character range of each syllable.
#include <gtest/gtest.h>

#include "fr_test_support.h"

namespace zelvar {
namespace {

using frtest::show;

// What one line yields, in a form that compares and prints easily: the syllables as text with "|"
// between them, the syllables per word, and a character range per syllable.
struct LineResult {
    std::string syllables;
    std::vector<int> counts;
    std::vector<std::pair<int, int>> ranges;
};

// Starts from an empty syllable list, so that index k means the same syllable in s and in info,
// whose positions count from the line's own first syllable.
LineResult read(FrDict& d, const char* line) {
    PhonemeSyllables s;
    std::vector<int> counts;
    LineSyllableInfo info;
    d.parseLine(line, s, &counts, &info);
    LineResult r{show(s), counts, {}};
    // info has positions 0 to 126 only, so the loop stops there even if s were longer.
    for (size_t k = 0; k < s.size() && k < 127; ++k)
        r.ranges.emplace_back(info.start[k], info.end[k]);
    return r;
}

using Ranges = std::vector<std::pair<int, int>>;

TEST(FrLine, ElisionLiaisonAndPauses) {
    FrDict d;
    frtest::openFixture(d);
    struct Row {
        const char* line;
        const char* syllables;
        // One entry per word between spaces, and the entries add up to the number of syllables. A
        // word whose sounds went into a neighbour's syllable keeps an entry of 0: "l' homme" is
        // one syllable, credited to "l'", so it gives {1, 0}. A space at the end of the line adds
        // no entry.
        std::vector<int> counts;
        // Start and one past the end, counted in characters and not in bytes: the two kana take
        // six bytes but give {0, 1} and {1, 2}. The space between two words belongs to neither,
        // while the last syllable takes in a trailing space, so "le chat " ends at 8. Syllables
        // read from one number or symbol share its range, as the two of "14" in "3.14" share {2,
        // 4}.
        Ranges ranges;
    } rows[] = {
        {"l'homme", "l O m", {1}, {{0, 7}}},
        {"l' homme", "l O m", {1, 0}, {{0, 8}}},
        {"L'ami", "l a|m i", {2}, {{0, 3}, {3, 5}}},
        {"les amis", "l e|z a|m i", {1, 2}, {{0, 3}, {4, 5}, {5, 8}}},
        {"les, amis", "l e|a|m i", {1, 2}, {{0, 3}, {5, 6}, {6, 9}}},
        {"les haricots", "l e|a|R i|k o", {1, 3}, {{0, 3}, {4, 6}, {6, 8}, {8, 12}}},
        {"les hommes", "l e|z O m", {1, 1}, {{0, 3}, {4, 10}}},
        {"et elle", "e|E l", {1, 1}, {{0, 2}, {3, 7}}},
        {"ils ont", "i l|z O~", {1, 1}, {{0, 3}, {4, 7}}},
        {"ont-ils", "O~|t i l", {2}, {{0, 3}, {4, 7}}},
        {"a-t-il", "a|t i l", {2}, {{0, 1}, {2, 6}}},
        {"un ami", "9~|n a|m i", {1, 2}, {{0, 2}, {3, 4}, {4, 6}}},
        {"petit ami", "p @|t i|t a|m i", {2, 2}, {{0, 2}, {2, 5}, {6, 7}, {7, 9}}},
        {"les oiseaux", "l e|z w a|z o", {1, 2}, {{0, 3}, {4, 9}, {9, 11}}},
        {"les oui", "l e|w i", {1, 1}, {{0, 3}, {4, 7}}},
        {"les yeux", "l e|j 2", {1, 1}, {{0, 3}, {4, 8}}},
        {"qu'il", "k i l", {1}, {{0, 5}}},
        {"le chat noir", "l @|S a|n w a R", {1, 1, 1}, {{0, 2}, {3, 7}, {8, 12}}},
        {"le chat ", "l @|S a", {1, 1}, {{0, 2}, {3, 8}}},
        {"3.14", "t R w A|p w E~|9~|k a t R", {4}, {{0, 1}, {1, 2}, {2, 4}, {2, 4}}},
        {". chat", "# S a", {1, 0}, {{0, 6}}},
        {"chat.", "S a #", {1}, {{0, 5}}},
        {"chat, chat", "S a|S a", {1, 1}, {{0, 4}, {6, 10}}},
        {"lo-o-ove", "l o|o|o|v e", {4}, {{0, 2}, {2, 4}, {4, 6}, {6, 8}}},
        {"a-b", "a|b", {2}, {{0, 1}, {2, 3}}},
        {"-5", "m w E~|s E~ k", {2}, {{0, 1}, {1, 2}}},
        {"[la la] chat", "l a|l a|S a", {1, 1, 1}, {{0, 3}, {4, 7}, {8, 12}}},
        {"[m i", "m|i", {1, 1}, {{0, 2}, {3, 4}}},
        {"c\xC5\x93ur", "k o|e|y R", {3}, {{0, 1}, {1, 2}, {2, 4}}},
        {"\xE3\x81\x8B\xE3\x81\x8D", "k a|k i", {2}, {{0, 1}, {1, 2}}},
        {"10 %", "d i s|p u R|s A~", {1, 2}, {{0, 2}, {3, 4}, {3, 4}}},
        {"", "", {}, {}},
    };
    for (const Row& r : rows) {
        // One reader serves the whole table, so a line must not depend on the one read before it:
        // "ont-ils" starts with a bare O~ although the row above ended in "ont".
        const LineResult got = read(d, r.line);
        EXPECT_EQ(got.syllables, r.syllables) << r.line;
        EXPECT_EQ(got.counts, r.counts) << r.line;
        EXPECT_EQ(got.ranges, r.ranges) << r.line;
    }
}

// Liaisons a speaker never leaves out, and the typographic apostrophe eliding as the straight one.
TEST(FrLine, ObligatoryLiaisonsAndTypographicApostrophe) {
    FrDict d;
    frtest::openFixture(d);
    struct Row {
        const char* line;
        // The liaison consonant opens the next word's syllable. For "neuf" it also leaves the
        // syllable before, giving "n 9|v 9 R", whereas without liaison the f stays where it was,
        // "n 9 f|a|m i".
        const char* syllables;
    } rows[] = {
        {"ils aiment", "i l|z E m"}, // a subject pronoun before its verb, also after a sounded l
        {"elles ont", "E l|z O~"},
        {"nous avons", "n u|z a|v O~"},
        {"quand il", "k A~|t i l"}, // quand before il, elle, on
        {"quand elle", "k A~|t E l"},
        {"quand on", "k A~|t O~"},
        {"mais il", "m E|i l"},      // no liaison after other conjunctions
        {"dix amis", "d i|z a|m i"}, // a number before its noun, its s voiced
        {"six enfants", "s i|z A~|f A~"},
        {"deux heures", "d 2|z 9 R"},
        {"neuf heures", "n 9|v 9 R"}, // neuf's v before heures and ans only
        {"neuf ans", "n 9|v A~"},
        {"neuf amis", "n 9 f|a|m i"},
        {"vingt ans", "v E~|t A~"},
        {"trois chat", "t R w a|S a"}, // no vowel, no liaison
        {"l\xE2\x80\x99homme qu\xE2\x80\x99il aime", "l O m|k i l|E m"},
        {"l'homme qu'il aime", "l O m|k i l|E m"},
        {"\xE2\x82\xAC", "2|R o"}, // the euro's r is the uvular one
    };
    for (const Row& r : rows)
        EXPECT_EQ(read(d, r.line).syllables, r.syllables) << r.line;
}

TEST(FrLine, AppendsBehindEarlierLinesAndNeverLiaisesAcrossThem) {
    FrDict d;
    frtest::openFixture(d);
    PhonemeSyllables s;
    // The counts and the ranges are optional; null for both asks for syllables alone. The
    // syllables are added to s, which is not cleared.
    d.parseLine("les", s, nullptr, nullptr);
    d.parseLine("amis", s, nullptr, nullptr);
    EXPECT_EQ(show(s), "l e|a|m i");
    d.parseLine("l'", s, nullptr, nullptr);
    d.parseLine("ami", s, nullptr, nullptr);
    // Skips the three syllables of "les amis". Alone on its line, "l'" has to stand as a syllable
    // without a vowel.
    EXPECT_EQ(show(s, 3), "l|a|m i"); // an elision never reaches into the next line either
}

TEST(FrLine, KeepsAtMost127SyllablesAndTrimsTheWordCounts) {
    FrDict d;
    frtest::openFixture(d);
    std::string line;
    // 65 words of two syllables make 130, three more than a line may keep.
    for (int i = 0; i < 65; ++i)
        line += "ami ";
    // A syllable from before the line shows that the limit applies to what the line adds, not to
    // the size of s.
    PhonemeSyllables s{{phoneme_t(makePhonemeCode("x"))}};
    std::vector<int> counts;
    LineSyllableInfo info;
    d.parseLine(line.c_str(), s, &counts, &info);
    EXPECT_EQ(s.size(), 1u + 127u);
    // Cut words keep their entries. Words 0 to 62 use up 126 syllables, word 63 gets the one that
    // is left, and word 64 gets none.
    ASSERT_EQ(counts.size(), 65u);
    EXPECT_EQ(counts[62], 2);
    EXPECT_EQ(counts[63], 1);
    EXPECT_EQ(counts[64], 0);
    // Position 126 is the "a" of word 63, and each word before it takes 4 characters with its
    // space, so it starts at 252.
    EXPECT_EQ(info.start[126], 63 * 4);
    EXPECT_EQ(info.end[126],
              static_cast<int>(line.size())); // the last kept syllable runs to the end
}

TEST(FrLine, PositionsBeyondTheSyllablesSpanTheLine) {
    FrDict d;
    frtest::openFixture(d);
    PhonemeSyllables s;
    LineSyllableInfo info;
    d.parseLine("les amis", s, nullptr, &info);
    // "les amis" fills positions 0 to 2. The rest are set to the whole line, [0, 8), so a lookup
    // past the last syllable still gets a range within the text.
    for (int q = 3; q < 127; ++q) {
        EXPECT_EQ(info.start[q], 0);
        EXPECT_EQ(info.end[q], 8);
    }
}

TEST(FrTokens, SplitByKind) {
    struct Row {
        const char* text;
        std::vector<std::wstring> tokens;
    } rows[] = {
        {"l'homme", {L"l'", L"homme"}},
        {"l\xE2\x80\x99homme", {L"l'", L"homme"}},
        {"lo-o-ove a-b", {L"lo-o-ove", L" ", L"a", L"-", L"b"}},
        {"3.14", {L"3", L".", L"14"}},
        {"[a [b] c]d", {L"[a [b] c]", L"d"}},
        {"[abc", {L"[abc"}},
        {"\xC3\x89t\xC3\xA9!", {L"\u00C9t\u00E9", L"!"}},
        {"\xC5\x93-\xC5\x93", {L"\u0153", L"-", L"\u0153"}},
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5x", {L"\uFFFF\uFFFF", L"x"}},
        {"\xE3\x82\xAB\xE3\x81\x8B"
         "1",
         {L"\u30AB\u304B", L"1"}},
        {"a\xE2\x82\xAC", {L"a", L"\u20AC"}},
    };
    for (const Row& r : rows) {
        std::vector<std::wstring> t;
        FrDict::splitWordsFromUtf8(r.text, t);
        EXPECT_EQ(t, r.tokens) << r.text;
    }
}

TEST(FrTokens, Utf8CodePoints) {
    // The five and six byte forms are decoded too, by the same sum of six-bit groups. For the euro
    // sign, 0x2 << 12, 0x02 << 6 and 0x2C add up to 0x20AC.
    struct Row {
        const char* bytes;
        int value;
        int consumed;
    } rows[] = {
        {"a", 'a', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x8E\xB5", 0x1F3B5, 4},
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
        {"\xC3(", 0xC3, 1},    // a missing continuation gives the lead byte alone
        {"\xE2\x82", 0xE2, 1}, // cut short by the end
        {"\x80", 0x80, 1},
        {"\xFF", 0xFF, 1},
        {"", 0, 0}, // the end is not consumed
    };
    for (const Row& r : rows) {
        const char* cur = r.bytes;
        EXPECT_EQ(FrDict::grabUtf8(cur), r.value) << r.bytes;
        // A broken sequence still moves cur by one byte, so a loop over the text gets on; at the
        // end cur stays put, and the loop has to stop on the 0.
        EXPECT_EQ(cur - r.bytes, r.consumed) << r.bytes;
    }
}

} // namespace
} // namespace zelvar
