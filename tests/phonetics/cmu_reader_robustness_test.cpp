// Hostile lyric lines: random bytes, invalid UTF-8, very long lines. The reader must stay within
// its limits and leave earlier lines alone.
#include <gtest/gtest.h>

#include <random>

#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::show;

// Parses one line into a list that already holds two syllables, one with a phoneme and one empty,
// then checks what was appended. An ASSERT that fails returns from this function only, so the
// caller's loop still goes on to the next line.
void checkLine(CMUDictReader& reader, const std::string& line) {
    PhonemeSyllables out = {{phoneme_t(makePhonemeCode("p"))}, {}};
    const PhonemeSyllables before = out;
    std::vector<int> words;
    LineSyllableInfo info;
    // A fresh LineSyllableInfo is all zero, and 0 is also a valid position. Filling with -1 lets
    // the range check below tell entries the parser never wrote from real ranges.
    for (int k = 0; k < LineSyllableInfo::kMaxSyllables; ++k)
        info.start[k] = info.end[k] = -1;
    ASSERT_TRUE(reader.parseLine(line.c_str(), out, &words, &info));
    ASSERT_GE(out.size(), 2u);
    const int added = static_cast<int>(out.size()) - 2;
    EXPECT_LE(added, 127) << ::testing::PrintToString(line);
    // The ASSERT_GE on the size has to come first: without two syllables, out.begin() + 2 would
    // run past the end.
    EXPECT_EQ(PhonemeSyllables(out.begin(), out.begin() + 2), before)
        << ::testing::PrintToString(line);
    int total = 0;
    for (int n : words) {
        EXPECT_GE(n, 0);
        total += n;
    }
    // In prosody mode the end-of-line pause belongs to no word.
    const int endPause = reader.keepStress && added < 127 ? 1 : 0;
    // The per-word counts must add up to the syllables added. For "love the" that is 2 in plain
    // mode; prosody mode adds a pause, so 3 - 1 = 2 again. A line that reaches 127 syllables is
    // expected to have no room for the pause, so there nothing is subtracted.
    EXPECT_EQ(total, added - endPause) << ::testing::PrintToString(line);
    // A range can't end beyond the line's byte length, nor beyond INT16_MAX: the 40,000-letter
    // line is checked against 32,767.
    const int limit = static_cast<int>(std::min<size_t>(line.size(), INT16_MAX));
    // The count check above is an EXPECT and doesn't stop the function, so the cap is repeated
    // here to keep the indexes within the arrays.
    for (int k = 0; k < std::min(added, 127); ++k) {
        if (info.start[k] == -1 && info.end[k] == -1)
            continue; // the end-of-line pause has no range
        EXPECT_GE(info.start[k], 0) << ::testing::PrintToString(line) << " " << k;
        EXPECT_LE(info.end[k], limit) << ::testing::PrintToString(line) << " " << k;
    }
}

// Runs each test twice, the parameter being the value of keepStress. GoogleTest builds a new
// fixture object for each run, so no reader state passes from one test to another.
class ReaderRobustness : public ::testing::TestWithParam<bool> {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests don't go on with a
    // reader whose dictionary did not open.
    void SetUp() override {
        reader.setLetterSounds(testing::stubLetterSounds);
        ASSERT_TRUE(reader.open(testing::writeFixtureDictionary("zv_robust.dict")));
        reader.keepStress = GetParam();
    }
    CMUDictReader reader;
};

TEST_P(ReaderRobustness, RandomLines) {
    // Pieces that reach every branch of the parser, mixed with raw bytes.
    const std::vector<std::string> pieces = {"a",
                                             "lo",
                                             "-",
                                             "o",
                                             "'",
                                             "love",
                                             "the",
                                             "3",
                                             "0",
                                             ".",
                                             ",",
                                             "?",
                                             " ",
                                             "  ",
                                             "[",
                                             "]",
                                             "h",
                                             "E",
                                             "@`",
                                             "$",
                                             "+",
                                             "=",
                                             "\xe3\x81\xa3",
                                             "\xe3\x81\x8b",
                                             "\xe3\x82\x83",
                                             "\xe3\x83\xbc",
                                             "\xe3\x82\x93",
                                             "\xe3\x80\x82",
                                             "\xc3\xa9",
                                             "\xe3\x81",
                                             "\x80",
                                             "\xc3",
                                             "\xff",
                                             "\xf8\x88\x80\x80\x80",
                                             "\t",
                                             "#"};
    // The fixed seed gives the same 3,000 lines on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // From 0 to 39 pieces, so empty lines occur too.
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            // About one piece in four is a raw byte from 1 to 255. Zero is left out because the
            // line is passed as a C string: it would end there, while checkLine measures with
            // line.size().
            if (rng() % 4 == 0)
                line.push_back(static_cast<char>(1 + rng() % 255));
            else
                line += pieces[rng() % pieces.size()];
        }
        // The same reader takes all the lines, so state left behind by a broken line would show in
        // the ones after it.
        checkLine(reader, line);
    }
}

