// Numbers are read as a sequence of number words, each looked up like any word: compare with the
// same words looked up one by one.
#include <gtest/gtest.h>

#include <sstream>

#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::show;

// The expected text comes from the same reader by way of getEntry, so the tests check which words
// a number turns into, not how those words sound.
class EnglishNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        // Words such as "ten" and "fifteen" are not in the fixture dictionary, so they are read by
        // the stub rules.
        reader.setLetterSounds(testing::stubLetterSounds);
        ASSERT_TRUE(reader.open(testing::writeFixtureDictionary("zv_numbers.dict")));
    }
    // getEntry appends to the list, so the words' syllables follow one another just as they do in
    // a number.
    std::string wordsRead(const std::string& words) {
        PhonemeSyllables out;
        std::istringstream in(words);
        std::string w;
        while (in >> w)
            reader.getEntry(w, out);
        return show(out);
    }
    CMUDictReader reader;
};

// Digits are read in groups of three, and a group of zeros is left out: 1000001000 has no
// "million". Leading zeros are dropped, but a number made only of zeros is read as one "zero".
// From 24 zeros on, the group is called "gazillion".
TEST_F(EnglishNumbers, GetNumber) {
    struct Row {
        std::string digits;
        const char* words;
    } rows[] = {
        {"1205", "one thousand two hundred five"},
        {"100", "one hundred"},
        {"1000", "one thousand"},
        {"1001", "one thousand one"},
        {"1000000", "one million"},
        {"1000001000", "one billion one thousand"},
        {"007", "seven"},
        {"0", "zero"},
        {"00", "zero"},
        {"000000", "zero"},
        {"10", "ten"},
        {"15", "fifteen"},
        {"20", "twenty"},
        {"21", "twenty one"},
        {"40", "fourty"},
        {"110", "one hundred ten"},
        {"011", "eleven"},
        {"999", "nine hundred ninety nine"},
        {std::string("1") + std::string(27, '0'), "one gazillion"},
        {std::string("2") + std::string(21, '0'), "two sextillion"},
        {std::string("2") + std::string(24, '0'), "two gazillion"},
        {std::string("3") + std::string(18, '0'), "three quintillion"},
        {std::string("12") + std::string(12, '0') + "013", "twelve quadrillion thirteen"},
        {std::string("5") + std::string(12, '0'), "five trillion"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables out;
        EXPECT_TRUE(reader.getNumber(r.digits, out));
        EXPECT_EQ(show(out), wordsRead(r.words)) << r.digits;
    }
}

TEST_F(EnglishNumbers, DecimalsAndDigits) {
    PhonemeSyllables out;
    // Decimals are read digit by digit, so the leading zero is spoken here, while getNumber drops
    // it.
    EXPECT_TRUE(reader.getDecimals("05", out));
    EXPECT_EQ(show(out), wordsRead("zero five"));
    // Values without a single word of their own, such as 21, add nothing, and the call still
    // returns true.
    for (int noWord : {21, 25, 31, 99, 100, -1}) {
        PhonemeSyllables none;
        EXPECT_TRUE(reader.getDigit(noWord, none));
        EXPECT_TRUE(none.empty()) << noWord;
    }
}

// The digits count as one word, so the 127 syllables kept are all reported in a single entry.
TEST_F(EnglishNumbers, AVeryLongNumberStaysWithinTheLine) {
    const std::string digits(5000, '7');
    PhonemeSyllables out;
    std::vector<int> words;
    reader.parseLine(digits.c_str(), out, &words, nullptr);
    EXPECT_EQ(out.size(), 127u);
    EXPECT_EQ(words, std::vector<int>{127});
}

} // namespace
} // namespace zelvar
