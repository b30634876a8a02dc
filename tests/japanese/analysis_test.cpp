// The lattice analysis over the mini dictionary, whose costs are known: connections from the
// start cost 10000 (default cells) or 4 (cell 2,5), all others 2; every word weighs 10; unknown
// words cost 30000.
#include <gtest/gtest.h>

#include "mini_dictionary.h"

namespace japanese_test {
namespace {

using zelvar::chaSenCpp;
using zelvar::mrph_t;

struct Found {
    std::string surface; // UTF-8
    bool unknown;
};

std::vector<Found> analyse(chaSenCpp& r, const std::string& utf8) {
    std::vector<Found> out;
    for (const mrph_t* m : r.analyse(toSjis(utf8))) {
        std::wstring w;
        r.literals().convert_sjis_to_unicode(
            std::string(m->keyword, static_cast<size_t>(m->length)), w);
        out.push_back({narrow(w), m->is_undef != 0});
    }
    return out;
}

std::string joined(const std::vector<Found>& v) {
    std::string s;
    for (const Found& f : v)
        s += (s.empty() ? "" : "/") + f.surface + (f.unknown ? "?" : "");
    return s;
}

TEST(JapaneseAnalysis, BestPathsOverTheMiniDictionary) {
    MiniReader m;
    struct Row {
        const char* word;
        const char* morphemes; // "?" marks an unknown word
        const char* reading;
    } rows[] = {
        // The whole key is cheaper than its two halves (one connection less).
        {"東京", "東京", "トーキョー"},
        // Equal totals for あい+う and あ+いう: the path made first (いう, registered at the
        // earlier position) wins.
        {"あいう", "あ/いう", "サシ"},
        // A conjugated word: its stem's pronunciation and its form's ending.
        {"東京に行く", "東京/に/行く", "トーキョーニイク"},
        {"日本", "日本", "ニッポン"},
        // A key and a table word whose Shift-JIS ends in the trail byte 0x5C.
        {"可能", "可能", "カノー"},
        // A kanji the dictionary lacks is a one-character unknown word, read by its own text.
        {"猫", "猫?", "猫"},
        {"猫東京", "猫?/東京", "猫トーキョー"},
        // Katakana with ー and small kana is one run, so one unknown word covers it.
        {"ラーメン", "ラーメン?", "ラーメン"},
        {"チェックイン", "チェックイン?", "チェックイン"},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(joined(analyse(*m.reader, r.word)), r.morphemes);
        EXPECT_EQ(narrow(m.reader->reading(wide(r.word))), r.reading);
    }
}

TEST(JapaneseAnalysis, CostsOfKnownAndUnknownWords) {
    MiniReader m;
    chaSenCpp& r = *m.reader;
    struct Row {
        const char* word;
        int cost; // of the path into the end node
    } rows[] = {
        // Start to unknown word (default cell, 10000) + 30000 + to the end (2).
        {"猫", 40002},
        // A word of the unknown words' part of speech keeps that part of speech's ordinary
        // cost: 1 x weight 10.
        {"質問", 10012},
        // The start's cell 2,5 to the particle row costs 4 and leads 2 rows on, to the state
        // of the last row (2), whose cells cost 6.
        {"に", 20},
        // 10000 + 10 + 2 + 10 + 2, both ways.
        {"あいう", 10024},
    };
    for (const Row& x : rows) {
        SCOPED_TRACE(x.word);
        ASSERT_FALSE(r.analyse(toSjis(x.word)).empty());
        EXPECT_EQ(r.pathNodes().back().cost, x.cost);
    }
}

TEST(JapaneseAnalysis, AWholeRunKeyLeavesNoUnknownWord) {
    MiniReader m;
    chaSenCpp& r = *m.reader;
    EXPECT_EQ(joined(analyse(r, "テスト")), "テスト");
    for (const mrph_t& x : r.morphemes())
        EXPECT_EQ(x.is_undef, 0);
    // テス is no key: the katakana run gets its unknown word.
    analyse(r, "テス");
    int unknown = 0;
    for (const mrph_t& x : r.morphemes())
        unknown += x.is_undef != 0;
    EXPECT_EQ(unknown, 1);
}

TEST(JapaneseAnalysis, ExtractYomiTakesTheFirstAlternative) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"ニ{ッ/ツ}ポン", "ニッポン"},
        {"{ア/イ}{ウ/エ}", "アウ"},
        {"カナ", "カナ"},
        {"{ソ/ア}", "ソ"}, // the trail byte 0x5C of ソ is no "/" or "}"
        {"", ""},
    };
    for (const Row& r : rows) {
        std::string out;
        chaSenCpp::extract_yomi1(out, toSjis(r.in).c_str());
        EXPECT_EQ(out, toSjis(r.out)) << r.in;
    }
}

TEST(JapaneseAnalysis, CharacterClassesAndRuns) {
    using T = zelvar::chasen_tok_t;
    struct Row {
        std::string sjis;
        int type;
    } rows[] = {
        {" ", T::SPACE},
        {"\t", T::SPACE},
        {"\x81\x5B", T::LONG_VOWEL},
        {"\x83\x4E", T::KATAKANA},
        {"\x83\x62", T::SMALL_KATAKANA},
        {"\x83\x40", T::SMALL_KATAKANA},
        {"\x82\x60", T::FULL_ALPHA},
        {"a", T::ALPHA},
        {"\x82\xA0", T::OTHER},
        {"\x93\x8C", T::OTHER},
        {"\xB1", T::OTHER},
    };
    for (const Row& r : rows)
        EXPECT_EQ(T::ja_sjis_char_type(reinterpret_cast<const unsigned char*>(r.sjis.data()),
                                       static_cast<int>(r.sjis.size())),
                  r.type)
            << r.sjis;
    // A lead byte at the very end is one byte long.
    const unsigned char lone[] = {0x82};
    EXPECT_EQ(T::sjis_mblen(lone, 1), 1);
}

} // namespace
} // namespace japanese_test
