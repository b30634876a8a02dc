// Input the reader must survive: characters outside Latin-1, a huge word, long digit runs,
// truncated and binary dictionaries. Run under AddressSanitizer as a parser test.
#include <gtest/gtest.h>

#include <random>

#include "fr_test_support.h"

namespace zelvar {
namespace {

TEST(FrBadInput, CharactersOutsideLatin1AreSkippedButCounted) {
    FrDict d;
    frtest::openFixture(d);
    PhonemeSyllables s;
    std::vector<int> counts;
    LineSyllableInfo info;
    // Greek, Cyrillic, an emoji and a CJK ideograph around a word: only the word is read, and
    // its range still counts every character before it.
    d.parseLine("\xCE\xB1\xD0\xB6\xF0\x9F\x98\x80\xE4\xB8\xAD ami", s, &counts, &info);
    EXPECT_EQ(frtest::show(s), "a|m i");
    EXPECT_EQ(info.start[0], 5);
    EXPECT_EQ(info.end[1], 8);
}

TEST(FrBadInput, HugeWordAndDigitRunGiveABoundedResult) {
    FrDict d;
    frtest::openFixture(d);
    const std::string word(10000, 'a');
    PhonemeSyllables s;
    std::vector<int> counts;
    LineSyllableInfo info;
    d.parseLine(word.c_str(), s, &counts, &info);
    EXPECT_EQ(s.size(), 127u);
    EXPECT_EQ(counts, std::vector<int>{127});
    EXPECT_EQ(info.end[126], 10000);

    const std::string digits(10000, '7');
    PhonemeSyllables n;
    d.parseLine(digits.c_str(), n, nullptr, nullptr);
    EXPECT_EQ(n.size(), 127u);
    const std::string decimals = "1." + digits;
    PhonemeSyllables m;
    d.parseLine(decimals.c_str(), m, nullptr, nullptr);
    EXPECT_EQ(m.size(), 127u);
}

TEST(FrBadInput, RandomBytesNeverBreakTheLineReader) {
    FrDict d;
    frtest::openFixture(d);
    std::mt19937 rng(16);
    for (int i = 0; i < 300; ++i) {
        std::string line(static_cast<size_t>(rng() % 200), ' ');
        for (char& c : line)
            c = static_cast<char>(1 + rng() % 255);
        PhonemeSyllables s;
        std::vector<int> counts;
        LineSyllableInfo info;
        EXPECT_TRUE(d.parseLine(line.c_str(), s, &counts, &info));
        EXPECT_LE(s.size(), 127u);
        int total = 0;
        for (int c : counts)
            total += c;
        EXPECT_EQ(total, static_cast<int>(s.size()));
    }
    PhonemeSyllables s;
    EXPECT_TRUE(d.parseLine(nullptr, s, nullptr, nullptr));
    EXPECT_TRUE(s.empty());
}

TEST(FrBadInput, TruncatedAndBinaryDictionariesStayInBounds) {
    std::string whole;
    {
        std::ifstream in(ZV_DICTFR_FIXTURE, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 100u);
    std::mt19937 rng(7);
    std::string binary(4096, '\0');
    for (char& c : binary)
        c = static_cast<char>(rng());
    const std::string images[] = {
        whole.substr(0, whole.size() / 2),    // cut in the middle of a line
        whole.substr(0, whole.find(',') + 1), // a word and its comma, nothing more
        whole.substr(0, whole.size() - 1),    // no final line end
        binary,
        std::string(1000, '\n'),
        std::string(1000, ','),
        "*,*,*$1:",
        "",
    };
    const char* words[] = {"a", "ami", "les", "zz",     "\xFF\xFF",
                           "",  "*",   ",",   "hommes", "xylophone"};
    for (const std::string& image : images) {
        frtest::TempFile file(image);
        FrDict d;
        d.setLetterSounds(frtest::plainLetterSounds);
        EXPECT_TRUE(d.open(file.path()));
        for (const char* w : words) {
            PhonemeSyllables s;
            std::string type;
            EXPECT_TRUE(d.getEntry(w, s, type, "Vmip3s", "Da-ms"));
        }
        PhonemeSyllables s;
        d.parseLine("les amis l'homme 71", s, nullptr, nullptr);
        EXPECT_FALSE(s.empty());
    }
}

} // namespace
} // namespace zelvar
