// Reading pronouncing dictionaries in the CMU layout.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/lts/real_words.h"
#include "tools/lts/pronouncing_dict.h"

namespace {

using ltstool::DictEntry;
using ltstool::DictStats;

// Joins the phones with single spaces so that a whole pronunciation compares as one string. A
// stress of 0 or more is appended as a digit, as in "EY1"; a phone read without a mark has a
// negative stress and prints its bare name.
std::string spell(const DictEntry& e) {
    std::string s;
    for (const auto& p : e.phones) {
        if (!s.empty())
            s += ' ';
        s += ltstool::arpabetName(p.base);
        if (p.stress >= 0)
            s += static_cast<char>('0' + p.stress);
    }
    return s;
}

TEST(PronouncingDict, ReadsFirstPronunciationsOfPlainWords) {
    std::istringstream in(";;; comment line\n"
                          "\n"
                          "A  EY1\n"
                          "A(1)  AH0\n"
                          "HEART  HH AA1 R T\r\n"
                          "DON'T  D OW1 N T\n"
                          "abandon AH B AE N D AH N\n"
                          "abandon(2) AH B AE N D AH N\n"
                          "C1 S IY W AH N\n"
                          "A.B.  EY1 B IY1\n"
                          "M-8 EH M EY T\n"
                          "BAD  B AE5 D\n"
                          "BADD  B1 AE1 D\n"
                          "EMPTY\n"
                          "ODD  B XX\n"
                          "GREEN  G R IY1 N\n");
    std::vector<DictEntry> out;
    DictStats st;
    ltstool::readPronouncingDict(in, out, st);
    // The loop below indexes want by out's size, so a sixth entry would read past the array if the
    // test went on.
    ASSERT_EQ(out.size(), 5u);
    const std::pair<const char*, const char*> want[] = {{"a", "EY1"},
                                                        {"heart", "HH AA1 R T"},
                                                        {"don't", "D OW1 N T"},
                                                        {"abandon", "AH B AE N D AH N"},
                                                        {"green", "G R IY1 N"}};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].word, want[i].first);
        EXPECT_EQ(spell(out[i]), want[i].second);
    }
    // The text has 16 lines; the comment and the blank one are not counted. The 14 left divide
    // into 5 entries, 2 alternates, 3 skipped and 4 malformed.
    EXPECT_EQ(st.lines, 14u);
    EXPECT_EQ(st.alternates, 2u);
    EXPECT_EQ(st.skipped, 3u);   // C1, A.B., M-8
    EXPECT_EQ(st.malformed, 4u); // AE5, B1, no phones, XX
}

TEST(PronouncingDict, BinaryNoiseIsSkippedNotTrusted) {
    std::string noise;
    // 7919 is odd, so each run of 256 steps yields all 256 byte values once, line feeds and zero
    // bytes included; 4096 steps repeat that 16 times.
    for (int i = 0; i < 4096; ++i)
        noise.push_back(static_cast<char>((i * 7919) & 0xFF));
    // The leading line feed closes the last line of noise, so HEART starts a line of its own and
    // must be the last entry.
    std::istringstream in(noise + "\nHEART  HH AA1 R T\n");
    std::vector<DictEntry> out;
    DictStats st;
    ltstool::readPronouncingDict(in, out, st);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().word, "heart");
    for (const auto& e : out)
        for (char c : e.word)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '\'');
}

TEST(PronouncingDict, ReadsTheInstalledDictionary) {
    const auto words = ltstest::realWords();
    ASSERT_GT(words.size(), 120000u);
    const auto table = std::find_if(words.begin(), words.end(),
                                    [](const DictEntry& e) { return e.word == "table"; });
    ASSERT_NE(table, words.end());
    // No digits appear because the installed copy carries no stress marks.
    EXPECT_EQ(spell(*table), "T EY B AH L");
    std::vector<DictEntry> none;
    DictStats st;
    std::string error;
    EXPECT_FALSE(ltstool::loadPronouncingDict("/nonexistent/dict", none, st, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
