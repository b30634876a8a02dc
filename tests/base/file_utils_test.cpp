/*
 * Tests the small helpers for files, folders, temporary storage, permissions and opening things on
 * the desktop, mostly by acting on a TempFolder and looking at the result with stat or a second
 * helper. Success is 0 for PCreateDir and PDeleteFile but true for the helpers that return a bool.
 * The home override and PATH belong to the whole process, so the tests that change them put them
 * back at the end.
 */
#include "base/file_utils.h"

#include "platform/cf/user_folders.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zelvar {
namespace {

using testing::TempFolder;

// stat follows links, so a link to a folder counts as one. Any failure of stat is reported as not
// a folder.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileUtils, ExistenceSizeDateAndDelete) {
    TempFolder dir;
    const std::string file = dir.write("f.txt", "12345");
    EXPECT_TRUE(fileExists(file, true));
    EXPECT_TRUE(fileExists(dir.path(), false));
    EXPECT_TRUE(directoryExists(dir.path()));
    EXPECT_FALSE(fileExists(dir / "nothing", true));
    EXPECT_FALSE(fileExists("", true));
    EXPECT_EQ(fileSize(file), 5u);
    // A missing file has size 0, just like an empty one, so existence has to be asked separately.
    EXPECT_EQ(fileSize(dir / "nothing"), 0u);
    EXPECT_GT(fileDate(file), 1600000000L);
    EXPECT_EQ(fileDate(dir / "nothing"), 0L);
    EXPECT_EQ(PDeleteFile(file), 0);
    // The second deletion finds nothing and must report it.
    EXPECT_EQ(PDeleteFile(file), -1);
    EXPECT_FALSE(fileExists(file, true));
}

TEST(PCreateDir, CreatesParentsAndAcceptsOnlyAnExistingFolder) {
    // Just x exists beforehand, so y and z both have to be made by the one call. Repeating the
    // call succeeds because the folder is already there, and a trailing slash changes nothing.
    TempFolder dir;
    ::mkdir((dir / "x").c_str(), 0755);
    const std::string deep = dir / "x/y/z";
    EXPECT_EQ(PCreateDir(deep), 0);
    EXPECT_TRUE(isFolder(dir / "x/y"));
    EXPECT_TRUE(isFolder(deep));
    EXPECT_EQ(PCreateDir(deep), 0);
    EXPECT_EQ(PCreateDir(dir / "a/b/c/d/"), 0);
    EXPECT_TRUE(isFolder(dir / "a/b/c/d"));

    // A file where the folder or one of its parents should be is a failure.
    dir.write("file", "x");
    EXPECT_EQ(PCreateDir(dir / "file"), 2);
    EXPECT_EQ(PCreateDir(dir / "file/sub"), 2);
    EXPECT_EQ(PCreateDir(""), 2);
}

