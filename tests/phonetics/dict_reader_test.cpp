/*
 * Checks how a dictionary path selects a reader and how text is cut into lines. The selection
 * looks at the exact, case-sensitive end of the path and falls back to English. Both tests run
 * tables of inputs against expected results and need no dictionary file.
 */
#include "phonetics/dict_reader.h"

#include <gtest/gtest.h>

#include "phonetics/cmu_dict_reader.h"

namespace zelvar {
namespace {

// An ending within a directory name or before a further ending doesn't count, but a bare ".da"
// does.
TEST(DictReaderChoice, ByExactExtension) {
    struct Row {
        const char* path;
        DictReaderKind kind;
    } rows[] = {
        {"/d/french.dictfr", DictReaderKind::French}, {"/d/chadic.da", DictReaderKind::Japanese},
        {"/d/chadic.DA", DictReaderKind::English},    {"/d/words.DICTFR", DictReaderKind::English},
        {"/d/cmudict", DictReaderKind::English},      {"/d/cmudict.dict", DictReaderKind::English},
        {"/d/x.da/english", DictReaderKind::English}, {"", DictReaderKind::English},
        {"x.dictfr.txt", DictReaderKind::English},    {".da", DictReaderKind::Japanese},
    };
    for (const Row& r : rows)
        EXPECT_EQ(dictReaderKindForPath(r.path), r.kind) << r.path;
    // The temporary owner returned by makeReader lives until the statement ends, so the raw
    // pointer is valid for the cast.
    EXPECT_NE(dynamic_cast<CMUDictReader*>(makeReader("/d/cmudict.dict").get()), nullptr);
}

// "\r\n" is one line end, a lone "\r" or "\n" one each; a final line end starts no extra line.
TEST(UTF8ToStringVec, SplitsAtEveryLineEnd) {
    struct Row {
        const char* text;
        std::vector<std::string> lines;
    } rows[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb\n", {"a", "", "b"}},
        {"one\n", {"one"}},
        {"\n", {""}},
        {"", {}},
        {"caf\xC3\xA9\r\n\xE3\x81\x8B", {"caf\xC3\xA9", "\xE3\x81\x8B"}},
    };
    for (const Row& r : rows) {
        // The earlier entry must survive, as lines are appended.
        std::vector<std::string> lines = {"kept"};
        UTF8ToStringVec(r.text, lines);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), r.lines.begin(), r.lines.end());
        EXPECT_EQ(lines, expected) << r.text;
    }
    std::vector<std::string> none;
    UTF8ToStringVec(nullptr, none);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace zelvar
