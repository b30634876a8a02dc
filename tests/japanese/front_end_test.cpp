// The line front end: words by character class, digits, symbols, pauses, phonetic text, word
// counts, the 127-syllable cap and character positions.
#include <gtest/gtest.h>

#include "mini_dictionary.h"

namespace japanese_test {
namespace {

using zelvar::chaSenCpp;
using zelvar::LineSyllableInfo;
using zelvar::PhonemeSyllables;

// Starts from an empty syllable list on each call, so the result holds this line alone. Positions
// are not asked for, and word counts only when the caller passes a vector.
std::string parse(chaSenCpp& r, const char* line, std::vector<int>* counts = nullptr) {
    PhonemeSyllables s;
    r.parseLine(line, s, counts, nullptr);
    return describe(s);
}

// Each row gives a line, its syllables joined by " | ", and the syllable count of each
// space-separated word. "3.14" is one word of 5 syllables, while "東京 日本" gives {2, 2}. A word that
// yields no sound still has its entry, so "-" gives {0}, but the empty line has no words and gives
// {}.
TEST(JapaneseFrontEnd, LinesToSyllables) {
    MiniReader m;
    struct Row {
        const char* line;
        const char* syllables;
        std::vector<int> counts;
    } rows[] = {
        {"3.14", "s a n | t e n | i | t S i | j o n", {5}},
        {"-5", "m a | i | n a | s M | g o", {5}},
        {"-", "", {0}},
        {"x", "k M s", {1}},
        {"10000", "i | t S i | m a n", {3}},
        {"2000", "n i | s e n", {2}},
        {"11", "d Z M M | i | t S i", {3}},
        {"0", "z e | 4 o", {2}},
        {"100", "h j a | k M", {2}},
        {"20000000", "n i | s e n | m a n", {3}},
        // Hundreds and thousands as spoken after 3, 6, 8 (and 1 before man).
        {"300", "s a n | b j a | k M", {3}},
        {"600", "4 o p | p j a | k M", {3}},
        {"800", "h a p | p j a | k M", {3}},
        {"3000", "s a n | z e n", {2}},
        {"8000", "h a s | s e n", {2}},
        {"1000", "s e n", {1}},
        {"1300", "s e n | s a n | b j a | k M", {4}},
        {"10000000", "i s | s e n | m a n", {3}},
        {"300000000", "s a n | o | k M", {3}}, // 億 is oku
        {"100000000000000000000", "i | t S i | o | k M | t S o o", {5}},
        {"200", "n i | h j a | k M", {3}},
        {"１２", "d Z M M | n i", {2}},
        {"0.05", "z e | 4 o | t e n | g o", {4}},
        {"[ha lo]", "h a | l o", {1, 1}},
        {"東京に行く。", "t o o | k j o o | n i | i | k M #", {5}},
        {"。", "#", {1}},
        {"東京 日本", "t o o | k j o o | n i p | p o n", {2, 2}},
        {"tokyo desu", "t o | k j o | d e | s M", {2, 2}},
        {"$5", "d o | r M | g o", {3}},
        {"5%", "g o | p a a | s e n | t o", {4}},
        {"1+1=2", "i | t S i | p M | r a | s M | i | t S i | n i", {8}},
        {"¥€", "e n | j M M | 4 o", {3}},
        {"可能…", "k a | n o o", {2}},
        {"a, b! c?", "a | b | k", {1, 1, 1}},
        {"ok'", "o k", {1}},
        {"Привет", "", {0}},
        {"猫", "", {0}}, // a kanji the dictionary lacks has no reading
        {"", "", {}},
    };
    for (const Row& x : rows) {
        SCOPED_TRACE(x.line);
        // Must be new for each row, because parseLine appends its counts to what the vector
        // already holds.
        std::vector<int> counts;
        EXPECT_EQ(parse(*m.reader, x.line, &counts), x.syllables);
        EXPECT_EQ(counts, x.counts);
    }
}

TEST(JapaneseFrontEnd, AppendsBehindEarlierLines) {
    MiniReader m;
    PhonemeSyllables s;
    std::vector<int> counts;
    m.reader->parseLine("日本", s, &counts, nullptr);
    m.reader->parseLine("。", s, &counts, nullptr); // a pause of its own line: a new syllable
    EXPECT_EQ(describe(s), "n i p | p o n | #");
    EXPECT_EQ(counts, (std::vector<int>{2, 1}));
}

// Ranges are character offsets into the line, with the end exclusive: 東京 covers 0 to 2, the space
// is 2, tokyo covers 3 to 8, and 。 brings the length to 9.
TEST(JapaneseFrontEnd, Positions) {
    MiniReader m;
    PhonemeSyllables s;
    LineSyllableInfo info;
    // "東京 tokyo。": every syllable gets its whole word's range; after the last, 0 to the end.
    m.reader->parseLine("東京 tokyo。", s, nullptr, &info);
    // Four and not five: the closing 。 joins the last syllable as a pause instead of adding one.
    ASSERT_EQ(s.size(), 4u);
    const int16_t expected[][2] = {{0, 2}, {0, 2}, {3, 8}, {3, 8}, {0, 9}, {0, 9}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(info.start[k], expected[k][0]) << k;
        EXPECT_EQ(info.end[k], expected[k][1]) << k;
    }
    // The filler range runs on to the last of the 127 slots.
    EXPECT_EQ(info.end[126], 9);
    // Characters above U+FFFF count one each, and are skipped.
    m.reader->parseLine("\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5あ", s, nullptr, &info);
    // s still holds the four earlier syllables, yet info is indexed from the start of the new
    // line. The two symbols take offsets 0 and 1, so あ spans 2 to 3; counted in UTF-16 units it
    // would start at 4.
    EXPECT_EQ(info.start[0], 2);
    EXPECT_EQ(info.end[0], 3);
}

TEST(JapaneseFrontEnd, LinesAreCutAt127Syllables) {
    MiniReader m;
    std::string line;
    for (int i = 0; i < 130; ++i)
        line += "か";
    line += " かか";
    // One syllable and one count are already present, to show that the cap applies to the new line
    // and not to the whole list.
    PhonemeSyllables s = {{}};
    std::vector<int> counts = {5};
    LineSyllableInfo info;
    m.reader->parseLine(line.c_str(), s, &counts, &info);
    EXPECT_EQ(s.size(), 1u + 127u);
    // The first word stops at 127 of its 130 syllables; the second gets none but keeps its entry,
    // so counts still match the words.
    EXPECT_EQ(counts, (std::vector<int>{5, 127, 0}));
    EXPECT_EQ(info.start[126], 0);
    // The range is that of the whole word, so it ends at 130 even though the syllables were cut.
    EXPECT_EQ(info.end[126], 130);
}

// Splitting is a static step that needs no dictionary. A hyphen stays with the letters before it,
// nested brackets form one word, an unclosed bracket runs to the end, and ’ comes out as a plain
// apostrophe. Each character above U+FFFF is replaced by U+FFFF.
TEST(JapaneseFrontEnd, WordsByCharacterClass) {
    struct Row {
        const char* line;
        std::vector<std::string> words;
    } rows[] = {
        {"東京tokyo-123", {"東京", "tokyo-", "123"}},
        {"[a [b] c]x", {"[a [b] c]", "x"}},
        {"[open", {"[open"}},
        {"a'b’c", {"a", "'", "b", "'", "c"}},
        {"。、…", {"。", "、", "…"}}, // 、 is a Japanese character, 。 is not
        {"ｶﾀｶﾅ１２3", {"ｶﾀｶﾅ", "１２3"}},
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5x", {"\xEF\xBF\xBF\xEF\xBF\xBF", "x"}},
        {"\xE3\x81", {"\xC3\xA3", "\xC2\x81"}}, // a cut sequence: its bytes one by one
    };
    for (const Row& x : rows) {
        std::vector<std::wstring> words;
        chaSenCpp::splitWordsFromUtf8(x.line, words);
        std::vector<std::string> got;
        for (const std::wstring& w : words)
            got.push_back(narrow(w));
        EXPECT_EQ(got, x.words) << x.line;
    }
}

} // namespace
} // namespace japanese_test
