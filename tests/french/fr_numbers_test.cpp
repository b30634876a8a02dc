// Numbers and symbols read as French words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fr_test_support.h"

namespace zelvar {
namespace {

std::string flatText(const PhonemeSyllables& s) {
    return frtest::show(s);
}

// Sends the expected text through the phoneme parser, so both sides are compared in the same shown
// form and a space in the table marks a syllable boundary.
std::string phonetic(const char* text) {
    PhonemeSyllables s;
    AppendPhonemeString(text, s);
    return flatText(s);
}

// The end of a number word depends on what follows: 18 is "diz Hit", but in 18000 the t is dropped
// before "mil". One thousand is said without "un", one million with it. Leading zeros are ignored,
// so "007" reads as 7, while "000" is still one zero. The row ending in "ga zi ljO~" is too large
// for a 64-bit integer, so the digits have to be worked on as text.
TEST(FrNumbers, ReadAsFrenchNumberWords) {
    struct Row {
        const char* digits;
        const char* text; // the phonetic text the number reads as
    } rows[] = {
        {"0", "ze Ro"},
        {"000", "ze Ro"},
        {"7", "sEt"},
        {"16", "sEz"},
        {"17", "dis sEt"},
        {"18", "diz Hit"},
        {"20", "vE~"},
        {"21", "vE~t e 9~"},
        {"22", "vE~t d2"},
        {"30", "tRA~t"},
        {"45", "ka RA~t sE~k"},
        {"61", "swa sA~t e 9~"},
        {"70", "swa sA~t dis"},
        {"71", "swa sA~t e O~z"},
        {"77", "swa sA~t dis sEt"},
        {"80", "ka tR@ vE~"},
        {"81", "ka tR@ vE~ 9~"},
        {"90", "ka tR@ vE~ dis"},
        {"91", "ka tR@ vE~ O~z"},
        {"99", "ka tR@ vE~ diz n9f"},
        {"100", "sA~"},
        {"101", "sA~ 9~"},
        {"200", "d2 sA~"},
        {"600", "si sA~"},
        {"1000", "mil"},
        {"1001", "mil 9~"},
        {"2000", "d2 mil"},
        {"6000", "si mil"},
        {"18000", "diz Hi mil"},
        {"101000", "sA~ 9~ mil"},
        {"1000000", "9~ mi ljO~"},
        {"2000001", "d2 mi ljO~ 9~"},
        {"1000000000", "9~ mi ljAR"},
        {"1000000000000000000000000000", "9~ ga zi ljO~"},
        {"007", "sEt"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables s;
        FrDict::procNumber(std::wstring(r.digits, r.digits + std::strlen(r.digits)), s);
        EXPECT_EQ(flatText(s), phonetic(r.text)) << r.digits;
    }
}

TEST(FrNumbers, DigitByDigitAndSymbols) {
    PhonemeSyllables s;
    // Digit by digit the leading zero is spoken, unlike in procNumber.
    FrDict::procDigits(L"05", s);
    EXPECT_EQ(flatText(s), phonetic("ze Ro sE~k"));
    struct Row {
        const wchar_t* token;
        const char* text;
    } rows[] = {
        {L"%", "puR sA~"},   {L"$", "dO lAr"}, {L"+", "plys"},  {L"-", "mwE~"}, {L".", "pwE~"},
        {L"\u20AC", "2 Ro"}, {L"=", ""},       {L"\u3002", ""}, {L"&", ""},
    };
    for (const Row& r : rows) {
        PhonemeSyllables p;
        // A symbol without a reading, such as "&", adds no phonemes and is not an error.
        FrDict::procPunctuation(r.token, p);
        EXPECT_EQ(flatText(p), phonetic(r.text));
    }
    PhonemeSyllables pct;
    FrDict::procPunctuation(L"%", pct);
    // Stops the test here if the count is wrong, since the next line indexes the second syllable.
    ASSERT_EQ(pct.size(), 2u);
    EXPECT_EQ(pct[1][1].subtype, 8); // the A of "cent" is nasal
}

} // namespace
} // namespace zelvar
