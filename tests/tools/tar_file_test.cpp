// The tar writer, byte by byte for small archives, and against GNU tar and Python's tarfile.
#include "../base/temp_folder.h"
#include "../cf/plistlib.h"
#include "tools/reporter/tar_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace zelvar::testing {
namespace {

using reporter::TarFile;
using reporter::TarHeader;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file with a known modification time.
std::string fixture(const TempFolder& t, const std::string& name, const std::string& bytes,
                    time_t mtime = 1700000000) {
    const std::string path = t.write(name, bytes);
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(path.c_str(), times);
    return path;
}

std::string archiveOf(const TempFolder& t, const std::vector<std::string>& files) {
    TarFile tar;
    EXPECT_TRUE(tar.open(t / "out.tar"));
    for (const std::string& f : files)
        tar.addFile(f);
    EXPECT_TRUE(tar.close());
    return readAll(t / "out.tar");
}

TEST(TarHeader, FieldsAsOldTarReadersExpect) {
    TempFolder t;
    const std::string tar = archiveOf(t, {fixture(t, "a.log", "Z")});
    // 512 for the header, one data byte padded to 512, and two closing zero blocks of 512: 2048.
    ASSERT_EQ(tar.size(), 2048u);
    const std::string h = tar.substr(0, 512);
    EXPECT_EQ(h.substr(0, 6), std::string("a.log\0", 6));
    EXPECT_EQ(h.substr(100, 8), std::string("0000644\0", 8));
    // 765 in octal is 501 (7*64 + 6*8 + 5). Owner and group are this fixed number, whoever runs
    // the test.
    EXPECT_EQ(h.substr(108, 8), std::string("0000765\0", 8));
    EXPECT_EQ(h.substr(116, 8), std::string("0000765\0", 8));
    EXPECT_EQ(h.substr(124, 12), std::string("00000000001\0", 12));
    // 1700000000 seconds in octal.
    EXPECT_EQ(h.substr(136, 12), std::string("14524770400\0", 12));
    EXPECT_EQ(h[156], '0');
    // The remaining 355 bytes (512 - 157) are zero, so there is no ustar magic, link name or owner
    // name: the header is in the old tar form.
    EXPECT_EQ(h.substr(157), std::string(355, '\0'));
    // The checksum: 256 plus every other byte, by hand from the fields above.
    unsigned sum = 256;
    // The checksum is taken as if its own eight bytes, 148 to 155, were blanks: 8 * 32 = 256, the
    // starting value.
    for (size_t i = 0; i < 512; ++i)
        if (i < 148 || i >= 156)
            sum += static_cast<unsigned char>(h[i]);
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    EXPECT_EQ(h.substr(148, 8), std::string(field) + std::string("\0 ", 2));
    std::string data(512, '\0');
    data[0] = 'Z';
    EXPECT_EQ(tar.substr(512, 512), data);
    EXPECT_EQ(tar.substr(1024), std::string(1024, '\0'));
}

TEST(TarHeader, OctalText) {
    // Zero must give a digit and not an empty text. The last value is 8^11 - 1, the largest that
    // fits the eleven digits of the size field.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {8, "10"}, {511, "777"}, {8589934591ull, "77777777777"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(TarHeader::toOctal(n), text);
}

TEST(TarFile, SizesNamesAndPadding) {
    TempFolder t;
    struct Case {
        std::string name;
        size_t size;
        size_t archiveSize;
        std::string nameField; // the first 100 bytes
    };
    const std::string hundred(100, 'n');
    // Archive size is the header, the data rounded up to 512 and 1024 closing bytes: 513 bytes
    // take two blocks just as 1024 do, and an empty file takes none. A name of exactly 100 bytes
    // fills its field with no closing NUL, and a longer one is cut there.
    const Case cases[] = {
        {"empty.log", 0, 512 + 1024, std::string("empty.log") + std::string(91, '\0')},
        {"exact.log", 1024, 512 + 1024 + 1024, std::string("exact.log") + std::string(91, '\0')},
        {"odd.log", 513, 512 + 1024 + 1024, std::string("odd.log") + std::string(93, '\0')},
        {hundred, 3, 512 + 512 + 1024, hundred},
        {hundred + "tail.log", 3, 512 + 512 + 1024, hundred},
    };
    for (const Case& c : cases) {
        const std::string contents(c.size, 'q');
        const std::string tar = archiveOf(t, {fixture(t, c.name, contents)});
        EXPECT_EQ(tar.size(), c.archiveSize) << c.name;
        EXPECT_EQ(tar.substr(0, 100), c.nameField) << c.name;
        EXPECT_EQ(tar.substr(512, c.size), contents);
        if (c.size == 0) {
            EXPECT_EQ(tar.substr(124, 12), std::string("00000000000\0", 12));
        }
    }
}

TEST(TarFile, RefusesWhatIsNoFileAndKeepsNamesApart) {
    TempFolder t;
    ::mkdir((t / "dir.log").c_str(), 0755);
    // 106 bytes each and alike in the first 100, so plain cutting would give both members the same
    // name.
    const std::string longA = std::string(100, 'L') + "-a.log";
    const std::string longB = std::string(100, 'L') + "-b.log";
    TarFile tar;
    ASSERT_TRUE(tar.open(t / "out.tar"));
    EXPECT_FALSE(tar.addFile(t / "dir.log"));
    EXPECT_FALSE(tar.addFile(t.path() + "/"));
    EXPECT_FALSE(tar.addFile(t / ".."));
    EXPECT_TRUE(tar.addFile(fixture(t, longA, "first")));
    EXPECT_TRUE(tar.addFile(fixture(t, longB, "second")));
    // A file that vanished is entered empty.
    EXPECT_TRUE(tar.addFile(t / "vanished.log"));
    ASSERT_TRUE(tar.close());
    EXPECT_FALSE(tar.addFile(fixture(t, "late.log", "x")));

    bool ok = false;
    const std::string listing =
        runPython("import tarfile\n"
                  "with tarfile.open(" +
                      pyText(t / "out.tar") +
                      ") as tf:\n"
                      "    for m in tf.getmembers():\n"
                      "        print(m.name, m.size, tf.extractfile(m).read().decode())\n",
                  ok);
    ASSERT_TRUE(ok) << listing;
    // The second long name gives up two bytes to the suffix, 98 + 2 = 100, so it still fills the
    // field exactly. The refused folders left no entry, and the vanished file's line ends in a
    // blank because its contents are empty.
    EXPECT_EQ(listing, std::string(100, 'L') + " 5 first\n" + std::string(98, 'L') +
                           "~2 6 second\nvanished.log 0 \n");
}

TEST(TarFile, GnuTarReadsItWithoutComplaint) {
    TempFolder t;
    const std::string tar = t / "out.tar";
    {
        // Nothing calls close here: the writer's destructor at the end of the block has to finish
        // the archive before tar reads it.
        TarFile writer;
        ASSERT_TRUE(writer.open(tar));
        writer.addFile(fixture(t, "one.log", "1\n"));
        writer.addFile(fixture(t, "two.log", std::string(70000, 'b')));
    }
    // TZ fixes the listed time, 2>&1 brings tar's complaints into the same text, and the echoed rc
    // carries tar's exit code.
    FILE* p = ::popen(("TZ=UTC tar -tvf '" + tar + "' 2>&1; echo rc=$?").c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    ::pclose(p);
    EXPECT_NE(out.find("-rw-r--r-- 501/501           2 2023-11-14 22:13 one.log\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("-rw-r--r-- 501/501       70000 2023-11-14 22:13 two.log\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    // GNU tar starts its own messages with this prefix, and a warning can come with exit code 0.
    EXPECT_EQ(out.find("tar:"), std::string::npos) << out;
}

TEST(TarFile, AnArchiveThatCannotBeCreated) {
    TempFolder t;
    TarFile tar;
    EXPECT_FALSE(tar.open(t / "no/such/folder/out.tar"));
    EXPECT_FALSE(tar.addFile(t.write("a.log", "x")));
    // A failed open makes close fail as well, so a caller checking only the end of the job still
    // learns of it.
    EXPECT_FALSE(tar.close());
}

} // namespace
} // namespace zelvar::testing
