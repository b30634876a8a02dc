// The older text, file and copy helpers.
#include "../base/temp_folder.h"
#include "tools/legacy/legacy_file_copy.h"
#include "tools/legacy/legacy_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvar::testing {
namespace {

TEST(LegacyText, RemoveComments) {
    const std::pair<std::string, std::string> cases[] = {
        {"a /* b */ c // d", "a  c "}, {"x /* open", "x "}, {"one // two\nthree", "one \nthree"},
        {"p //* q */ r\ns", "p \ns"},  {"/**/", ""},        {"no comment", "no comment"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        legacy::removeComments(text);
        EXPECT_EQ(text, out) << in;
    }
    std::ostringstream log;
    std::string text = "x /* open";
    legacy::removeComments(text, &log);
    EXPECT_EQ(log.str(), "removeComments /* comment not closed\n");
}

TEST(LegacyText, SmallHelpers) {
    EXPECT_EQ(legacy::zeroPad(7), "07");
    EXPECT_EQ(legacy::zeroPad(123), "123");
    // The sign counts towards the width of two, so -3 gets no zero.
    EXPECT_EQ(legacy::zeroPad(-3), "-3");
    std::string out;
    // Only spaces and tabs are trimmed, so the newline near the end stops the trimming and shields
    // the tab before it.
    legacy::trim_space_tabs(" \t a b \t\n ", out);
    EXPECT_EQ(out, "a b \t\n");
    // out still holds the last result, so a blank input has to clear it.
    legacy::trim_space_tabs(" \t ", out);
    EXPECT_EQ(out, "");
    // These bytes are not valid UTF-8 and come back unchanged.
    EXPECT_EQ(legacy::QVRSConv("\xe9t\xe9"), "\xe9t\xe9");
    const uint64_t a = legacy::myMS(), b = legacy::myMS();
    // Equality is allowed, as both calls can fall within the same tick.
    EXPECT_LE(a, b);
}

TEST(LegacyText, StringMapKeepsTheLastValue) {
    TempFolder t;
    // One text covers the line rules: "\r\n", "\n" and a lone "\r" each end a line, a line without
    // the separator is skipped, and "#" starts no comment. The split is at the first "=", so c
    // gets "x=y", and the later a=3 replaces a=1.
    const std::string path =
        t.write("map.txt", "a = 1\r\n# b = 2\n\nno separator\n a=3 \rc= x=y\n");
    std::map<std::string, std::string> map;
    EXPECT_TRUE(legacy::createStringMap(path, map, '='));
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "3"}, {"# b", "2"}, {"c", "x=y"}}));
    EXPECT_FALSE(legacy::createStringMap(t / "missing", map, '='));
}

TEST(LegacyText, UnicodeMarks) {
    TempFolder t;
    struct Case {
        std::string bytes;
        bool found;
        zelvar::CHARACTER_ENCODING kind;
        unsigned long length;
    };
    // FF FE begins both the UTF-16 and the UTF-32 little-endian marks, so the two bytes after it
    // decide: two zeros make it UTF-32 with length 4, "x" and a zero UTF-16 with length 2. With
    // nothing after it, no mark is reported.
    const Case cases[] = {
        {"\xEF\xBB\xBFxy", true, ENCODING_UTF8, 3},
        {"\xFF\xFE", false, ENCODING_NONE, 0},
        {std::string("\xFF\xFEx\0", 4), true, ENCODING_UTF16_LE, 2},
        {std::string("\xFF\xFE\0\0", 4), true, ENCODING_UTF32_LE, 4},
        {"abcd", false, ENCODING_NONE, 0},
    };
    for (const Case& c : cases) {
        const std::string path = t.write("f", c.bytes);
        // Starts as a real encoding, so the cases without a mark show that it is set to
        // ENCODING_NONE.
        legacy::UNICODE_ENCODING kind = ENCODING_UTF8;
        unsigned long length = 0;
        EXPECT_EQ(legacy::getUnicodeEncoding(path, kind, length), c.found);
        EXPECT_EQ(kind, c.kind);
        if (c.found) {
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(LegacyCopy, ResultsAndReplacement) {
    TempFolder t;
    const std::string source = t.write("src.log", "contents");
    EXPECT_EQ(legacy::PCopyFile(source, t / "copy.log", false), legacy::kCopyDone);
    std::ifstream in(t / "copy.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "contents");
    t.write("old.log", "old");
    // An existing target is refused unless the last argument allows replacing; the next call
    // differs only in that flag.
    EXPECT_EQ(legacy::PCopyFile(source, t / "old.log", false), legacy::kCopyRefused);
    EXPECT_EQ(legacy::PCopyFile(source, t / "old.log", true), legacy::kCopyDone);
    EXPECT_EQ(legacy::PCopyFile(t / "missing", t / "x.log", true), legacy::kCopyFailed);
    // A folder is not a file to copy, nor one to copy over.
    ::mkdir((t / "dir.log").c_str(), 0755);
    EXPECT_EQ(legacy::PCopyFile(t / "dir.log", t / "y.log", true), legacy::kCopyFailed);
    EXPECT_EQ(legacy::PCopyFile(source, t / "dir.log", true), legacy::kCopyRefused);
    // Missing parent folders are not created for the copy.
    EXPECT_EQ(legacy::PCopyFile(source, t / "no/such/folder.log", true), legacy::kCopyFailed);
}

} // namespace
} // namespace zelvar::testing
