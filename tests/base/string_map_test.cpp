/*
 * Checks createStringMap by writing small texts to a temporary file and comparing the map read
 * back, then tries paths that cannot be read and a map that already holds entries.
 */
#include "base/string_map.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelvar {
namespace {

using Map = std::map<std::string, std::string>;

// A line splits at its first separator, so "y = a=b" gives y the value a=b. Lines without a
// separator are dropped, a later duplicate key wins, and skipComments drops lines starting with #
// or /.
TEST(CreateStringMap, Cases) {
    const struct {
        std::string text;
        char separator;
        bool skipComments;
        Map expected;
    } cases[] = {
        {"a = 1\n# b = 2\nc\n", '=', true, {{"a", "1"}}},
        {"a = 1\n# b = 2\nc\n", '=', false, {{"a", "1"}, {"# b", "2"}}},
        {"k=first\nk=second\n", '=', true, {{"k", "second"}}},
        {"/x=1\r\n\r\n y = a=b \r\n", '=', true, {{"y", "a=b"}}},
        {"\tkey:\tvalue\t\nempty:\n:nokey\n",
         ':',
         false,
         {{"key", "value"}, {"empty", ""}, {"", "nokey"}}},
        {"", '=', true, {}},
    };
    testing::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::string path = dir.write("m.txt", c.text);
        Map map;
        EXPECT_TRUE(createStringMap(path, map, c.separator, c.skipComments));
        EXPECT_EQ(map, c.expected);
    }
}

TEST(CreateStringMap, MissingFileAndExistingEntries) {
    testing::TempFolder dir;
    Map map{{"old", "1"}, {"a", "0"}};
    EXPECT_FALSE(createStringMap(dir / "missing", map, '=', true));
    // Without the FIFO, the next check would pass merely because the path is missing.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(createStringMap(dir / "fifo", map, '=', true)); // without waiting for a writer
    const std::string path = dir.write("m.txt", "a=5\n");
    EXPECT_TRUE(createStringMap(path, map, '=', true));
    // Reading merges into the map: old survives and a changes from 0 to 5.
    EXPECT_EQ(map, (Map{{"old", "1"}, {"a", "5"}}));
}

} // namespace
} // namespace zelvar
