// The older configuration store against preference files written by Python's plistlib, in a
// temporary home and system root.
#include "../base/temp_folder.h"
#include "../cf/plistlib.h"
#include "platform/cf/user_folders.h"
#include "tools/legacy/legacy_config.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

const std::string kDomain = "com.Acme.Strings";

class LegacyStore : public ::testing::Test {
protected:
    // Both roots are set before each test, so the paths built by file() and those the store
    // resolves meet in the same temporary folder and the real preferences stay out of it.
    void SetUp() override {
        cf::setHomeDirectoryOverride(folder / "home");
        cf::setSystemRootOverride(folder / "root");
    }
    void TearDown() override {
        cf::setHomeDirectoryOverride("");
        cf::setSystemRootOverride("");
    }
    // For example, file(true) gives <folder>/home/Library/Preferences/com.Acme.Strings.plist, and
    // file(false) the same path under /root.
    std::string file(bool user) const {
        return folder.path() + (user ? "/home" : "/root") + "/Library/Preferences/" + kDomain +
               ".plist";
    }
    // The value is the text of a Python expression, not JSON. A failed ASSERT_TRUE returns from
    // this helper only, so the calling test is marked failed but runs on.
    void plist(bool user, const std::string& value) {
        bool ok = false;
        const std::string out = dumpPlist(file(user), value, ok);
        ASSERT_TRUE(ok) << out;
    }
    // A missing file prints as "-", so a test can tell that no file was made from one holding an
    // empty dictionary. Python's print ends the text with a newline, and json.dumps keeps the
    // dictionary's key order, so expected strings must match both.
    std::string userJson() {
        bool ok = false;
        return runPython("import json\ntry:\n    print(json.dumps(plistlib.load(open(" +
                             pyText(file(true)) +
                             ", 'rb'))))\nexcept FileNotFoundError:\n"
                             "    print('-')",
                         ok);
    }
    TempFolder folder;
};

TEST_F(LegacyStore, ReadsKeyPaths) {
    // The strings of 2048 and 2047 characters sit on either side of the longest value the store
    // returns: 2047 is read, 2048 counts as not found. Both are only in the system's file, so
    // "fits" also shows the fall back for a top key the user's file lacks.
    plist(false, "{'Products': {'3': {'product': 'System', 'n': 4}}, 'top': 'sys',"
                 " 'long': 'x' * 2048, 'fits': 'y' * 2047}");
    plist(true, "{'Products': {'3': {'product': {'nested': 'a'}, 'mid': 'text'}}, 'top': 'user'}");
    struct Case {
        std::vector<std::string> path;
        CONFIG_LEVEL level;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {{"top"}, CONFIG_LEVEL_USER, true, "user"},
        {{"fits"}, CONFIG_LEVEL_USER, true, std::string(2047, 'y')},
        {{"long"}, CONFIG_LEVEL_USER, false, ""},
        {{}, CONFIG_LEVEL_SYSTEM, false, ""},
        // A dictionary where a string is asked for.
        {{"Products", "3", "product"}, CONFIG_LEVEL_SYSTEM, false, ""},
        // A string in the middle of the path.
        {{"Products", "3", "mid", "x"}, CONFIG_LEVEL_SYSTEM, false, ""},
        {{"Products", "3", "product", "nested"}, CONFIG_LEVEL_SYSTEM, true, "a"},
        // The user's Products hides the system's: no fall back to the system's file.
        {{"Products", "3", "n"}, CONFIG_LEVEL_SYSTEM, false, ""},
        {{"Products", "3", "product", "nested"}, CONFIG_LEVEL_USER, true, "a"},
    };
    for (const Case& c : cases) {
        // A failed read must leave the caller's string alone, which a non-empty starting value
        // makes visible.
        std::string value = "unchanged";
        EXPECT_EQ(legacy::readConfigStringValue(kDomain, c.path, value, c.level), c.found)
            << ::testing::PrintToString(c.path);
        EXPECT_EQ(value, c.found ? c.value : "unchanged");
    }
    std::string value;
    // The overload for a single key. Even when asked at system level, the user's "top" wins over
    // the system's "sys".
    EXPECT_TRUE(
        legacy::readConfigStringValue(kDomain, std::string("top"), value, CONFIG_LEVEL_SYSTEM));
    EXPECT_EQ(value, "user");
}

