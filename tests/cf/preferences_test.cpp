/*
 * Checks how preference values are kept in property-list files, one per domain, in a user scope
 * and a system scope. The fixture points both scopes at temporary folders; the tests then set
 * values through the preference functions and look at the outcome through them and in the files
 * themselves. Lookups for an application prefer the user's value to the system's, and a write
 * reports whether it saved, changed nothing, was refused or met a damaged file.
 */
#include "platform/cf/preferences.h"

#include "platform/cf/user_folders.h"
#include "tests/base/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace zelvar::cf {
namespace {

using zelvar::testing::TempFolder;

// Gives the raw bytes for exact comparison; a file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        setHomeDirectoryOverride(home.path());
        setSystemRootOverride(system.path());
    }
    // Runs before the fixture's folders are destroyed; the overrides are not part of the fixture
    // and would otherwise outlast it, still naming this test's folders.
    void TearDown() override {
        setHomeDirectoryOverride("");
        setSystemRootOverride("");
    }
    // Spells the path out instead of asking preferenceFilePath, whose result is compared with it.
    std::string userFile(const std::string& domain) const {
        return home.path() + "/Library/Preferences/" + domain + ".plist";
    }
    std::string systemFile(const std::string& domain) const {
        return system.path() + "/Library/Preferences/" + domain + ".plist";
    }
    TempFolder home, system;
};

TEST(PreferenceDomain, NamesThatStayInTheFolder) {
    // Dots may follow each other inside a name, as in com..x, but not begin it. The last name is
    // given its length, 7, because a plain literal would end at the NUL and become com.v.
    const struct {
        std::string domain;
        bool valid;
    } cases[] = {
        {"com.zelvar.Lyrebind", true},
        {"com.vendor.My Product", true},
        {"x", true},
        {"com..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"../../etc/passwd", false},
        {"com.vendor/../../x", false},
        {"a/b", false},
        {std::string("com.v\0x", 7), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidPreferenceDomain(c.domain), c.valid) << c.domain;
}

TEST_F(Preferences, FilesOfTheTwoScopes) {
    std::string path;
    ASSERT_TRUE(preferenceFilePath("com.a.b", PreferenceScope::CurrentUser, false, path));
    EXPECT_EQ(path, userFile("com.a.b"));
    ASSERT_TRUE(preferenceFilePath("com.a.b", PreferenceScope::AnyUser, false, path));
    EXPECT_EQ(path, systemFile("com.a.b"));
    path = "unchanged";
    EXPECT_FALSE(preferenceFilePath("../b", PreferenceScope::AnyUser, true, path));
    EXPECT_EQ(path, "unchanged");
}

TEST_F(Preferences, UserValueBeforeSystemValue) {
    const PlistValue u = PlistValue::string("user"), s = PlistValue::string("system");
    ASSERT_EQ(setPreferenceValue("d", "both", &s, PreferenceScope::AnyUser),
              PreferenceWrite::Saved);
    ASSERT_EQ(setPreferenceValue("d", "both", &u, PreferenceScope::CurrentUser),
              PreferenceWrite::Saved);
    ASSERT_EQ(setPreferenceValue("d", "sysonly", &s, PreferenceScope::AnyUser),
              PreferenceWrite::Saved);
    EXPECT_EQ(copyAppPreferenceValue("d", "both"), u);
    EXPECT_EQ(copyAppPreferenceValue("d", "sysonly"), s);
    // Asking for one scope does not fall back to the other, unlike copyAppPreferenceValue above.
    EXPECT_EQ(copyPreferenceValue("d", "sysonly", PreferenceScope::CurrentUser), std::nullopt);
    EXPECT_EQ(copyAppPreferenceValue("d", "none"), std::nullopt);

    std::vector<std::string> keys;
    ASSERT_TRUE(copyPreferenceKeyList("d", PreferenceScope::AnyUser, keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"both", "sysonly"}));
}

TEST_F(Preferences, WriteResults) {
    const PlistValue v = PlistValue::integer(7);
    EXPECT_EQ(setPreferenceValue("d", "k", nullptr, PreferenceScope::CurrentUser),
              PreferenceWrite::Unchanged)
        << "removing from a missing file writes nothing";
    EXPECT_FALSE(std::ifstream(userFile("d")).good());
    EXPECT_EQ(setPreferenceValue("d", "k", &v, PreferenceScope::CurrentUser),
              PreferenceWrite::Saved);
    EXPECT_EQ(setPreferenceValue("d", "k", &v, PreferenceScope::CurrentUser),
              PreferenceWrite::Unchanged);
    // Removing the only key counts as a change, and the file stays: the stat below still finds it.
    EXPECT_EQ(setPreferenceValue("d", "k", nullptr, PreferenceScope::CurrentUser),
              PreferenceWrite::Saved);
    EXPECT_EQ(setPreferenceValue(".d", "k", &v, PreferenceScope::CurrentUser),
              PreferenceWrite::Refused);
    struct stat st {};
    ASSERT_EQ(::stat(userFile("d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Preferences, DamagedFileIsKept) {
    ::mkdir((home.path() + "/Library").c_str(), 0755);
    ::mkdir((home.path() + "/Library/Preferences").c_str(), 0755);
    // The first text ends with its tags still open; the second is complete, but its root is an
    // array, which has no keys to set. Both count as damaged, and a write must leave their bytes
    // alone.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"garbage", "<plist><dict><key>a</key>"},
        {"array", "<plist><array><string>x</string></array></plist>"},
    };
    for (const auto& f : files) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the calls below read it.
        std::ofstream(userFile(f.name), std::ios::binary) << f.bytes;
        const PlistValue v = PlistValue::string("new");
        EXPECT_EQ(setPreferenceValue(f.name, "k", &v, PreferenceScope::CurrentUser),
                  PreferenceWrite::Damaged);
        EXPECT_EQ(readAll(userFile(f.name)), f.bytes);
        PlistValue root;
        EXPECT_EQ(readPreferenceFile(f.name, PreferenceScope::CurrentUser, root),
                  PlistFileStatus::Damaged);
        EXPECT_EQ(copyAppPreferenceValue(f.name, "a"), std::nullopt);
    }
}

TEST_F(Preferences, BinaryFilesStayBinary) {
    ::mkdir((system.path() + "/Library").c_str(), 0755);
    ::mkdir((system.path() + "/Library/Preferences").c_str(), 0755);
    PlistValue root;
    root.set("keep", PlistValue::real(0.25));
    ASSERT_TRUE(writePlistFileAtomically(systemFile("b"), root, PlistFormat::Binary));
    const PlistValue v = PlistValue::string("x");
    // No format is passed here, so binary has to be carried over from the existing file.
    ASSERT_EQ(setPreferenceValue("b", "add", &v, PreferenceScope::AnyUser), PreferenceWrite::Saved);
    EXPECT_EQ(readAll(systemFile("b")).rfind("bplist00", 0), 0u);
    PlistValue back;
    ASSERT_EQ(readPreferenceFile("b", PreferenceScope::AnyUser, back), PlistFileStatus::Read);
    // The new key comes after the old one although it sorts before it: keys keep the order in
    // which they were added.
    EXPECT_EQ(back.keys(), (std::vector<std::string>{"keep", "add"}));
}

} // namespace
} // namespace zelvar::cf
