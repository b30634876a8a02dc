// Lyrics of which not one syllable was read: which words the refusal names, and when it is none.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/commands/unread_lyrics.h"

namespace zelvar::engine {
namespace {

using Vimo::effect_plugin::LyrebindPData;

TEST(UnreadLyrics, NamesTheWordsOfLyricsThatGaveNoSyllable) {
    const std::string lead =
        "not one syllable of the lyrics could be read, so nothing would sing: ";
    const std::string longWord = std::string(58, 'x') + "東京"; // 東 spans bytes 58 to 60
    struct Case {
        std::string lyrics;
        std::string report;
    } cases[] = {
        {"東京に行く", lead + "\"東京に行く\""},
        // Ideographic spaces, tabs and line breaks part words as spaces do.
        {" 東京\xE3\x80\x80大阪\t京都\r\n奈良 ", lead + "\"東京\", \"大阪\", \"京都\", \"奈良\""},
        {"a b c d e f g h", lead + "\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\""},
        {"a b c d e f g h i",
         lead + "\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\" and 1 more word"},
        {"a b c d e f g h i\nj k",
         lead + "\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\" and 3 more words"},
        // A long word is cut before the character that would pass the limit, never inside it.
        {longWord, lead + "\"" + std::string(58, 'x') + "...\""},
        {std::string(60, 'y'), lead + "\"" + std::string(60, 'y') + "\""},
        // Punctuation alone is a rest, not a word left unread.
        {"... 東京 -", lead + "\"東京\""},
        {"x.", lead + "\"x.\""},
        // No word: nothing was asked to sing.
        {"", ""},
        {" \n\t\xE3\x80\x80", ""},
        {"... , [] -", ""},
    };
    auto table = std::make_unique<LyrebindPData>();
    table->init();
    table->clear();
    ASSERT_EQ(table->recordCount(), 0);
    for (const Case& c : cases)
        EXPECT_EQ(unreadLyricsReport(c.lyrics, *table), c.report) << c.lyrics;

    // One syllable in the table: the lyrics sing, whatever else could not be read.
    table->count = 1;
    for (const Case& c : cases)
        EXPECT_EQ(unreadLyricsReport(c.lyrics, *table), "") << c.lyrics;
}

} // namespace
} // namespace zelvar::engine
