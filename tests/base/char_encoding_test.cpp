/*
 * Runs one table of byte order marks through both forms of getCharEncoding, the one for a buffer
 * and the one for a file, so the two must agree. Text without a mark still sets the kind to
 * ENCODING_NONE, whereas a file that is too short or cannot be read changes neither output.
 */
#include "base/char_encoding.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelvar {
namespace {

struct MarkCase {
    std::string head; // at least four bytes
    bool found;
    CHARACTER_ENCODING kind;
    // Length of the mark in bytes. Rows without a mark carry 99, the value the tests put in
    // beforehand, since the length is then left alone.
    unsigned long length;
};

// FF FE opens both the UTF-16 and the UTF-32 little-endian mark, so the four-byte mark has to be
// tried first. Several failing rows differ from a real mark in the last byte only.
const MarkCase kMarks[] = {
    {"\xEF\xBB\xBF"
     "A",
     true, ENCODING_UTF8, 3},
    {"\xFE\xFF\x00"
     "A",
     true, ENCODING_UTF16_BE, 2},
    {std::string("\xFF\xFE\x41\x00", 4), true, ENCODING_UTF16_LE, 2},
    {std::string("\x00\x00\xFE\xFF", 4), true, ENCODING_UTF32_BE, 4},
    {std::string("\xFF\xFE\x00\x00", 4), true, ENCODING_UTF32_LE, 4},
    {"\x2B\x2F\x76\x38", true, ENCODING_UTF7, 3},
    {"\xF7\x64\x4C"
     "A",
     true, ENCODING_UTF1, 3},
    {"\xDD\x73\x66\x73", true, ENCODING_UTF_EBCDIC, 4},
    {"\x0E\xFE\xFF"
     "A",
     true, ENCODING_SCSU, 3},
    {"\xFB\xEE\x28"
     "A",
     true, ENCODING_BOCU1, 3},
    {"ABCD", false, ENCODING_NONE, 99},
    {"\xEF\xBB\xBE"
     "A",
     false, ENCODING_NONE, 99},
    {std::string("\x00\x00\xFE\xFE", 4), false, ENCODING_NONE, 99},
    {"\xDD\x73\x66\x74", false, ENCODING_NONE, 99},
};

TEST(GetCharEncoding, EveryMarkInABuffer) {
    for (const MarkCase& c : kMarks) {
        SCOPED_TRACE(::testing::PrintToString(c.head));
        CHARACTER_ENCODING kind = ENCODING_UTF7;
        unsigned long length = 99;
        EXPECT_EQ(
            getCharEncoding(reinterpret_cast<const unsigned char*>(c.head.data()), kind, length),
            c.found);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(length, c.length);
    }
}

TEST(GetCharEncoding, EveryMarkInAFile) {
    testing::TempFolder dir;
    for (const MarkCase& c : kMarks) {
        SCOPED_TRACE(::testing::PrintToString(c.head));
        const std::string path = dir.write("f", c.head + "rest of the text");
        CHARACTER_ENCODING kind = ENCODING_UTF7;
        unsigned long length = 99;
        EXPECT_EQ(getCharEncoding(path, kind, length), c.found);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(length, c.length);
    }
}

TEST(GetCharEncoding, ShortOrMissingFileLeavesBothOutputs) {
    testing::TempFolder dir;
    // A FIFO without a writer reads as empty instead of blocking the caller.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The first file holds a complete UTF-8 mark but only three bytes, and that is too short to be
    // judged.
    const std::string paths[] = {dir.write("bom-only", "\xEF\xBB\xBF"), dir.write("empty", ""),
                                 dir / "missing", dir / "fifo", dir.path()};
    for (const std::string& path : paths) {
        CHARACTER_ENCODING kind = ENCODING_SCSU;
        unsigned long length = 42;
        EXPECT_FALSE(getCharEncoding(path, kind, length)) << path;
        EXPECT_EQ(kind, ENCODING_SCSU);
        EXPECT_EQ(length, 42u);
    }
}

} // namespace
} // namespace zelvar
