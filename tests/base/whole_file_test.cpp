/*
 * Checks reading whole files into memory, writing and replacing them, and splitting text into
 * lines. binFileInternalize returns a block that the caller must release with binFileFree; its
 * slack argument carries the spare bytes wanted on the way in and the spare bytes present on the
 * way out. The failure tests use folders, devices, FIFOs and oversized requests, and start their
 * variables with junk to see what is overwritten. Line splitting is tried on short strings first
 * and finally on a large dictionary, if one is installed.
 */
#include "base/whole_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace zelvar {
namespace {

using testing::TempFolder;

// The file's length, the least number of spare bytes asked for, and the size of the whole block
// expected.
struct InternalizeCase {
    size_t fileBytes;
    unsigned long slack;
    unsigned long blockBytes;
};

TEST(BinFileInternalize, RoundsUpAndZeroFills) {
    // File and slack together are rounded up to a multiple of 16: 5 + 1 gives 16, 16 + 1 gives 32
    // and 100 + 40 gives 144. An exact fit is not enlarged, so 16 + 0 stays 16.
    const InternalizeCase cases[] = {
        {5, 1, 16}, {0, 0, 0}, {0, 1, 16}, {16, 0, 16}, {16, 1, 32}, {15, 1, 16}, {100, 40, 144},
    };
    TempFolder dir;
    for (const InternalizeCase& c : cases) {
        SCOPED_TRACE(c.fileBytes);
        std::string bytes;
        for (size_t i = 0; i < c.fileBytes; ++i)
            bytes.push_back(static_cast<char>('A' + i % 26));
        // Appended, not "f" + to_string: GCC 12 at -O3 mistakes that for an overlapping copy.
        const std::string path =
            dir.write(std::string("f").append(std::to_string(c.fileBytes)), bytes);
        unsigned long size = 12345;
        unsigned long slack = c.slack;
        unsigned char* block = binFileInternalize(path, size, slack);
        // Holds for the block of 0 bytes too, since null is how failure is reported.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, c.fileBytes);
        EXPECT_EQ(size + slack, c.blockBytes);
        // The slack grows by the rounding: for 5 bytes with 1 asked it comes back as 11.
        EXPECT_GE(slack, c.slack);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), bytes);
        // Every spare byte must be zero, not just the first, so text in the block is terminated
        // whenever the slack is at least 1.
        for (unsigned long i = size; i < size + slack; ++i)
            EXPECT_EQ(block[i], 0) << i;
        binFileFree(block);
    }
}

TEST(BinFileInternalize, RefusesWhatIsNotAReadableRegularFile) {
    TempFolder dir;
    ::mkdir((dir / "folder").c_str(), 0755);
    const std::string refused[] = {dir / "missing", dir / "folder", "/dev/null", ""};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        unsigned long size = 77;
        unsigned long slack = 1;
        EXPECT_EQ(binFileInternalize(path, size, slack), nullptr);
        // The size is reset on failure, so a caller that overlooks the null finds no bytes to
        // read.
        EXPECT_EQ(size, 0u);
    }
}

