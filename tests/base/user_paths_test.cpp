/*
 * Checks the user's folders, the program and user names, and the language list taken from the
 * environment. The UserPaths fixture points the home directory at a temporary folder, so folders
 * are made there and not in the real home. LanguageList clears the language variables before each
 * test and puts them back afterwards, since they belong to the whole process.
 */
#include "base/user_paths.h"

#include "platform/cf/user_folders.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {
namespace {

// Follows symbolic links, and gives false for a missing path as well as for a file.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class UserPaths : public ::testing::Test {
protected:
    void SetUp() override { cf::setHomeDirectoryOverride(home_.path()); }
    void TearDown() override { cf::setHomeDirectoryOverride(""); }
    testing::TempFolder home_;
};

TEST_F(UserPaths, FoldersUnderTheHome) {
    EXPECT_EQ(getUserPath(), home_ / "Library/Application Support");
    EXPECT_EQ(getUserDesktop(), home_ / "Desktop");
    // The temporary home starts out empty, so this folder exists because getUserDesktop made it.
    EXPECT_TRUE(isFolder(home_ / "Desktop"));
    const std::string product = setUserPathVendorProduct("Zelvar", "Lyrebind");
    EXPECT_EQ(product, home_ / "Library/Application Support/Zelvar/Lyrebind");
    EXPECT_TRUE(isFolder(product));
    // A second call finds the folders already there and must still succeed with the same path.
    EXPECT_EQ(setUserPathVendorProduct("Zelvar", "Lyrebind"), product);
    // A name outside ASCII is refused in either position, with an empty path as the sign of
    // failure.
    EXPECT_EQ(setUserPathVendorProduct("Z\xC3\xA9lvar", "P"), "");
    EXPECT_EQ(setUserPathVendorProduct("Zelvar", "Pr\xC3\xB6"), "");
}

TEST_F(UserPaths, NoFoldersWithoutAUsableHome) {
    // A regular file in place of the home: no folder can be made beneath it, so all three calls
    // must return an empty path.
    cf::setHomeDirectoryOverride(home_ / "file");
    home_.write("file", "not a folder");
    EXPECT_EQ(getUserPath(), "");
    EXPECT_EQ(getUserDesktop(), "");
    EXPECT_EQ(setUserPathVendorProduct("Zelvar", "Talker"), "");
}

TEST(ProcessAndUser, Names) {
    // The name of the test program itself, so renaming the executable breaks this check.
    EXPECT_EQ(PGetCurrentApplicationPath(nullptr), "base_tests");
    const passwd* entry = getpwuid(getuid());
    // getpwuid gives null when the user has no entry, as can happen in a container.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(getUserName(), entry->pw_name);
}

class LanguageList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // Copied before unsetenv, which may invalidate the pointer. The optional keeps a
            // variable that was unset apart from one that was set to nothing.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            // Entries stand in the order of kNames, so the index links a saved value to its
            // variable.
            if (saved_[i])
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(LanguageList, FromTheEnvironment) {
    // Only the language part survives: "ja_JP.eucJP@x" gives "ja". "C", "POSIX" and no setting at
    // all return false but still supply "en", so the list is usable either way.
    const struct {
        const char* language;
        const char* lang;
        bool result;
        std::vector<std::string> list;
    } cases[] = {
        {"en_US:de", nullptr, true, {"en", "de"}},
        {"en-US:de", nullptr, true, {"en", "de"}},
        {nullptr, "fr_FR.UTF-8", true, {"fr"}},
        {nullptr, "ja_JP.eucJP@x", true, {"ja"}},
        {nullptr, "C", false, {"en"}},
        {nullptr, "POSIX", false, {"en"}},
        {nullptr, nullptr, false, {"en"}},
        {"", "de_DE", true, {"de"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lang ? c.lang : "-"));
        if (c.language)
            ::setenv("LANGUAGE", c.language, 1);
        else
            ::unsetenv("LANGUAGE");
        if (c.lang)
            ::setenv("LANG", c.lang, 1);
        else
            ::unsetenv("LANG");
        // The entry already present must stay in front: languages are appended, not put in its
        // place.
        std::vector<std::string> list{"kept"};
        EXPECT_EQ(getUserLanguageList(list), c.result);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(list, expected);
    }
}

} // namespace
} // namespace zelvar
