// MD5 against RFC 1321's vectors and md5sum; gzip output checked by gzip itself.
#include "../base/temp_folder.h"
#include "tools/reporter/bundle_measure.h"
#include "tools/reporter/digest_gzip.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zelvar::testing {
namespace {

// Only standard output is collected and the exit status is dropped, so a command that fails shows
// up as missing text.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The first 32 characters are the hex digest, raised to upper case to match what PcalcMD5 returns.
// The path is put in single quotes and so must not contain one.
std::string md5sum(const std::string& path) {
    std::string sum = shell("md5sum '" + path + "'").substr(0, 32);
    for (char& c : sum)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sum;
}

// A xorshift generator with a fixed seed: the same length gives the same bytes on each run. The
// seed must not be zero, since the shifts and xors would then yield only zeros.
std::string pseudoRandom(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

TEST(PcalcMD5, RfcVectors) {
    TempFolder t;
    const std::pair<const char*, const char*> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(reporter::PcalcMD5(t.write("f", text)), digest) << text;
    // A missing file and a folder both give "", which stays distinct from the digest of an empty
    // file in the first case above.
    EXPECT_EQ(reporter::PcalcMD5(t / "missing"), "");
    EXPECT_EQ(reporter::PcalcMD5(t.path()), "");
}

TEST(PcalcMD5, EqualsMd5sumOnALargeFile) {
    TempFolder t;
    // The 17 extra bytes leave a partial 64-byte MD5 block at the end.
    const std::string path = t.write("big", pseudoRandom(5 * 1024 * 1024 + 17));
    EXPECT_EQ(reporter::PcalcMD5(path), md5sum(path));
}

TEST(PGzipFile, GzipAcceptsItAndGivesTheBytesBack) {
    TempFolder t;
    for (const size_t n : {size_t(0), size_t(1), size_t(3 * 1024 * 1024 + 5)}) {
        // Half the input hardly compresses and half is one long run, so both kinds of data pass
        // through; n = 0 gives an empty source.
        const std::string bytes = pseudoRandom(n) + std::string(n, 'a');
        const std::string src = t.write("src.tar", bytes);
        ASSERT_TRUE(reporter::PGzipFile(src, t / "out.gz"));
        // The echo turns gzip's exit status into output, as shell returns nothing else.
        EXPECT_EQ(shell("gzip -t '" + (t / "out.gz") + "' && echo ok"), "ok\n");
        EXPECT_EQ(shell("gzip -dc '" + (t / "out.gz") + "' | md5sum | cut -c1-32"),
                  shell("md5sum '" + src + "' | cut -c1-32"));
    }
    // Three failures: no source, a folder as source, and a target whose folder does not exist.
    EXPECT_FALSE(reporter::PGzipFile(t / "missing", t / "x.gz"));
    EXPECT_FALSE(reporter::PGzipFile(t.path(), t / "y.gz"));
    EXPECT_FALSE(reporter::PGzipFile(t.write("s", "x"), t / "no/such/dir.gz"));
}

TEST(BundleMeasure, SizeAndDigestsOfEveryFile) {
    TempFolder t;
    ::mkdir((t / "B").c_str(), 0755);
    ::mkdir((t / "B/Contents").c_str(), 0755);
    ::mkdir((t / "B/Contents/MacOS").c_str(), 0755);
    const std::string a = t.write("B/Contents/Info.plist", "<plist/>");
    const std::string b = t.write("B/Contents/MacOS/vimo", pseudoRandom(100000));
    const std::string c = t.write("B/z", "");
    // The 8 bytes are "<plist/>"; the empty file and the folders themselves add nothing.
    EXPECT_EQ(reporter::GetFolderSize(t / "B"), 8u + 100000u);
    // Each file gives its bare name, a space, its digest and a space, so the text ends in a space
    // and holds no folder names.
    EXPECT_EQ(reporter::MacGetBundleMD5(t / "B"),
              "Info.plist " + md5sum(a) + " vimo " + md5sum(b) + " z " + md5sum(c) + " ");
    EXPECT_TRUE(reporter::isBundleFolder(t / "B"));
    EXPECT_FALSE(reporter::isBundleFolder(t / "B/Contents"));
    EXPECT_FALSE(reporter::isBundleFolder(""));
    EXPECT_EQ(reporter::MacGetBundleMD5(t / "missing"), "");
    EXPECT_EQ(reporter::GetFolderSize(t / "missing"), 0u);
}

} // namespace
} // namespace zelvar::testing
