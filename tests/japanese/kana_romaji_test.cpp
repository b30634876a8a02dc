// Kana and romaji to syllables of phonemes.
#include <gtest/gtest.h>

#include "mini_dictionary.h"

namespace japanese_test {
namespace {

using zelvar::chaSenCpp;
using zelvar::PhonemeSyllables;

// Each row is one word with the phonemes it must give. The separators check ties the two outputs
// together: one entry for each syllable after the first, none when nothing was read.
TEST(JapaneseKana, Syllables) {
    auto r = std::make_unique<chaSenCpp>();
    struct Row {
        const char* kana;
        const char* syllables;
    } rows[] = {
        {"きゃ", "k j a"},
        {"しゃ", "S a"},
        {"ちゃ", "t S a"},
        {"じょ", "d Z o"},
        {"ふぁ", "f a"},
        {"くぁ", "k w a"},
        {"つぁ", "t s a"},
        {"きぇ", "k j e"},
        {"しぇ", "S e"},
        {"とぁ", "t w a"},
        {"うぃ", "w i"},
        {"がっこう", "g a k | k o o"},
        {"たっか", "t a k | k a"},
        {"せんせい", "s e n | s e e"},
        {"ラーメン", "4 a a | m e n"},
        {"ん", "n"},
        {"んざ", "n | d z a"},
        {"っざ", "d z a"},
        {"ざ", "z a"},
        {"ぁ", "a"}, // a small kana with nothing before it
        {"を", "o"},
        {"ゔ", "v M"},
        {"ヴァ", "v a"},
        {"ｶﾞ", "g a"},
        {"ﾊﾟ", "p a"},
        {"ﾂﾞ", "d z M"},
        {"ｼﾞ", "d Z i"},
        {"ﾁﾞ", "d Z i"},
        {"ﾀﾞ", "d a"},
        {"ﾌﾞ", "b M"},
        {"ｳﾞ", "v M"},
        {"ｷｬｯﾄ", "k j a t | t o"},
        {"ｱｰ", "a a"},
        {"ﾞ", ""},
        {"ー", ""},
        {"abc", ""},
    };
    for (const Row& x : rows) {
        PhonemeSyllables s;
        // The leftover 99 proves that old separators are dropped: a one-syllable row such as "きゃ"
        // expects an empty list afterwards.
        std::vector<int> separators = {99};
        // The return value counts the characters consumed, not the sounds made. "abc" gives no
        // syllable but must still return 3, and half-width "ｶﾞ" counts as 2 although it is one
        // syllable.
        EXPECT_EQ(r->procKana(wide(x.kana), s, separators, true),
                  static_cast<int>(wide(x.kana).size()));
        EXPECT_EQ(describe(s), x.syllables) << x.kana;
        EXPECT_EQ(separators.size() + 1, s.empty() ? 1 : s.size()) << x.kana;
    }
}

TEST(JapaneseKana, SeparatorsAndKatakanaLongVowels) {
    auto r = std::make_unique<chaSenCpp>();
    PhonemeSyllables s;
    std::vector<int> separators;
    r->procKana(wide("かっこいい"), s, separators, true);
    EXPECT_EQ(describe(s), "k a k | k o | i | i");
    // A separator is the index of the character that starts a syllable. In かっこいい the small っ at
    // index 1 closes the first syllable, so the later ones start at 2, 3 and 4.
    EXPECT_EQ(separators, (std::vector<int>{2, 3, 4}));
    // Without the katakana rules, katakana えい and おう stay two syllables; hiragana keep them.
    s.clear();
    r->procKana(wide("ケイ"), s, separators, false);
    EXPECT_EQ(describe(s), "k e | i");
    s.clear();
    r->procKana(wide("けい"), s, separators, false);
    EXPECT_EQ(describe(s), "k e e");
}

TEST(JapaneseRomaji, Syllables) {
    auto r = std::make_unique<chaSenCpp>();
    struct Row {
        const char* word;
        const char* syllables;
    } rows[] = {
        {"Tokyo", "t o | k j o"},
        {"chi", "t S i"},
        {"shi", "S i"},
        {"ji", "d Z i"},
        {"tsu", "t s M"},
        {"taxi", "t a | k M | s i"},
        {"kitte", "k i t | t e"},
        {"kocchi", "k o t | t S i"},
        {"kasshi", "k a S | S i"},
        {"kissa", "k i s | s a"},
        {"kanka", "k a n | k a"},
        {"ana", "a | n a"},
        {"ai", "a | i"},
        {"kakya", "k a | k j a"},
        {"oo", "o o"},
        {"ou", "o o"},
        {"sensei", "s e n | s e e"},
        {"konnichiwa", "k o n | n i | t S i | w a"},
        {"rara", "4 a | 4 a"},
        {"TOKYO", "t o | k j o"},
        {"Ｔｏｋｙｏ", "t o | k j o"},
        {"ｔｏｋｙｏ", "t o | k j o"},
        {"to-kyo-", "t o | k j o"},
        {"n", "n"},
    };
    // Unlike procKana, procRomaji must hand back an empty separator list even for words of several
    // syllables, so the 7 has to disappear for "konnichiwa" too. Hyphens count as consumed but add
    // no phoneme: "to-kyo-" returns 7.
    for (const Row& x : rows) {
        PhonemeSyllables s;
        std::vector<int> separators = {7};
        EXPECT_EQ(r->procRomaji(wide(x.word), s, separators),
                  static_cast<int>(wide(x.word).size()));
        EXPECT_EQ(describe(s), x.syllables) << x.word;
        EXPECT_TRUE(separators.empty());
    }
}

TEST(JapaneseRomaji, NormalizedLetters) {
    struct Row {
        int c;
        int letter;
    } rows[] = {{'a', 'a'},    {'Z', 'z'}, {0xFF21, 'a'}, {0xFF3A, 'z'}, {0xFF41, 'a'},
                {0xFF5A, 'z'}, {'-', 0},   {0xE9, 0},     {0xFF20, 0},   {'0', 0}};
    // Both cases and both widths fold to a lower-case ASCII letter, and anything else gives 0.
    // 0xFF20 sits just below full-width A (0xFF21), so it guards the lower edge of that range.
    for (const Row& x : rows)
        EXPECT_EQ(chaSenCpp::normalizeRomaji(x.c), x.letter) << x.c;
}

} // namespace
} // namespace japanese_test