TEST_F(LegacyStore, WritesOnlyForTheUserAndOnlyPathsOfTwoKeysOrMore) {
    plist(false, "{'Products': {'9': {'vendor': 'system'}}}");
    struct Case {
        std::vector<std::string> path;
        bool written;
        std::string after; // the user's file as JSON
    };
    // The cases run in order against one store, each building on the file the last one left. Paths
    // of no key or one key make no file; writing the same value twice succeeds both times; a path
    // that goes on below the string "V" is refused and changes nothing; a second top key is added
    // beside the first.
    const Case cases[] = {
        {{"path"}, false, "-\n"},
        {{}, false, "-\n"},
        {{"Products", "5", "vendor"}, true, "{\"Products\": {\"5\": {\"vendor\": \"V\"}}}\n"},
        {{"Products", "5", "vendor"}, true, "{\"Products\": {\"5\": {\"vendor\": \"V\"}}}\n"},
        {{"Products", "5", "vendor", "deeper"},
         false,
         "{\"Products\": {\"5\": {\"vendor\": \"V\"}}}\n"},
        {{"base", "dir"},
         true,
         "{\"Products\": {\"5\": {\"vendor\": \"V\"}}, \"base\": {\"dir\": \"V\"}}\n"},
    };
    for (const Case& c : cases) {
        // The system level is asked for on purpose: the value still lands in the user's file,
        // which userJson() reads back.
        EXPECT_EQ(legacy::writeConfigStringValue(kDomain, c.path, "V", CONFIG_LEVEL_SYSTEM),
                  c.written)
            << ::testing::PrintToString(c.path);
        EXPECT_EQ(userJson(), c.after) << ::testing::PrintToString(c.path);
    }
    // The system's file was never touched.
    bool ok = false;
    EXPECT_EQ(runPython("print(plistlib.load(open(" + pyText(file(false)) + ", 'rb')))", ok),
              "{'Products': {'9': {'vendor': 'system'}}}\n");
}

TEST_F(LegacyStore, ANumberAtTheLeafStays) {
    // Only the type of the old leaf differs from the repeated write in the test above: a string
    // there is written again, while the number 12 here makes the write fail and stays.
    plist(true, "{'Products': {'5': {'vendor': 12}}}");
    EXPECT_FALSE(legacy::writeConfigStringValue(kDomain, {"Products", "5", "vendor"}, "V",
                                                CONFIG_LEVEL_USER));
    EXPECT_EQ(userJson(), "{\"Products\": {\"5\": {\"vendor\": 12}}}\n");
}

TEST_F(LegacyStore, MergesKeysOfBothFiles) {
    plist(false, "{'Products': {'b': {'x': '1', 'z': '2'}, 'c': '3'}}");
    plist(true, "{'Products': {'b': {'y': '1', 'x': '9'}, 'a': '3'}}");
    std::vector<std::string> keys;
    // Unlike a read, where the user's Products hides the system's, listing joins both files at the
    // same path: x and z with y and x give x, y, z, sorted and with the shared x once.
    EXPECT_TRUE(legacy::listAndMergeSystemUserConfigKeys(kDomain, {"Products", "b"}, keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "z"}));
    keys.clear();
    EXPECT_TRUE(legacy::listAndMergeSystemUserConfigKeys(kDomain, {"Products"}, keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    // Emptied first, so that the check after the refused empty path shows nothing was added.
    keys.clear();
    EXPECT_FALSE(legacy::listAndMergeSystemUserConfigKeys(kDomain, {}, keys));
    EXPECT_TRUE(keys.empty());
}

TEST_F(LegacyStore, DamagedFilesAreKeptAndNotFound) {
    // The text stops after a key, with neither a value nor closing tags.
    const std::string damaged = "<plist><dict><key>Products</key>";
    // std::ofstream does not create folders, so the parent must exist first. The temporary stream
    // on the next line closes at the end of its statement, which puts the bytes on disk before the
    // store reads them.
    std::system(("mkdir -p '" + folder.path() + "/home/Library/Preferences'").c_str());
    std::ofstream(file(true)) << damaged;
    std::string value = "unchanged";
    // The path type is spelled out because a bare pair of string literals could also build a
    // std::string from two pointers, and this function has an overload taking one.
    EXPECT_FALSE(legacy::readConfigStringValue(kDomain, ConfigKeyPath{"Products", "1"}, value,
                                               CONFIG_LEVEL_USER));
    EXPECT_FALSE(
        legacy::writeConfigStringValue(kDomain, {"Products", "1"}, "v", CONFIG_LEVEL_USER));
    // The refused write must leave the damaged bytes as they were, so the file is compared as raw
    // text rather than through plistlib.
    std::ifstream in(file(true));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

} // namespace
} // namespace zelvar::testing