// A FIFO without a writer would block an ordinary open for ever: every reader of whole files
// must come back at once with its failure.
TEST(WholeFileReaders, AFifoIsRefusedWithoutWaiting) {
    TempFolder dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    unsigned long size = 77;
    unsigned long slack = 1;
    EXPECT_EQ(binFileInternalize(fifo, size, slack), nullptr);
    EXPECT_EQ(size, 0u);
    std::vector<std::string> lines;
    EXPECT_FALSE(textInternalize(fifo, lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(opensWithoutBlocking(fifo));
    EXPECT_TRUE(opensWithoutBlocking(dir.write("plain", "x")));
    // True for a missing file: the answer says only that an open would not wait, not that it would
    // succeed.
    EXPECT_TRUE(opensWithoutBlocking(dir / "missing"));
}

TEST(BinFileInternalize, RefusesASlackThatWouldWrapTheSize) {
    TempFolder dir;
    const std::string path = dir.write("small", "abc");
    // With the 3 bytes of the file, the first two sums already pass the largest value and wrap to
    // 2 and 0. The third still fits, but rounding it up to a multiple of 16 wraps to 0. Both steps
    // need a check, or a tiny block would be allocated for a huge request.
    for (unsigned long slack : {~0UL, ~0UL - 2, ~0UL - 14}) {
        unsigned long size = 0;
        unsigned long asked = slack;
        EXPECT_EQ(binFileInternalize(path, size, asked), nullptr) << slack;
    }
    // Releasing null must be harmless, so callers can free without testing for a failed read.
    binFileFree(nullptr);
}

TEST(BinFileExternalize, WritesAllBytesOrFails) {
    TempFolder dir;
    const unsigned char bytes[] = {0, 1, 2, 0xFF};
    const std::string path = dir / "out.bin";
    ASSERT_TRUE(binFileExternalize(path, bytes, sizeof bytes));
    unsigned long size = 0, slack = 0;
    unsigned char* back = binFileInternalize(path, size, slack);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(size, sizeof bytes);
    EXPECT_EQ(0, std::memcmp(back, bytes, sizeof bytes));
    binFileFree(back);
    // Writing nothing is a success, not a failure.
    EXPECT_TRUE(binFileExternalize(path, bytes, 0));
    EXPECT_FALSE(binFileExternalize(dir / "no/such/folder/x", bytes, 4));
    // On Linux this device can be opened, but every write to it fails for lack of space. With so
    // few bytes a buffered writer may meet the error only when it flushes or closes.
    EXPECT_FALSE(binFileExternalize("/dev/full", bytes, sizeof bytes));
}

// The input is a std::string rather than a C string so that it can contain a zero byte.
struct LineCase {
    std::string bytes;
    std::vector<std::string> lines;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isLink(const std::string& path) {
    struct stat st {};
    // lstat describes the link itself; stat would follow it and never report a link.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A converter's output named through a symbolic link replaces the file the link leads to, or
// makes the file a dangling link names; the link stays, and the replaced file keeps its mode.
TEST(ReplaceFile, ALinkStaysALink) {
    TempFolder dir;
    const std::string kept = dir.write("kept.dict", "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    // Relative targets are resolved from the folder that holds the link, not from the working
    // directory.
    ASSERT_EQ(::symlink("kept.dict", (dir / "to_kept").c_str()), 0);
    ASSERT_EQ(::symlink("made.dict", (dir / "to_made").c_str()), 0);
    std::string why;
    for (const char* name : {"to_kept", "to_made"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(replaceFile(dir / name, "new", 3, why)) << why;
        EXPECT_TRUE(isLink(dir / name));
        EXPECT_EQ(fileText(dir / name), "new");
    }
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(fileText(dir / "made.dict"), "new");
    // Nothing else is left in the folder: no temporary, no link turned into a file.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The two links and the two files they lead to. The count is taken before the folder and its
    // link are added below.
    EXPECT_EQ(entries, 4u);

    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("folder", (dir / "to_folder").c_str()), 0);
    EXPECT_FALSE(replaceFile(dir / "to_folder", "new", 3, why));
    // The message names the link's target, not the path that was passed in.
    EXPECT_EQ(why, "leads to " + (dir / "folder") + ", which is not a regular file");
    EXPECT_TRUE(isLink(dir / "to_folder"));
}

TEST(GetLine, EndsLinesAtLfCrAndCrLf) {
    // CR LF counts as one ending, so "\r\r\n\n" holds three empty lines: CR, CR LF, LF. An ending
    // closes a line and does not open another, so "x\r" is one line. The zero byte is ordinary
    // text, which is why that case gives its lengths.
    const LineCase cases[] = {
        {"a\r\nb\rc\n", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {"\r\r\n\n", {"", "", ""}},
        {"x", {"x"}},
        {"x\r", {"x"}},
        {"\r\nlast", {"", "last"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::istringstream in(c.bytes);
        std::vector<std::string> got;
        std::string line;
        while (getLine(in, line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_FALSE(getLine(in, line)); // and it stays at the end
    }
}

// A stream that failed without reaching its end yields no more lines: a caller looping while
// lines come must stop.
TEST(GetLine, AFailedStreamEndsTheLoop) {
    for (const auto state : {std::ios::failbit, std::ios::badbit}) {
        std::istringstream in("a\nb\n");
        in.setstate(state);
        std::string line = "old";
        EXPECT_FALSE(getLine(in, line));
        // The old content is cleared on failure, so no stale line can be taken for a new one.
        EXPECT_EQ(line, "");
    }
}

TEST(TextInternalize, AppendsEveryLine) {
    TempFolder dir;
    // Mixes both endings, a blank line and a last line without an ending, none of which may be
    // lost.
    const std::string path = dir.write("t.txt", "one\r\ntwo\n\nfour");
    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(textInternalize(path, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "one", "two", "", "four"}));
    EXPECT_FALSE(textInternalize(dir / "missing", lines));
}

// A real dictionary read whole: the block is a C string and its lines are the file's.
TEST(BinFileInternalize, RealDictionary) {
    const std::string path = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
    unsigned long size = 0, slack = 1;
    unsigned char* block = binFileInternalize(path, size, slack);
    if (!block)
        GTEST_SKIP() << path << " is not installed";
    EXPECT_GT(size, 1000000u);
    // The total still comes out as a multiple of 16 for a size the test did not choose.
    EXPECT_EQ((size + slack) % 16, 0u);
    // A slack of 1 was asked for, so this index lies inside the block.
    EXPECT_EQ(block[size], 0);
    std::istringstream in(std::string(reinterpret_cast<char*>(block), size));
    size_t lines = 0;
    std::string line;
    while (getLine(in, line))
        ++lines;
    size_t newlines = 0;
    for (unsigned long i = 0; i < size; ++i)
        newlines += block[i] == '\n';
    // One line for each LF, plus one if the text after the last LF is not empty. This relies on
    // the dictionary having no CR that stands alone, as such a CR would end a line too.
    EXPECT_EQ(lines, newlines + (block[size - 1] != '\n'));
    binFileFree(block);
}

} // namespace
} // namespace zelvar
