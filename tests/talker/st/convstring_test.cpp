// The word loop and the rule matcher: worked cases, edge cases and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "talker/st/ctextin.h"

using acme::tos::convstring;

namespace {

std::string conv(const std::string& text, int size = 512) {
    std::string out(static_cast<std::size_t>(size) + 16, '\x7f');
    const int n = convstring(text.c_str(), out.data(), size);
    EXPECT_EQ(out[static_cast<std::size_t>(n)], 0);
    EXPECT_LT(n, size);
    EXPECT_EQ(out[static_cast<std::size_t>(size)], '\x7f') << "wrote past the buffer";
    return out.substr(0, static_cast<std::size_t>(n));
}

struct Case {
    const char* text;
    const char* phonemes;
};

const Case kCases[] = {
    {"", ""},
    {"   ", "  "},
    {"B", " BIY2 "},
    {"W", " DAH2BULYUW "},
    {"b w", " BIY2  DAH2BULYUW "},
    {"1", "  WAH2N "},
    {"12", "  WAH2N TUW2 "},
    {"1ST 2ND 3RD 5TH 8TH 10TH", " FER2ST  SEH2KUND  THER2D  FIH2FTH  EY2TH  TEH2NTH "},
    {"520ST 1040ST", " FAYV TWEHNTIY EHS TIY  TEHN FOHRTIY EHS TIY "},
    {"x520ST", " EH2KS FAY2V TUW2 ZIH2ROWST "},
    {"the", " DHAX "},
    {"the end", " DHAX  EHND "},
    {"the egg", " DHAX  EHG "},
    {"a,b", " EY2,BIY2 "},
    {"a!b;c", " EY2.BIY2.SIY2 "},
    {". .", "  POYNT   POYNT "},
    {"(hello)", " /HEHLOW "},
    {"he(ll)o", " /HEHLOW "},
    {"spin", " SPIHN "},
    {"character", " KEH1RAEKTER "},
    {"school", " SKUWL "},
    {"nation", " NEYSHAXN "},
};

} // namespace

TEST(Convstring, WorkedCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(conv(c.text), c.phonemes);
    }
}

TEST(Convstring, LowerCaseConvertsLikeUpperCase) {
    for (const char* t : {"Hello World", "the quick brown fox", "Atari ST speech", "don't stop"}) {
        std::string upper(t);
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(conv(t), conv(upper)) << t;
    }
}

TEST(Convstring, HostileInputStaysInsideTheBuffer) {
    const std::string long_word(10000, 'x');
    std::string high;
    for (int c = 128; c < 256; ++c)
        high += static_cast<char>(c);
    const std::string cases[] = {
        long_word,
        high,
        "!!!???...,,,;;;",
        std::string(600, '.'),
        "b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b "
        "b "
        "b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b "
        "b "
        "b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b b "
        "b ",
        "w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w."
        "w."
        "w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w.w."
        "w.",
    };
    for (const auto& text : cases) {
        for (int size : {512, 64, 35, 2, 1})
            conv(text, size);
    }
    // Bytes above 127 are dropped, so they leave a word empty.
    EXPECT_EQ(conv(high), "  ");
    // A 10,000-letter word is read in pieces of 125 letters; the output is cut, not overrun.
    EXPECT_GT(conv(long_word).size(), 400u);
}

TEST(Convstring, LongWordIsSplitAfter125Characters) {
    // 125 B's then one more: the last B becomes a word of its own and is spelled.
    const std::string word(126, 'B');
    const std::string out = conv(word);
    EXPECT_NE(out.find(" BIY2 "), std::string::npos) << out;
}

TEST(Convstring, ContextClassCodes) {
    struct C {
        const char* text; // the character under test is at index 1 (after the word's space)
        char code;
        int left;  // pchkspec at that character
        int right; // schkspec at that character
    };
    const C cases[] = {
        {" A", 1, 0, 0},   {" .", 1, 1, 1},       {" E", 2, 1, 1},   {" B", 2, 0, 0},
        {" B", 3, 1, 1},   {" L", 4, 0, 0},       {" V", 4, 1, 1},   {" X", 5, 1, 1},
        {" T", 5, 0, 0},   {" CH", 5, 1, 2},      {" SH", 6, 1, 2},  {" TH", 6, 1, 2},
        {" Y", 7, 1, 1},   {" A", 8, 4096, 4096}, {" STR", 8, 1, 3}, {" ING", 9, 0, 3},
        {" ELY", 9, 0, 3}, {" EFUL", 9, 0, 4},    {" ED", 9, 0, 2},  {" E", 9, 0, 1},
        {" EX", 9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " code " + std::to_string(c.code));
        EXPECT_EQ(acme::tos::schkspec(c.text + 1, c.code), c.right);
        if (c.code != 5 && c.code != 6) {
            EXPECT_EQ(acme::tos::pchkspec(c.text + 1, c.code), c.left);
        }
    }
    // Pairs are recognised from their H on the left.
    EXPECT_EQ(acme::tos::pchkspec(" CH" + 2, 5), 2);
    EXPECT_EQ(acme::tos::pchkspec(" TH" + 2, 5), 0);
    EXPECT_EQ(acme::tos::pchkspec(" TH" + 2, 6), 2);
    EXPECT_EQ(acme::tos::pchkspec(" STR" + 3, 8), 3);
}

// Once the output has reached the limit, only the first rule of a group is tried: inside a word
// the first rules (a letter spelled alone between non-letters, or "A.") fail and the letters
// are dropped, while a letter standing alone still reads. Worked from group C's table: "C"
// before "A" takes the group's last rule, "K".
TEST(Convstring, OnlyFirstRulesPastTheLimit) {
    const struct {
        const char* word; // the word buffer: a space, the word
        int limit;        // output bytes after which only first rules are tried
        const char* phonemes;
    } cases[] = {{" CAT", 0, " "}, {" C", 0, " SIY2"}, {" CAT", 2, " K"}, {" B", 0, " BIY2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.word << " limit " << c.limit);
        char out[128];
        std::memset(out, 0x7f, sizeof out);
        const int n = acme::tos::convword(c.word, out, out + c.limit, out + 100);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.phonemes);
        EXPECT_EQ(out[n], 0);
    }
    // Far from the limit the whole group is tried, as convstring does for short texts.
    char out[128];
    const int n = acme::tos::convword(" CAT", out, out + 100, out + 120);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)) + " ", conv("CAT"));
}
