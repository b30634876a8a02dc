// Lyric text cannot overflow the analyser's fixed text buffer or its run lengths: long katakana
// runs, very long words and lines of symbols (this suite also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include "mini_dictionary.h"

namespace japanese_test {
namespace {

using zelvar::chaSenCpp;
using zelvar::mrph_t;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(JapaneseLyricLimits, ThreeHundredKatakanaAreOneUnknownWord) {
    MiniReader m;
    // 600 bytes of Shift-JIS: a run far longer than a one-byte length could hold.
    const std::vector<const mrph_t*> best = m.reader->analyse(toSjis(repeat("ラ", 300)));
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0]->length, 600);
    EXPECT_NE(best[0]->is_undef, 0);
    EXPECT_EQ(narrow(m.reader->reading(wide(repeat("ラ", 300)))), repeat("ラ", 300));
    zelvar::PhonemeSyllables s;
    std::vector<int> counts;
    m.reader->parseLine(repeat("ラ", 300).c_str(), s, &counts, nullptr);
    EXPECT_EQ(s.size(), 127u);
    EXPECT_EQ(counts, std::vector<int>{127});
}

TEST(JapaneseLyricLimits, LongWordsAreReadWhole) {
    MiniReader m;
    struct Row {
        std::string word;
        std::string reading;
    } rows[] = {
        // 10,000 bytes of Shift-JIS: more than the 8,192-byte lattice text.
        {repeat("あ", 5000), repeat("サ", 5000)},
        {repeat("東京", 2500), repeat("トーキョー", 2500)},
        {repeat("ラ", 5000), repeat("ラ", 5000)},
        // Half-width katakana are one byte each in Shift-JIS.
        {repeat("ｱ", 9000), repeat("ｱ", 9000)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(narrow(m.reader->reading(wide(r.word))), r.reading) << r.word.size();
}

TEST(JapaneseLyricLimits, LinesOfSymbols) {
    MiniReader m;
    const std::string lines[] = {
        repeat("「」・〜", 400),     // Japanese punctuation goes to the analyser
        repeat("！？＃＄％＆", 400), // full-width symbols are skipped
        repeat("!?#&*()<>", 400),         repeat("…。、", 400),
        repeat("\xF0\x9F\x8E\xB5", 1000), // characters above U+FFFF
        repeat("\xFF\xFE\x80", 300),      // bytes that are no UTF-8
    };
    for (const std::string& line : lines) {
        zelvar::PhonemeSyllables s;
        std::vector<int> counts;
        zelvar::LineSyllableInfo info;
        EXPECT_TRUE(m.reader->parseLine(line.c_str(), s, &counts, &info));
        EXPECT_LE(s.size(), 127u);
    }
}

} // namespace
} // namespace japanese_test
