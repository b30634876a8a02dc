// Truncated or corrupt compiled dictionaries are refused when they are opened, never read out of
// bounds (this suite also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "mini_dictionary.h"
#include "tests/support/file_bytes.h"

namespace japanese_test {
namespace {

namespace fs = std::filesystem;
using test_support::readFileBytes;
using zelvar::chaSenCpp;

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}
template <class T> void poke(std::string& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(JapaneseCorruptDictionary, IsRefusedAtOpen) {
    struct Case {
        const char* what;
        const char* file;
        void (*spoil)(std::string&);
    } cases[] = {
        {"a .da cut in half", "chadic.da", [](std::string& b) { b.resize(b.size() / 2); }},
        {"a .da cut inside a unit", "chadic.da", [](std::string& b) { b.resize(b.size() - 3); }},
        {"a .da of a few units", "chadic.da", [](std::string& b) { b.resize(64); }},
        {"a root base past the end", "chadic.da",
         [](std::string& b) { poke<int32_t>(b, 0, 1 << 30); }},
        {"a negative root base", "chadic.da", [](std::string& b) { poke<int32_t>(b, 0, -5); }},
        {"a child base past the end", "chadic.da",
         [](std::string& b) {
             // Every unit that a transition can reach must keep its children inside the image.
             const size_t units = b.size() / 8;
             for (size_t i = 1; i < units; ++i) {
                 int32_t base;
                 uint32_t check;
                 std::memcpy(&base, b.data() + i * 8, 4);
                 std::memcpy(&check, b.data() + i * 8 + 4, 4);
                 if (i > check && i - check <= 256 && base > 0 && check != 0) {
                     poke<int32_t>(b, i * 8, static_cast<int32_t>(units));
                     return;
                 }
             }
         }},
        {"a key value inside a record", "chadic.da",
         [](std::string& b) {
             const size_t units = b.size() / 8;
             for (size_t i = 1; i < units; ++i) {
                 int32_t base;
                 uint32_t check;
                 std::memcpy(&base, b.data() + i * 8, 4);
                 std::memcpy(&check, b.data() + i * 8 + 4, 4);
                 if (check == i && base < 0) {
                     poke<int32_t>(b, i * 8, -(3 + 1)); // offset 3: not a block start
                     return;
                 }
             }
         }},
        {"a .lex cut inside a record", "chadic.lex",
         [](std::string& b) { b.resize(b.size() - 5); }},
        {"a .lex block with no records", "chadic.lex",
         [](std::string& b) { poke<int16_t>(b, 2, 0); }},
        {"a record past the .dat", "chadic.lex",
         [](std::string& b) { poke<int32_t>(b, 4 + 8, 1 << 20); }},
        {"a record with a negative .dat offset", "chadic.lex",
         [](std::string& b) { poke<int32_t>(b, 4 + 8, -16); }},
        {"a missing part of speech", "chadic.lex",
         [](std::string& b) { poke<uint16_t>(b, 4, 999); }},
        {"a missing conjugation type", "chadic.lex", [](std::string& b) { b[4 + 2] = 9; }},
        {"a missing table row", "chadic.lex", [](std::string& b) { poke<int16_t>(b, 4 + 6, 99); }},
        {"a .dat cut inside its last text", "chadic.dat",
         [](std::string& b) { b.resize(b.size() - 2); }},
        {"a .dat cut inside a header", "chadic.dat",
         [](std::string& b) { b.resize(b.size() - 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratchDir("corrupt");
        const std::string path = writeMiniDictionary(dir);
        std::string bytes = readFileBytes(dir / c.file);
        const std::string before = bytes;
        c.spoil(bytes);
        ASSERT_NE(bytes, before);
        writeAll(dir / c.file, bytes);
        auto r = std::make_unique<chaSenCpp>();
        EXPECT_FALSE(r->open(path));
        EXPECT_FALSE(r->openError().empty());
        fs::remove_all(dir);
    }
}

// A record block's key length is only known to be right once the trie leads to it: a longer
// one is never followed past the analysed text.
TEST(JapaneseCorruptDictionary, KeyLengthsLongerThanTheTextAreIgnored) {
    const fs::path dir = scratchDir("keylength");
    const std::string path = writeMiniDictionary(dir);
    std::string lex = readFileBytes(dir / "chadic.lex");
    for (size_t at = 0; at + 4 <= lex.size();) {
        int16_t count;
        std::memcpy(&count, lex.data() + at + 2, 2);
        poke<int16_t>(lex, at, 30000);
        at += 4 + 12 * static_cast<size_t>(count);
    }
    writeAll(dir / "chadic.lex", lex);
    auto r = std::make_unique<chaSenCpp>();
    ASSERT_TRUE(r->open(path)) << r->openError();
    EXPECT_EQ(narrow(r->reading(wide("東京にテスト"))), "東京にテスト");
    fs::remove_all(dir);
}

TEST(JapaneseCorruptDictionary, EmptyTrieFindsNothing) {
    const fs::path dir = scratchDir("empty");
    const std::string path = writeMiniDictionary(dir);
    writeAll(dir / "chadic.da", "");
    auto r = std::make_unique<chaSenCpp>();
    ASSERT_TRUE(r->open(path)) << r->openError();
    // Without keys every run is an unknown word, read by its own kana.
    EXPECT_EQ(narrow(r->reading(wide("東京にテスト"))), "東京にテスト");
    zelvar::PhonemeSyllables s;
    r->parseLine("テスト", s, nullptr, nullptr);
    EXPECT_EQ(describe(s), "t e | s M | t o");
    fs::remove_all(dir);
}

} // namespace
} // namespace japanese_test
