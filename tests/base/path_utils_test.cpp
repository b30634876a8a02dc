/*
 * Checks the path helpers on literal texts. One table drives the four splitting functions, so each
 * row shows how the extension, stem, folder and file name of one path relate. The other tests
 * cover relative paths, backslash conversion and the replacing of reserved characters.
 */
#include "base/path_utils.h"

#include <gtest/gtest.h>

namespace zelvar {
namespace {

struct PathCase {
    const char* path;
    const char* extension;
    const char* stripped;
    const char* folder;
    const char* file;
};

// The extension starts after the last dot of the whole path, even one in a folder name: a/b.c/d
// gives c/d. A bare name has the folder ".", while /file.txt, whose only slash comes first, has an
// empty one.
const PathCase kPaths[] = {
    {"voice.da", "da", "voice", ".", "voice.da"},
    {"noext", "", "noext", ".", "noext"},
    {"a/b.c/d", "c/d", "a/b", "a/b.c", "d"},
    {"", "", "", "", ""},
    {"/file.txt", "txt", "/file", "", "file.txt"},
    {"/a/b/", "", "/a/b/", "/a/b", ""},
    {"/x/y/archive.tar.gz", "gz", "/x/y/archive.tar", "/x/y", "archive.tar.gz"},
    {"name.", "", "name", ".", "name."},
    {".hidden", "hidden", "", ".", ".hidden"},
};

TEST(PathUtils, SplitsAtTheLastDotAndSlash) {
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(getFileExtension(c.path), c.extension);
        EXPECT_EQ(stripFileExtension(c.path), c.stripped);
        EXPECT_EQ(getPathFromFile(c.path), c.folder);
        EXPECT_EQ(getFileFromPath(c.path), c.file);
    }
}

TEST(PathUtils, RelativePaths) {
    EXPECT_TRUE(pathIsRelative(""));
    EXPECT_TRUE(pathIsRelative("a/b"));
    EXPECT_TRUE(pathIsRelative("./a"));
    EXPECT_FALSE(pathIsRelative("/a"));
}

TEST(PathUtils, ToPosixReplacesEveryBackslash) {
    std::string out = "old";
    PToPosix(std::string("C:\\a\\b\\\\c"), out);
    EXPECT_EQ(out, "C:/a/b//c");
    PToPosix("x\\y", out);
    EXPECT_EQ(out, "x/y");
    std::wstring wout;
    PToPosix(std::wstring(L"\\w\\\u00e9"), wout);
    EXPECT_EQ(wout, L"/w/\u00e9");
}

TEST(PathUtils, CleanPathNameReplacesTheReservedCharacters) {
    // Each reserved character becomes one underscore, so the length stays: nine in, nine out.
    const std::pair<std::string, std::string> cases[] = {
        {"a b:c?", "a_b_c_"},
        {"\\/*?><|: ", "_________"},
        {"", ""},
        {"plain-name.txt", "plain-name.txt"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& [in, expected] : cases) {
        std::string s = in;
        cleanPathName(s);
        EXPECT_EQ(s, expected) << in;
    }
}

} // namespace
} // namespace zelvar
