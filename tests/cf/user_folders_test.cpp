/*
 * Checks how folder paths are built from a home directory and a system root, using a scratch
 * directory under /tmp made for each test. The tests redirect the roots through the override
 * setters, then look folders up with and without creating them. Those overrides are kept outside
 * the fixture, so teardown resets them before another test runs.
 */
#include "platform/cf/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar::cf {
namespace {

class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/tmp/zvcf-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Taken after mkdtemp has rewritten the X's in place, so this is the real directory name.
        root_ = pattern;
    }
    void TearDown() override {
        setHomeDirectoryOverride("");
        setSystemRootOverride("");
        // The error_code overload keeps a failed removal from throwing out of teardown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::string root_;
};

TEST_F(UserFolders, FoldersUnderTheOverriddenRoots) {
    setHomeDirectoryOverride(root_ + "/home");
    // The trailing slash must not be doubled: the expected paths read /sys/Library, not
    // /sys//Library.
    setSystemRootOverride(root_ + "/sys/");
    EXPECT_EQ(homeDirectory(), root_ + "/home");
    EXPECT_EQ(passwordHomeDirectory(), root_ + "/home");
    const struct {
        FolderDomain domain;
        FolderKind kind;
        const char* relative; // nullptr: no such folder in that domain
    } cases[] = {
        {FolderDomain::User, FolderKind::ApplicationSupport, "/home/Library/Application Support"},
        {FolderDomain::User, FolderKind::Preferences, "/home/Library/Preferences"},
        {FolderDomain::User, FolderKind::Desktop, "/home/Desktop"},
        {FolderDomain::User, FolderKind::TemporaryItems, "/home/Library/Caches/TemporaryItems"},
        {FolderDomain::System, FolderKind::ApplicationSupport, "/sys/Library/Application Support"},
        {FolderDomain::System, FolderKind::Preferences, "/sys/Library/Preferences"},
        {FolderDomain::System, FolderKind::Desktop, nullptr},
        {FolderDomain::System, FolderKind::TemporaryItems, nullptr},
    };
    for (const auto& c : cases) {
        // A marker value, to show that a failed lookup leaves the caller's string alone.
        std::string path = "unchanged";
        // Missing and not to be created: not found.
        EXPECT_FALSE(findFolder(c.domain, c.kind, false, path));
        EXPECT_EQ(path, "unchanged");
        if (!c.relative) {
            EXPECT_FALSE(findFolder(c.domain, c.kind, true, path));
            continue;
        }
        ASSERT_TRUE(findFolder(c.domain, c.kind, true, path)) << c.relative;
        EXPECT_EQ(path, root_ + c.relative);
        EXPECT_TRUE(findFolder(c.domain, c.kind, false, path));
    }
    struct stat st {};
    // The mask drops the file type bits; what remains must give access to the owner alone.
    ASSERT_EQ(::stat((root_ + "/home/Library/Caches/TemporaryItems").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UserFolders, HomeFromTheEnvironmentThenThePasswordDatabase) {
    const char* saved = std::getenv("HOME");
    // Copied, because the setenv below may invalidate what getenv returned.
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", root_.c_str(), 1);
    EXPECT_EQ(homeDirectory(), root_);
    // The password database does not look at HOME.
    EXPECT_NE(passwordHomeDirectory(), root_);
    ::unsetenv("HOME");
    EXPECT_EQ(homeDirectory(), passwordHomeDirectory());
    if (saved)
        ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(systemRoot(), "/");
}

TEST_F(UserFolders, ACreationBlockedByAFileFails) {
    setHomeDirectoryOverride(root_);
    // A regular file takes the place of the Library directory, so nothing can be created beneath
    // it.
    ASSERT_EQ(::close(::creat((root_ + "/Library").c_str(), 0600)), 0);
    std::string path;
    EXPECT_FALSE(findFolder(FolderDomain::User, FolderKind::Preferences, true, path));
}

} // namespace
} // namespace zelvar::cf
