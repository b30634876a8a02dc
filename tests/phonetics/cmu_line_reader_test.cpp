// The English reader's line parsing over a small dictionary and fixed letter-to-sound rules.
#include <gtest/gtest.h>

#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::show;

class EnglishLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { path_ = testing::writeFixtureDictionary("zv_line_reader.dict"); }
    void SetUp() override {
        reader.setLetterSounds(testing::stubLetterSounds);
        ASSERT_TRUE(reader.open(path_));
    }
    inline static std::string path_;
    CMUDictReader reader;
};

struct Range {
    int start, end;
    bool operator==(const Range&) const = default;
};

struct LineCase {
    const char* line;
    const char* syllables;
    std::vector<Range> ranges; // empty: not checked
    std::vector<int> words;    // empty: not checked
};

TEST_F(EnglishLine, Cases) {
    const LineCase cases[] = {
        {"", "", {}, {}},
        {"   ", "", {}, {}},
        {"hello world", "h.@ | l.o.U | w.A.r\\.l.d", {{0, 2}, {2, 5}, {5, 11}}, {2, 1}},
        {"  love  ", "l.V.v", {{0, 8}}, {1}},
        {"lo-o-ove", "l.V | V | V.v", {{0, 3}, {3, 5}, {5, 8}}, {3}},
        {"3.14", "T.r\\.i | p.O.I.n.t | w.V.n | f.O.r\\", {{0, 1}, {1, 2}, {2, 4}, {2, 4}}, {4}},
        {"-5", "m.A.I | n.@.s | f.A.I.v", {}, {3}},
        {"1,000", "w.V.n | z.I | r\\.o.U", {}, {3}},
        {"Hi.", "h.A.I.#", {{0, 3}}, {1}},
        {".", "#", {{0, 1}}, {1}},
        {"Hi, you?", "h.A.I | j.u", {{0, 2}, {2, 8}}, {1, 1}},
        {"boy", "b.o.I", {}, {}},
        {"BOYS", "b.o.I.z", {}, {}},
        {"don't", "d.o.U.n.t", {}, {}},
        {"aaa", "{ | { | {", {}, {}}, // on the first line of the file: read by rule
        {"+ = $", "p.l.V.s | i | k.w.@.l.z | d.A | l.@`.z", {}, {1, 2, 2}},
        {"[h E l oU]", "h | E | l | o.U", {{0, 2}, {2, 4}, {4, 6}, {6, 10}}, {1, 1, 1, 1}},
        {"[h E] love", "h | E | l.V.v", {}, {1, 1, 1}},
        {"a[b]c", "@ | b | k", {}, {3}},
        {"'-'", " | ", {}, {2}}, // the apostrophe reads as silent: an empty syllable, doubled
        {"no-ope", "", {}, {0}}, // found with an empty pronunciation: nothing to double
        {"'\xe3\x83\xbc", "", {}, {1}}, // a long mark after an empty syllable has nothing to repeat
        {"hello-world", "h.@ | l.o.U | w.A.r\\.l.d", {}, {3}},
        // Ranges without a vowel letter widen: forward to just past the next vowel, or, for the
        // last range, back to the one before it.
        {"b-b-ba", "b.{ | { | {", {{0, 6}, {2, 6}, {4, 6}}, {3}},
        {"ab-b", "e.I | b.i | i", {{0, 1}, {0, 3}, {0, 4}}, {3}},
        {"b-b-b", "b | b | b", {{0, 5}, {2, 5}, {0, 5}}, {3}},
        {"ab-5", "e.I | b.i | m.A.I | n.@.s | f.A.I.v", {}, {5}},
        {"\xe3\x81\x8d\xe3\x82\x83", "k.j.a", {{0, 2}}, {1}},            // kya
        {"\xe3\x81\x97\xe3\x82\x83", "S.a", {}, {}},                     // sha
        {"\xe3\x81\x8b\xe3\x81\xa3\xe3\x81\x9f", "k.a.t | t.a", {}, {}}, // katta
        {"\xe3\x82\xab", "k.a", {}, {}},                                 // katakana ka
        {"\xe3\x81\x8b\xe3\x83\xbc", "k.a | a", {}, {}},                 // ka, long mark
        {"caf\xc3\xa9 love", "k.{.f | l.V.v", {{0, 3}, {3, 9}}, {1, 1}},
    };
    for (const LineCase& c : cases) {
        PhonemeSyllables out;
        std::vector<int> words = {99};
        LineSyllableInfo info;
        for (int k = 0; k < LineSyllableInfo::kMaxSyllables; ++k)
            info.start[k] = info.end[k] = -7;
        EXPECT_TRUE(reader.parseLine(c.line, out, &words, &info));
        EXPECT_EQ(show(out), c.syllables) << c.line;
        if (!c.words.empty()) {
            EXPECT_EQ(words, c.words) << c.line;
        }
        for (size_t k = 0; k < c.ranges.size(); ++k)
            EXPECT_EQ((Range{info.start[k], info.end[k]}), c.ranges[k])
                << c.line << " syllable " << k;
        if (out.empty()) {
            EXPECT_EQ(info.start[0], -7) << c.line << ": positions untouched";
        }
    }
}

