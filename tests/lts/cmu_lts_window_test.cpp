// The English letter window: shifting, the reader's framing of a word, the letter switch and the
// class table.
#include <gtest/gtest.h>

#include <string>

#include "lts/cmu_lts.h"
#include "tests/lts/lts_test_words.h"

namespace {

using ltstest::classesOf;
using ltstest::forEachWindow;
using ltstest::slotsOf;
using ltstest::windowOf;

// The slots start as the character '0', not the value zero. The current character is then no
// letter, which makes the window silent.
TEST(CmuLtsWindow, FreshWindowIsAllZeroMarksAndSilent) {
    acme::cmuLts w;
    EXPECT_EQ(slotsOf(w), "0000000");
    EXPECT_EQ(w.getLtsPhonemes(), 0);
    // Starting from -1 shows that each output is written, not merely left alone. The OR of the
    // three is zero only when all of them are.
    int p1 = -1, p2 = -1, p3 = -1;
    w.getPhonemes(p1, p2, p3);
    EXPECT_EQ(p1 | p2 | p3, 0);
}

TEST(CmuLtsWindow, ShiftInLowerCasesAsciiOnlyAndReturnsTheStoredValue) {
    struct Case {
        int in, stored;
    };
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a range that is one too
    // wide at either end.
    const Case cases[] = {{'B', 'b'},
                          {'Z', 'z'},
                          {'A', 'a'},
                          {'b', 'b'},
                          {'#', '#'},
                          {'0', '0'},
                          {'\'', '\''},
                          {'@', '@'},
                          {'[', '['},
                          // Bytes above 127 from a signed char, and the same as unsigned values.
                          {-61, -61},
                          {-87, -87},
                          {0xC9, 0xC9},
                          {-1, -1},
                          {0, 0}};
    for (const Case& c : cases) {
        acme::cmuLts w;
        EXPECT_EQ(w.shiftIn(c.in), c.stored) << c.in;
        // A new character enters at the far right, so it takes three more shifts to become the
        // current letter.
        EXPECT_EQ(w.nl3, c.stored) << c.in;
    }
}

TEST(CmuLtsWindow, SevenShiftsFillTheWindowOldestFirst) {
    acme::cmuLts w;
    for (char c : std::string("ABCDEFG"))
        w.shiftIn(c);
    EXPECT_EQ(slotsOf(w), "abcdefg");
    // The eighth shift drops the oldest character, 'a', and moves each of the others one slot
    // towards pl3.
    w.shiftIn('h');
    EXPECT_EQ(slotsOf(w), "bcdefgh");
}

// The reader frames "#word#00": one window per character, positioned on it.
TEST(CmuLtsWindow, ReaderFramingGivesOneWindowPerCharacter) {
    struct Case {
        const char* word;
        std::vector<std::string> windows;
    };
    // The leading zeros come from the fresh window and the trailing ones from the framing. For "x"
    // the five characters "#x#00" are shifted in, leaving "00#x#00" with the letter in the middle.
    // Without the two closing zeros the last letter would never reach the middle slot. An empty
    // word gives no window at all.
    const Case cases[] = {
        {"", {}},
        {"x", {"00#x#00"}},
        {"xy", {"00#xy#0", "0#xy#00"}},
        {"heart", {"00#hear", "0#heart", "#heart#", "heart#0", "eart#00"}},
        {"Lamb", {"00#lamb", "0#lamb#", "#lamb#0", "lamb#00"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        forEachWindow(c.word, [&](const acme::cmuLts& w) { got.push_back(slotsOf(w)); });
        EXPECT_EQ(got, c.windows) << c.word;
    }
}

TEST(CmuLtsWindow, OnlyLowerCaseLettersReachTheTrees) {
    // Current characters that are not 'a' to 'z' are silent whatever surrounds them.
    const int notLetters[] = {'\'', '#', '0', 'A', 'Z', '`', '{', '-', 0xE9, -23, -1, 0, 1000};
    for (int c : notLetters) {
        acme::cmuLts w = windowOf("#ab?cd#");
        // Written straight into the slot, past the lower-casing of shiftIn, so 'A' and 'Z' really
        // arrive as capitals. '`' and '{' are the neighbours of 'a' and 'z'.
        w.ltr = c;
        EXPECT_EQ(w.getLtsPhonemes(), 0) << c;
        int p1 = -1, p2 = -1, p3 = -1;
        w.getPhonemes(p1, p2, p3);
        EXPECT_EQ(p1 | p2 | p3, 0) << c;
    }
    // Index 3 is the apostrophe, which has its own window and class when the word goes through the
    // reader.
    EXPECT_EQ(classesOf("don't")[3], 0);
}

TEST(CmuLtsWindow, QIsAlwaysK) {
    for (const char* window : {"00#q#00", "00#quic", "abcqxyz", "#'#q'#0", "zzzqzzz"})
        EXPECT_EQ(windowOf(window).getLtsPhonemes(), 50) << window;
}

TEST(CmuLtsWindow, SlotValuesNoQuestionNamesTakeTheOtherwiseBranch) {
    // A 'v' before 's' with 'n' two letters back is 'f'; with anything unnamed there it is 'v'.
    EXPECT_EQ(windowOf("#novs#0").getLtsPhonemes(), 52);
    // The braces make each element an int, since a list mixing char and int would not deduce one
    // type. 'N' is set directly and stays a capital, so it does not count as the 'n' the question
    // names.
    for (int odd : {int{'\''}, -23, 0xE9, int{'N'}, int{'1'}, 0}) {
        acme::cmuLts w = windowOf("#novs#0");
        w.pl2 = odd;
        EXPECT_EQ(w.getLtsPhonemes(), 53) << odd;
    }
}

// Symbols of the 80 rows; a blank-separated list, "-" for a silent row.
// clang-format off
const char* const kRows[acme::cmuLts::kClassCount] = {
    "-",     "i",     "i",     "I",     "I",     "A I",   "A I",   "e I",   "e I",   "E",
    "E",     "{",     "{",     "A",     "A",     "O",     "O",     "{ U",   "{ U",   "V",
    "V",     "@",     "@`",    "@`",    "o U",   "o U",   "O I",   "O I",   "u",     "u",
    "U",     "U",     "w { U", "w V",   "w @",   "w e I", "j @",   "j u",   "j u",   "j U",
    "j @`",  "j @`",  "@ l",   "@ m",   "m {",   "m @",   "p",     "b",     "t",     "d",
    "k",     "g",     "f",     "v",     "T",     "D",     "s",     "z",     "t S",   "d Z",
    "S",     "Z",     "h",     "m",     "n",     "n j",   "N",     "l",     "r\\",   "j",
    "w",     "k s",   "g z",   "k S",   "g Z",   "t s",   "-",     "-",     "-",     "-",
};
// clang-format on

std::string symbol(int code) {
    // Undoes the packing: takes the bytes from the highest down, then strips the padding, so
    // 0x725C2020 becomes "r\".
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFF);
        s.push_back(c);
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST(CmuLtsClasses, EveryRowGivesItsPhonemesPackedHighByteFirst) {
    for (int c = 0; c < acme::cmuLts::kClassCount; ++c) {
        int p[3] = {-1, -1, -1};
        // The outputs start at -1, so a slot the call left unwritten would show up as a wrong
        // symbol instead of passing for an empty one.
        acme::cmuLts::classPhonemes(c, p[0], p[1], p[2]);
        std::string got;
        for (int code : p) {
            if (code == 0)
                continue;
            // The separator goes in only between symbols, giving "t S" for class 58 with no blank
            // at either end, as kRows spells it.
            if (!got.empty())
                got += ' ';
            got += symbol(code);
        }
        EXPECT_EQ(got.empty() ? "-" : got, kRows[c]) << "class " << c;
        // Codes stop at the first empty slot: no gap before a later phoneme.
        EXPECT_TRUE(p[0] != 0 || (p[1] == 0 && p[2] == 0)) << c;
        EXPECT_TRUE(p[1] != 0 || p[2] == 0) << c;
    }
    // These codes are checked as raw numbers because symbol() would hide a change in the padding.
    // 0x62 is 'b' and 0x20 a space, so class 47 is 'b' with three spaces.
    int p1, p2, p3;
    acme::cmuLts::classPhonemes(68, p1, p2, p3);
    EXPECT_EQ(static_cast<uint32_t>(p1), 0x725C2020u);
    acme::cmuLts::classPhonemes(22, p1, p2, p3);
    EXPECT_EQ(static_cast<uint32_t>(p1), 0x40602020u);
    acme::cmuLts::classPhonemes(47, p1, p2, p3);
    EXPECT_EQ(static_cast<uint32_t>(p1), 0x62202020u);
    // A class with one phoneme leaves the other two outputs at zero, not at a code made of spaces.
    EXPECT_EQ(p2 | p3, 0);
}

TEST(CmuLtsClasses, ClassesOutsideTheTableAreSilent) {
    // 80 is the first class past the table and -1 the last before it. The smallest int is written
    // as a subtraction because 2147483648 does not fit in a 32-bit int before the minus sign
    // applies.
    for (int c : {-1, 80, 1000, -2147483647 - 1}) {
        int p1 = -1, p2 = -1, p3 = -1;
        acme::cmuLts::classPhonemes(c, p1, p2, p3);
        EXPECT_EQ(p1 | p2 | p3, 0) << c;
    }
}

} // namespace
