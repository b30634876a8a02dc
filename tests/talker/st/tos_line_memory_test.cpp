// Lines are reconverted on the audio thread when the text changes: a line of any length a lyric
// block can hold converts without allocating. Every operator new of this program is counted.
#include <gtest/gtest.h>

#include <string>

#include "talker/st/tos_talker.h"
#include "tests/support/counting_allocator.h"

namespace {

std::string words(std::size_t bytes, const char* word) {
    std::string s;
    while (s.size() < bytes)
        s += word;
    s.resize(bytes);
    return s;
}

TEST(TosTalkerLine, LongLinesConvertWithoutAllocating) {
    acme::TosTalkerData line;
    ASSERT_TRUE(line.ready());
    // Over a kilobyte, many kilobytes, and the longest line a lyric block holds (32,256 bytes
    // with the closing NUL), each different from the one before.
    const std::string texts[] = {words(1500, "hello there "), words(9000, "seven sisters "),
                                 words(32255, "good morning "), words(32255, "good evening "),
                                 "Hi."};
    for (const std::string& text : texts) {
        const long before = gAllocations.load();
        line.convert(text);
        EXPECT_EQ(gAllocations.load() - before, 0) << text.size() << " bytes";
        EXPECT_EQ(line.getNbChars(), static_cast<int>(text.size()));
        EXPECT_EQ(line.convertedText(), text);
        EXPECT_NE(line.first(), line.end()); // it has something to say
    }
}

} // namespace