TEST_P(ReaderRobustness, LongLines) {
    // Appends whole copies until at least the given number of bytes is reached, so the result can
    // be a little longer: "abc" up to 10,000 gives 3,334 copies, or 10,002 bytes. The text must
    // not be empty, or the loop would not end.
    auto repeat = [](const std::string& s, size_t chars) {
        std::string out;
        while (out.size() < chars)
            out += s;
        return out;
    };
    const std::string lines[] = {
        repeat("abc", 10000),                           // one word of 10,000 letters
        repeat("love ", 10000),                         // 2,000 words
        repeat("9", 10000),                             // one number
        std::string("l") + repeat("o-", 10000) + "ve",  // 5,000 hyphen repeats
        repeat("\xe3\x81\x8b", 10000),                  // kana
        std::string("[") + repeat("h E ", 10000) + "]", // phonetic text
        repeat("\xe3\x81", 10000),                      // broken sequences
        repeat("-", 10000),
        repeat(".", 10000),
        repeat("a", 40000), // beyond what a position can hold
    };
    for (const std::string& line : lines)
        checkLine(reader, line);
}

// A word far longer than a line keeps is read only as far as decides the kept syllables: the line
// keeps exactly what a word of its first 4,000 letters (read whole, by rule) gives, ranges
// included, and a megabyte-long word costs no more than that.
TEST_P(ReaderRobustness, EndlessWordsKeepWhatTheirBeginningGives) {
    // No blank occurs in it, so the parser sees one word. The opening has the hyphen repeats, and
    // the part added below brings vowels often enough to fill a line within the first 4,000
    // letters.
    std::string word = "ba-a-a";
    while (word.size() < (1u << 20))
        word += "nanastrophe";
    // The first round reads with the stub rules, the second with the reader's own, since no others
    // are set. No dictionary is opened in either, so the letters alone decide the result.
    for (bool rules : {false, true}) {
        CMUDictReader r;
        if (!rules)
            r.setLetterSounds(testing::stubLetterSounds);
        // This reader is local, not the one SetUp prepared, so the mode has to be set again.
        r.keepStress = GetParam();
        PhonemeSyllables whole, head;
        LineSyllableInfo wholeAt, headAt;
        ASSERT_TRUE(r.parseLine(word.c_str(), whole, nullptr, &wholeAt));
        // The temporary string from substr lives until the end of the full expression, so its
        // c_str() stays valid for the whole parse.
        ASSERT_TRUE(r.parseLine(word.substr(0, 4000).c_str(), head, nullptr, &headAt));
        // Both results are only worth comparing at the limit: 127 proves that the long word was
        // cut rather than read to its end.
        ASSERT_EQ(whole.size(), 127u);
        EXPECT_EQ(whole, head);
        for (int k = 0; k < 126; ++k) {
            EXPECT_EQ(wholeAt.start[k], headAt.start[k]) << k;
            EXPECT_EQ(wholeAt.end[k], headAt.end[k]) << k;
        }
    }
}

// A null line counts as an empty one and succeeds. Syllables are still appended in prosody mode,
// where the end-of-line pause comes even without text, and a null range pointer is accepted.
TEST_P(ReaderRobustness, NullLine) {
    PhonemeSyllables out;
    // The stale 5 shows that the word counts are cleared by the call, unlike the syllables, which
    // are appended.
    std::vector<int> words = {5};
    EXPECT_TRUE(reader.parseLine(nullptr, out, &words, nullptr));
    EXPECT_EQ(out.size(), reader.keepStress ? 1u : 0u);
    EXPECT_TRUE(words.empty());
}

INSTANTIATE_TEST_SUITE_P(BothModes, ReaderRobustness, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Prosody" : "Plain"; });

} // namespace
} // namespace zelvar
