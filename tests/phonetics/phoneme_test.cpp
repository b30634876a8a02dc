// Phoneme codes, base identifiers, the fold table and the phonetic text form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "phonetics/phoneme.h"

namespace zelvar {
namespace {

// A symbol fills four bytes from the top, padded with spaces (0x20): "p" is 0x70 followed by three
// spaces. A four-character symbol leaves no padding.
TEST(PhonemeCode, PacksSymbolsWithTheFirstCharacterHighest) {
    struct Case {
        const char* symbol;
        uint32_t code;
    } cases[] = {{"p", 0x70202020u},
                 {"r\\", 0x725C2020u},
                 {"@`", 0x40602020u},
                 {"|\\|\\", 0x7C5C7C5Cu},
                 {"", 0x20202020u}};
    for (const Case& c : cases) {
        // The code is a signed 32-bit value, so it is cast before being compared with the unsigned
        // constants.
        EXPECT_EQ(static_cast<uint32_t>(makePhonemeCode(c.symbol)), c.code) << c.symbol;
        EXPECT_EQ(phonemeCodeToString(makePhonemeCode(c.symbol)), c.symbol);
    }
    // Code 0 and the code of an empty symbol, 0x20202020, are different values, yet both turn into
    // empty text.
    EXPECT_EQ(phonemeCodeToString(0), "");
    const phoneme_t none;
    const phoneme_t p(makePhonemeCode("a"));
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(p.subtype + p.accent + p.syllable + p.spare, 0);
}

// The symbol at the start of the text decides, and the longer one wins: "@`" is 35 although "@"
// alone is 34. What follows is ignored, so "Vx" is 33. Unknown text gives 0, the same as "#".
TEST(BaseIdentifiers, SymbolsAndIdentifiers) {
    struct Case {
        const char* text;
        unsigned id;
    } cases[] = {{"@`", 35}, {"@", 34}, {"r\\", 20}, {"r", 20}, {"x", 0},   {"#", 0},
                 {"", 0},    {"p", 1},  {"w", 22},   {"A", 23}, {"Vx", 33}, {"{", 24}};
    for (const Case& c : cases)
        EXPECT_EQ(string2id(c.text), c.id) << c.text;
    EXPECT_EQ(string2id(nullptr), 0u);

    // Identifiers past the table give code 0. Identifier 0 is a real entry whose symbol is "#",
    // hence 0x23 in the top byte.
    EXPECT_EQ(ID2xsampa(36), 0);
    EXPECT_EQ(ID2xsampa(1000), 0);
    EXPECT_EQ(static_cast<uint32_t>(ID2xsampa(0)), 0x23202020u);
    // Every identifier's symbol reads back as that identifier with subtype 0.
    for (unsigned id = 0; id < kBasePhonemeCount; ++id) {
        // Starting from -1 shows that the call itself writes the 0.
        int subtype = -1;
        EXPECT_EQ(xsampa2IDVAR(ID2xsampa(id), subtype), id);
        EXPECT_EQ(subtype, 0) << id;
        EXPECT_EQ(string2id(phonemeCodeToString(ID2xsampa(id)).c_str()), id);
        // The identifiers are ordered with the vowels last: "w" is 22, and "A" at 23 is the first
        // vowel.
        EXPECT_EQ(isAVowel(phoneme_t(ID2xsampa(id))), id > 22) << id;
    }
}

// Several symbols can share a base identifier and differ by subtype: "|\" is 2 with subtype 3,
// "|\|\" is 2 with subtype 4. The fold can't always be undone, since "n" and "n`" both give 17
// with subtype 0.
TEST(FoldTable, FoldsEveryLanguagesSymbols) {
    EXPECT_EQ(phonemeFoldTable().size(), 108u);
    std::set<int32_t> codes;
    for (const PhonemeFold& f : phonemeFoldTable()) {
        // insert reports false in second for a code already seen. A code listed twice could have
        // two different meanings.
        EXPECT_TRUE(codes.insert(f.code).second) << phonemeCodeToString(f.code) << " listed twice";
        EXPECT_LT(f.id, kBasePhonemeCount);
    }
    struct Case {
        const char* symbol;
        unsigned id;
        int subtype;
    } cases[] = {{"n`", 17, 0},  {"n", 17, 0},    {"|\\|\\", 2, 4}, {"|\\", 2, 3}, {"=\\", 2, 3},
                 {"5", 19, 7},   {"r\\`", 20, 7}, {"&", 34, 7},     {"1`", 35, 2}, {"}", 32, 4},
                 {"X\\", 11, 5}, {"a", 24, 1},    {"L", 19, 2},     {"?", 0, 1}};
    for (const Case& c : cases) {
        int subtype = -1;
        EXPECT_EQ(xsampa2IDVAR(makePhonemeCode(c.symbol), subtype), c.id) << c.symbol;
        EXPECT_EQ(subtype, c.subtype) << c.symbol;
        EXPECT_EQ(xsampa2ID(makePhonemeCode(c.symbol)), c.id);
    }
    // The whole code must match here, so "pp" is unknown although it starts with "p". Unknown
    // codes give identifier 0 and reset the subtype to 0. The identifier alone doesn't mark them,
    // as "?" also has 0, with subtype 1.
    for (int32_t unknown :
         {0, makePhonemeCode("x\\x"), makePhonemeCode("!"), makePhonemeCode("pp")}) {
        int subtype = 5;
        EXPECT_EQ(xsampa2IDVAR(unknown, subtype), 0u);
        EXPECT_EQ(subtype, 0);
    }
    EXPECT_TRUE(isAVowel(phoneme_t(makePhonemeCode("A"))));
    EXPECT_FALSE(isAVowel(phoneme_t(makePhonemeCode("w"))));
    EXPECT_TRUE(isAVowel(phoneme_t(makePhonemeCode("y"))));
}

// "symbol/subtype/accent" for each phoneme, syllables separated by " | ".
std::string describe(const PhonemeSyllables& syllables) {
    std::string s;
    for (size_t i = 0; i < syllables.size(); ++i) {
        if (i)
            s += " | ";
        for (size_t j = 0; j < syllables[i].size(); ++j) {
            const phoneme_t& p = syllables[i][j];
            if (j)
                s += ' ';
            s += phonemeCodeToString(p.code) + "/" + std::to_string(p.subtype) + "/" +
                 std::to_string(p.accent);
            // A wrong syllable number adds extra text, so each comparison with an expected string
            // checks the numbering too.
            if (p.syllable != i)
                s += "!syllable" + std::to_string(p.syllable);
        }
    }
    return s;
}

// Marks change the phoneme before them and are dropped when there is none. "*" with a digit sets
// the subtype and each "~" adds 8, so "a*9~" gives 17. "$" with a digit sets the accent to digit *
// 256 / 10 - 128 in whole numbers: 7 gives 179 - 128 = 51 and 5 gives 0. A "*" or "$" without a
// digit is ignored, and a digit on its own is a phoneme.
TEST(PhoneticText, ReadsSyllablesOfOneLine) {
    struct Case {
        const char* line;
        const char* syllables;
    } cases[] = {
        {"h@~$7 lo*2", "h/0/0 @/8/51 | l/0/0 o/2/0"},
        {"r\\@`", "r\\/0/0 @`/0/0"},
        {"   \t ", ""},
        {"", ""},
        {"a  \t b", "a/0/0 | b/0/0"},
        {"ra r", "r/0/0 a/0/0 | r/0/0"},
        {"@x @", "@/0/0 x/0/0 | @/0/0"},
        {"~*3$9a", "a/0/0"},
        {"a*b", "a/0/0 b/0/0"},
        {"a$", "a/0/0"},
        {"a*", "a/0/0"},
        {"a~~", "a/16/0"},
        {"a*9~", "a/17/0"},
        {"a$0 e$1 i$2 o$3 u$4 y$5 A$6 E$7 O$8 U$9",
         "a/0/-128 | e/0/-103 | i/0/-77 | o/0/-52 | u/0/-26 | y/0/0 | A/0/25 | E/0/51 | O/0/76 | "
         "U/0/102"},
        {"a*0", "a/0/0"},
        {"1,.", "1/0/0 ,/0/0 ./0/0"},
    };
    for (const Case& c : cases) {
        PhonemeSyllables out;
        AppendPhonemeString(c.line, out);
        EXPECT_EQ(describe(out), c.syllables) << '"' << c.line << '"';
    }
}

TEST(PhoneticText, AppendsAfterWhatIsThereAndTakesAnyByte) {
    // One syllable is already there, so the new ones start at index 1.
    PhonemeSyllables out(1, PhonemeSyllable(1, phoneme_t(makePhonemeCode("#"))));
    AppendPhonemeString("\xC3\xA9 b", out);
    ASSERT_EQ(out.size(), 3u);
    ASSERT_EQ(out[1].size(), 2u);
    // Bytes above 0x7F are taken one by one, so the two bytes of a UTF-8 letter become two
    // phonemes. They must be packed as unsigned values, or sign extension would spoil the code.
    EXPECT_EQ(static_cast<uint32_t>(out[1][0].code), 0xC3202020u);
    EXPECT_EQ(static_cast<uint32_t>(out[1][1].code), 0xA9202020u);
    EXPECT_EQ(out[2][0].syllable, 1) << "syllable numbers count within the line read";
    // A null line adds nothing and leaves the list as it was.
    AppendPhonemeString(nullptr, out);
    EXPECT_EQ(out.size(), 3u);
}

// Positions count characters, not bytes, and the end is exclusive: the first syllable of the
// accented row is five bytes but three characters, so it is 0 to 3. Reading stops at a newline, so
// "\n ab" has no syllables.
TEST(SyllableSeparations, CharacterRangesOfBlankSeparatedSyllables) {
    struct Case {
        const char* line;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {"  ab  cd", {{2, 4}, {6, 8}}},
        {"\xC3\xA9t\xC3\xA9 a", {{0, 3}, {4, 5}}},
        {"ab\ncd", {{0, 2}}},
        {"  \t", {}},
        {"\n ab", {}},
        {"", {}},
        {"x\t\ty\r", {{0, 1}, {3, 4}}},
    };
    for (const Case& c : cases) {
        LineSyllableInfo info;
        // -7 can't be a position, so an entry that still holds it was not written.
        for (int i = 0; i < LineSyllableInfo::kMaxSyllables; ++i)
            info.start[i] = info.end[i] = -7;
        const int n = getXsampaSyllableSeparations(c.line, &info);
        // This must be fatal, because the loop below uses n to index the expected ranges.
        ASSERT_EQ(n, static_cast<int>(c.ranges.size())) << c.line;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(info.start[k], c.ranges[k].first) << c.line << " syllable " << k;
            EXPECT_EQ(info.end[k], c.ranges[k].second) << c.line << " syllable " << k;
        }
        EXPECT_EQ(info.start[n], -7) << "entries beyond the line's syllables keep their values";
    }
}

// Each "ab " takes three characters, so syllable k starts at 3k. The last one kept, 126, covers
// 378 to 380; the other 73 are dropped.
TEST(SyllableSeparations, StopsAfter127Syllables) {
    std::string line;
    for (int i = 0; i < 200; ++i)
        line += "ab ";
    LineSyllableInfo info;
    EXPECT_EQ(getXsampaSyllableSeparations(line.c_str(), &info), 127);
    EXPECT_EQ(info.start[126], 126 * 3);
    EXPECT_EQ(info.end[126], 126 * 3 + 2);
    // The entry after the last kept syllable still has the 0 that a new LineSyllableInfo starts
    // with, as the loop at the end confirms.
    EXPECT_EQ(info.start[127], 0);
    EXPECT_EQ(getXsampaSyllableSeparations(nullptr, &info), 0);
    const LineSyllableInfo fresh;
    for (int i = 0; i < LineSyllableInfo::kMaxSyllables; ++i)
        ASSERT_EQ(fresh.start[i] + fresh.end[i], 0);
}

} // namespace
} // namespace zelvar