TEST(PcompressBound, FormulaAndEnoughForZlib) {
    // Each bound is n + (n >> 12) + (n >> 14) + 11. 4095 is the last size for which both shifts
    // give 0, hence 4106; 4096 gains 1 and gives 4108. For 1000000 the shifts give 244 and 61.
    const std::pair<unsigned long, unsigned long> cases[] = {
        {0, 11},
        {1, 12},
        {4095, 4106},
        {4096, 4108},
        {16384, 16384 + 4 + 1 + 11},
        {1000000, 1000000 + 244 + 61 + 11},
    };
    for (const auto& [n, bound] : cases)
        EXPECT_EQ(PcompressBound(n), bound) << n;

    // Incompressible data at every level fits in the bound.
    std::vector<unsigned char> noise(70000);
    // A fixed start value makes the noise the same in each run. It must not be 0, because the
    // shifts and XORs below would then produce nothing but zeros.
    uint32_t x = 2463534242u;
    for (unsigned char& b : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    for (int level = 0; level <= 9; ++level) {
        // compress2 takes the buffer size in this variable and overwrites it with the compressed
        // length, so it is set afresh for each level. Too small a buffer would give Z_BUF_ERROR
        // instead of Z_OK.
        uLongf outLength = PcompressBound(noise.size());
        std::vector<unsigned char> out(outLength);
        EXPECT_EQ(compress2(out.data(), &outLength, noise.data(), noise.size(), level), Z_OK)
            << level;
    }
}

TEST(GetTempDir, PrivateFolderUnderTheHomeCachedOnceFound) {
    TempFolder home;
    // This must come before the first getTempDir call of the process: the folder found first is
    // kept, as the second override below shows, and a later home would have no effect.
    cf::setHomeDirectoryOverride(home.path());
    const std::string temp = getTempDir();
    EXPECT_EQ(temp, home / "Library/Caches/TemporaryItems");
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    // Only the owner may enter or list the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    cf::setHomeDirectoryOverride("/nonexistent-other-home");
    EXPECT_EQ(getTempDir(), temp);
    cf::setHomeDirectoryOverride("");
}

TEST(PGetVolumeUIDForPath, MountPointOfThePath) {
    // The preset text shows that failed lookups leave the output alone.
    std::string out = "unchanged";
    EXPECT_FALSE(PGetVolumeUIDForPath("", out, true));
    EXPECT_FALSE(PGetVolumeUIDForPath("/no/such/path", out, true));
    EXPECT_EQ(out, "unchanged");
    ASSERT_TRUE(PGetVolumeUIDForPath("/", out, true));
    EXPECT_EQ(out, "/");
    // /proc is a mount of its own, so a path below it answers with /proc and not with the root.
    ASSERT_TRUE(PGetVolumeUIDForPath("/proc/self", out, true));
    EXPECT_EQ(out, "/proc");
}

TEST(FixFilePermission, CopiesTheFolderMode) {
    TempFolder dir;
    ::chmod(dir.path().c_str(), 0751);
    const std::string file = dir.write("item", "x");
    ::chmod(file.c_str(), 0600);
    fixFilePermission(dir.path(), "item");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file started at 0600 and now has the folder's mode, execute bits included. The mask
    // 07777 compares the set-id and sticky bits as well.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    fixFilePermission(dir.path(), "missing"); // nothing happens
    ::chmod(dir.path().c_str(), 0700);
}

// The desktop's opener gets the text as one argument, never through a shell, and never as
// an option; a URL that is not plain ASCII is not handed on at all.
TEST(StartBrowserAndEditor, HandTheTextToTheOpenerAsItIs) {
    TempFolder dir;
    const std::string log = dir / "opened";
    // Stands in for the desktop's opener and appends its first argument to the log, so the test
    // sees exactly what was handed over. It needs the execute bit and a folder placed ahead of the
    // others in PATH to be found first.
    const std::string opener =
        dir.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    ::chmod(opener.c_str(), 0755);
    const char* saved = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    const std::string savedPath = saved ? saved : "";
    ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);

    const struct {
        bool browser;
        std::string text;
        const char* opened; // nullptr: nothing is started
    } cases[] = {
        {true, "https://example.org/a?b=1&c=$(id)", "https://example.org/a?b=1&c=$(id)"},
        {true, "https://example.org/caf\xC3\xA9", nullptr},
        {true, "", nullptr},
        {false, "/tmp/some file;rm -rf x", "/tmp/some file;rm -rf x"},
        {false, "-n", "./-n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ::unlink(log.c_str());
        if (c.browser)
            startBrowser(c.text);
        else
            startEditor(c.text);
        // The opener runs detached: wait a little for what it writes.
        std::string got;
        // Polls up to 200 times with 10 ms between, about 2 seconds at most. Where nothing should
        // be started it gives up after 20 waits, about 0.2 seconds. The log is removed before each
        // row, so a line found here belongs to the current one.
        for (int i = 0; i < 200 && got.empty(); ++i) {
            std::ifstream in(log);
            std::getline(in, got);
            if (got.empty() && !c.opened && i >= 20)
                break;
            if (got.empty())
                ::usleep(10000);
        }
        EXPECT_EQ(got, c.opened ? c.opened : "");
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(FileUtils, Stubs) {
    EXPECT_EQ(getSandboxResourcePath(), "");
    EXPECT_FALSE(PGzipFile("a", "b"));
    EXPECT_EQ(PcalcMD5("/etc/hostname"), "DUMMYMD5");
    // There is no result to compare; the call passes by returning.
    IDELog("nothing");
}

} // namespace
} // namespace zelvar
