/*
 * Checks PCopyFile, PDeleteDirectory, directoryWriteAccess and makeTempFileName against real
 * entries in a TempFolder that each test makes for itself. PCopyFile packs its outcome into 64
 * bits, which statusOf and errorOf take apart so that a table row can name the status and the
 * error separately. After the calls, readAll confirms contents and entries confirms that failed or
 * finished copies left nothing extra behind.
 */
#include "base/file_copy.h"

#include "base/file_utils.h"
#include "platform/cf/user_folders.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {
namespace {

using testing::TempFolder;

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened yields an empty
// string, so a missing copy shows up as a failed comparison with the expected text.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The status sits in the low 32 bits and the error in the high 32, so an error of 17 arrives as 17
// << 32 plus the status. A whole result of 0 therefore means status 0 and error 0 at once, which
// the overwrite test relies on.
uint32_t statusOf(uint64_t r) {
    return static_cast<uint32_t>(r & 0xFFFFFFFFu);
}
uint32_t errorOf(uint64_t r) {
    return static_cast<uint32_t>(r >> 32);
}

// Only our own copy files may be left beside the targets.
size_t entries(const std::string& folder) {
    // The iterator leaves out "." and ".." but reports hidden names, so a leftover with a leading
    // dot is counted too. It does not descend, and it throws if the folder does not exist.
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(PCopyFile, Results) {
    TempFolder dir;
    dir.write("src.txt", "new contents");
    ::mkdir((dir / "tree").c_str(), 0755);
    ::mkdir((dir / "tree/sub").c_str(), 0755);
    dir.write("tree/sub/leaf", "leaf");
    ::mkdir((dir / "out").c_str(), 0755);
    dir.write("out/existing.txt", "old contents");
    ::mkdir((dir / "tree old").c_str(), 0755);

    // The rows run in order on one shared tree, and what an earlier row creates stays for the
    // later ones and for the totals checked after the loop. A new row that succeeds under out
    // changes the count expected there.
    const struct {
        std::string source, destination;
        bool overwrite;
        uint32_t status, error;
    } cases[] = {
        {dir / "src.txt", dir / "out/copy.txt", false, kPCopyDone, 0},
        {dir / "src.txt", dir / "out/existing.txt", false, kPCopyRefused, EEXIST},
        {dir / "missing", dir / "out/x", false, kPCopyOtherError, ENOENT},
        {dir / "src.txt", dir / "nofolder/x", false, kPCopyOtherError, ENOENT},
        {dir / "src.txt", dir / "src.txt/x", false, kPCopyOtherError, ENOTDIR},
        {dir / "src.txt", dir / "out/", false, kPCopyBadName, 999999},
        {dir / "src.txt", dir / "out/bad\xFFname", false, kPCopyBadName, 999999},
        {dir / "src.txt", dir / "out/..", true, kPCopyBadName, 999999},
        {dir / "tree", dir / "out/tree-copy", false, kPCopyDone, 0},
        // A folder never goes into itself.
        {dir / "tree", dir / "tree/sub/copy", false, kPCopyOtherError, EINVAL},
        {dir / "tree", dir / "tree/copy", false, kPCopyOtherError, EINVAL},
        {dir / "tree/", dir / "tree/./sub/../copy", false, kPCopyOtherError, EINVAL},
        // A sibling whose name starts with the folder's is not inside it.
        {dir / "tree", dir / "tree old/copy", false, kPCopyDone, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const uint64_t r = PCopyFile(c.source, c.destination, c.overwrite);
        EXPECT_EQ(statusOf(r), c.status);
        EXPECT_EQ(errorOf(r), c.error);
    }
    EXPECT_EQ(readAll(dir / "out/copy.txt"), "new contents");
    EXPECT_EQ(readAll(dir / "out/existing.txt"), "old contents");
    EXPECT_EQ(readAll(dir / "out/tree-copy/sub/leaf"), "leaf");
    EXPECT_EQ(readAll(dir / "tree old/copy/sub/leaf"), "leaf");
    // copy.txt, existing.txt and tree-copy make three. The rows that fail with a destination in
    // out must not add a fourth.
    EXPECT_EQ(entries(dir / "out"), 3u);
    // Just sub may be here: the refused copies of tree into itself must stop before creating
    // anything.
    EXPECT_EQ(entries(dir / "tree"), 1u);
    EXPECT_EQ(entries(dir / "tree/sub"), 1u);
}

TEST(PCopyFile, OverwriteReplacesFilesAndFolders) {
    TempFolder dir;
    dir.write("a.txt", "fresh");
    dir.write("old.txt", "stale");
    // Comparing the whole 64-bit value with 0 checks status and error together.
    ASSERT_EQ(PCopyFile(dir / "a.txt", dir / "old.txt", true), 0u);
    EXPECT_EQ(readAll(dir / "old.txt"), "fresh");

    ::mkdir((dir / "new").c_str(), 0755);
    dir.write("new/only-new", "1");
    ::mkdir((dir / "target").c_str(), 0755);
    dir.write("target/only-old", "2");
    ASSERT_EQ(PCopyFile(dir / "new", dir / "target", true), 0u);
    // The old folder is replaced, not merged with the new one: its own file has to be gone.
    EXPECT_TRUE(fileExists(dir / "target/only-new", true));
    EXPECT_FALSE(fileExists(dir / "target/only-old", true));

    // A file over a folder and a folder over a file.
    ASSERT_EQ(PCopyFile(dir / "a.txt", dir / "target", true), 0u);
    EXPECT_EQ(readAll(dir / "target"), "fresh");
    // a.txt is still the plain file that served as source above. Afterwards it is a folder, so the
    // path a.txt/only-new resolves.
    ASSERT_EQ(PCopyFile(dir / "new", dir / "a.txt", true), 0u);
    EXPECT_TRUE(fileExists(dir / "a.txt/only-new", true));
    EXPECT_EQ(entries(dir.path()), 4u); // a.txt, old.txt, new, target
}

TEST(PCopyFile, PermissionRefusal) {
    // The superuser may write into a 0555 folder, so the refusal expected below would not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempFolder dir;
    dir.write("src", "x");
    ::mkdir((dir / "locked").c_str(), 0555);
    // Mode 0555 lets the folder be listed and entered but not written to, so the source is
    // readable and just creating the copy fails. That counts as a refusal, unlike ENOENT or
    // ENOTDIR, which give kPCopyOtherError.
    const uint64_t r = PCopyFile(dir / "src", dir / "locked/copy", false);
    EXPECT_EQ(statusOf(r), kPCopyRefused);
    EXPECT_EQ(errorOf(r), static_cast<uint32_t>(EACCES));
    ::chmod((dir / "locked").c_str(), 0755);
}

// A folder holding nothing but .DS_Store counts as empty and goes away, while one with another
// file in it is refused. A missing folder is a failure as well.
TEST(PDeleteDirectory, RemovesTheFinderFileFirst) {
    TempFolder dir;
    ::mkdir((dir / "d").c_str(), 0755);
    dir.write("d/.DS_Store", "x");
    EXPECT_TRUE(PDeleteDirectory(dir / "d"));
    EXPECT_FALSE(fileExists(dir / "d", false));
    ::mkdir((dir / "full").c_str(), 0755);
    dir.write("full/file", "x");
    EXPECT_FALSE(PDeleteDirectory(dir / "full"));
    EXPECT_FALSE(PDeleteDirectory(dir / "missing"));
}

TEST(DirectoryWriteAccess, CreatesAndRemovesAProbe) {
    TempFolder dir;
    EXPECT_TRUE(directoryWriteAccess(dir.path()));
    // The check has to create something to learn the answer, so the folder must be empty again
    // afterwards.
    EXPECT_EQ(entries(dir.path()), 0u);
    EXPECT_FALSE(directoryWriteAccess(""));
    EXPECT_FALSE(directoryWriteAccess(dir / "missing"));
}

TEST(MakeTempFileName, InThePrivateTemporaryFolder) {
    TempFolder home;
    // The override has to be in place before the names are made, because they lie in a folder
    // under the home. getTempDir keeps the folder it found, so asking again after the override is
    // cleared still gives the one the names were built from.
    cf::setHomeDirectoryOverride(home.path());
    const std::string a = makeTempFileName(".wav");
    const std::string b = makeTempFileName(".wav");
    cf::setHomeDirectoryOverride("");
    const std::string folder = getTempDir();
    ASSERT_FALSE(folder.empty());
    // The 4 added characters are "/qvr", so the comparison covers the folder and the fixed start
    // of the name. What stands between that and the suffix is left open, except that two calls
    // must differ.
    EXPECT_EQ(a.compare(0, folder.size() + 4, folder + "/qvr"), 0) << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".wav");
    EXPECT_NE(a, b);
    // The function hands out a name and creates no file under it.
    EXPECT_FALSE(fileExists(a, true));
}

} // namespace
} // namespace zelvar