TEST_F(EnglishLine, ProsodyModeMarksStressAndPauses) {
    reader.keepStress = true;
    struct Row {
        const char* line;
        const char* syllables;
        std::vector<std::vector<int>> subtypes; // per syllable, per phoneme
    } rows[] = {
        {"", "#", {{56}}},
        {"   ", "#", {{56}}},
        {".", "# | #", {{8}, {56}}},
        {"Hi, you?", "h.A.I | # | j.u | # | #", {{128, 128, 128}, {16}, {64, 64}, {48}, {56}}},
        {"this hello", "D.I.s | h.@ | l.o.U | #", {{64, 64, 64}, {64, 64}, {128, 128, 128}, {56}}},
        {"Hi. ok: cat; no!",
         "h.A.I | # | A.k | # | k.{.t | # | n.A | # | #",
         {{128, 128, 128}, {8}, {0, 0}, {24}, {0, 0, 0}, {32}, {0, 0}, {40}, {56}}},
        {"blabla", "b.l.{ | b.l.{ | #", {{128, 128, 128}, {0, 0, 0}, {56}}},
    };
    for (const Row& r : rows) {
        PhonemeSyllables out;
        reader.parseLine(r.line, out, nullptr, nullptr);
        EXPECT_EQ(show(out), r.syllables) << r.line;
        std::vector<std::vector<int>> subtypes;
        for (const auto& s : out) {
            subtypes.emplace_back();
            for (const phoneme_t& p : s)
                subtypes.back().push_back(p.subtype);
        }
        EXPECT_EQ(subtypes, r.subtypes) << r.line;
    }
}

TEST_F(EnglishLine, LinesAppendBehindEachOther) {
    PhonemeSyllables out;
    LineSyllableInfo info;
    reader.parseLine("hello", out, nullptr, &info);
    reader.parseLine("you love", out, nullptr, &info);
    EXPECT_EQ(show(out), "h.@ | l.o.U | j.u | l.V.v");
    EXPECT_EQ((Range{info.start[0], info.end[0]}), (Range{0, 3})); // this line's first syllable
    EXPECT_EQ((Range{info.start[1], info.end[1]}), (Range{3, 8}));
}

TEST_F(EnglishLine, KanaNeverReachesIntoTheLineBefore) {
    // A small tsu or small kana opening a line must not change the previous line's syllables.
    const char* lines[] = {"\xe3\x81\xa3\xe3\x81\x8b", // small tsu, ka
                           "\xe3\x82\x83",             // small ya
                           "\xe3\x83\xbc",             // long mark alone
                           "\xe3\x82\x93"};            // n
    const char* expected[] = {"k.a", "j.a", "", "n"};
    for (size_t i = 0; i < 4; ++i) {
        PhonemeSyllables out;
        reader.parseLine("hi", out, nullptr, nullptr);
        reader.parseLine(lines[i], out, nullptr, nullptr);
        EXPECT_EQ(show(out, 0).substr(0, 5), "h.A.I") << i;
        EXPECT_EQ(out[0].size(), 3u) << i;
        EXPECT_EQ(show(out, 1), expected[i]) << i;
    }
}

TEST_F(EnglishLine, AtMost127SyllablesAndTheWordCountsFollow) {
    std::string manyWords;
    for (int i = 0; i < 130; ++i)
        manyWords += "a ";
    std::string oneLongWord;
    for (int i = 0; i < 200; ++i)
        oneLongWord += "la";
    struct Row {
        std::string line;
        bool prosody;
        size_t counts;
    } rows[] = {{manyWords, false, 130},
                {manyWords, true, 130},
                {oneLongWord, false, 1},
                {oneLongWord, true, 1}};
    for (const Row& r : rows) {
        reader.keepStress = r.prosody;
        PhonemeSyllables out = {{phoneme_t(makePhonemeCode("p"))}}; // an earlier line's syllable
        std::vector<int> words;
        LineSyllableInfo info;
        reader.parseLine(r.line.c_str(), out, &words, &info);
        EXPECT_EQ(out.size(), 1u + 127u);
        ASSERT_EQ(words.size(), r.counts);
        int total = 0;
        for (int n : words) {
            EXPECT_GE(n, 0);
            total += n;
        }
        EXPECT_EQ(total, 127);
        if (r.counts == 130) {
            EXPECT_EQ(words[126], 1);
            EXPECT_EQ(words[127], 0);
            EXPECT_EQ((Range{info.start[126], info.end[126]}), (Range{251, 253}));
        } else {
            EXPECT_EQ((Range{info.start[126], info.end[126]}), (Range{252, 254}));
        }
    }
}

TEST_F(EnglishLine, TheCutKeepsChangesMadeByLaterCharacters) {
    // Syllable 128 is cut, but a small kana after a small tsu still doubles its consonant onto
    // syllable 127, which is kept; whatever follows later reaches nothing that is kept.
    std::string line;
    for (int i = 0; i < 127; ++i)
        line += "a ";
    line += "\xe3\x81\x8b\xe3\x81\xa3\xe3\x82\x83"; // ka, small tsu, small ya
    for (const char* tail : {"", " love love", " 123456789 3.14159 \xe3\x81\xa3\xe3\x82\x83"}) {
        PhonemeSyllables out;
        std::vector<int> words;
        reader.parseLine((line + tail).c_str(), out, &words, nullptr);
        ASSERT_EQ(out.size(), 127u) << tail;
        EXPECT_EQ(show(out, 125), "@ | @.k") << tail;
        EXPECT_EQ(words[126], 1) << tail;
        EXPECT_EQ(words[127], 0) << tail;
    }
}

} // namespace
} // namespace zelvar
