// Truncated or foreign compiled dictionaries are refused when they are opened; damage inside
// them (trie units, records) is met by lookups, which leave it out and never read out of bounds
// (this suite also runs under AddressSanitizer).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "mini_dictionary.h"
#include "phonetics/dict_reader.h"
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
        {"a .lex cut inside a record", "chadic.lex",
         [](std::string& b) { b.resize(b.size() - 5); }},
        {"a .lex whose first block has no records", "chadic.lex",
         [](std::string& b) { poke<int16_t>(b, 2, 0); }},
        {"a .lex cut after a whole record", "chadic.lex",
         [](std::string& b) { b.resize(b.size() - 12); }},
        {"a .lex whose last record points past the .dat", "chadic.lex",
         [](std::string& b) { poke<int32_t>(b, b.size() - 4, 1 << 20); }},
        {"a .da cut by whole units", "chadic.da", [](std::string& b) { b.resize(b.size() - 8); }},
        {"a .dat cut inside its last text", "chadic.dat",
         [](std::string& b) { b.resize(b.size() - 2); }},
        {"a .dat cut inside a header", "chadic.dat",
         [](std::string& b) { b.resize(b.size() - 20); }},
        {"an empty .dat", "chadic.dat", [](std::string& b) { b.clear(); }},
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

// The trie of a written mini dictionary, read as the reader reads it.
struct Trie {
    std::string bytes;
    size_t datSize = 0; // of the .dat beside it
    int32_t base(size_t i) const {
        int32_t v;
        std::memcpy(&v, bytes.data() + i * 8, 4);
        return v;
    }
    uint32_t check(size_t i) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + i * 8 + 4, 4);
        return v;
    }
    // The unit the transitions on key's bytes lead to.
    size_t afterKey(const std::string& key) const {
        size_t p = 0;
        for (unsigned char c : key) {
            const int32_t b = base(p);
            p = static_cast<size_t>(b) + c + 1;
            EXPECT_EQ(check(p), static_cast<uint32_t>(b));
        }
        return p;
    }
    // The unit that holds key's value.
    size_t terminal(const std::string& key) const {
        const size_t b = static_cast<size_t>(base(afterKey(key)));
        EXPECT_EQ(check(b), static_cast<uint32_t>(b));
        return b;
    }
    // The .lex offset of key's record block.
    int32_t value(const std::string& key) const { return -base(terminal(key)) - 1; }
};

std::string readingOf(const std::string& daPath, const std::string& text) {
    auto r = std::make_unique<chaSenCpp>();
    EXPECT_TRUE(r->open(daPath)) << r->openError();
    return narrow(r->reading(wide(text)));
}

// Damage deep inside the images is not looked for at open: the lookup that meets it leaves the
// damaged unit or record out, and the text reads as if that key or record were missing.
TEST(JapaneseCorruptDictionary, DamageInsideIsLeftOutByLookups) {
    struct Case {
        const char* what;
        const char* file;
        void (*spoil)(std::string& bytes, const Trie& trie);
        bool eastToo; // 東 is lost with 東京
    } cases[] = {
        {"a child base past the end", "chadic.da",
         [](std::string& b, const Trie& t) {
             poke<int32_t>(b, t.afterKey(toSjis("東")) * 8, static_cast<int32_t>(b.size() / 8));
         },
         true},
        {"a negative child base", "chadic.da",
         [](std::string& b, const Trie& t) { poke<int32_t>(b, t.afterKey(toSjis("東")) * 8, -7); },
         true},
        {"a key value inside a record", "chadic.da",
         [](std::string& b, const Trie& t) {
             poke<int32_t>(b, t.terminal(toSjis("東京")) * 8, -(3 + 1));
         },
         false},
        {"a key value past the .lex", "chadic.da",
         [](std::string& b, const Trie& t) {
             poke<int32_t>(b, t.terminal(toSjis("東京")) * 8, -(1 << 20) - 1);
         },
         false},
        {"the farthest key value", "chadic.da",
         [](std::string& b, const Trie& t) {
             poke<int32_t>(b, t.terminal(toSjis("東京")) * 8, INT_MIN);
         },
         false},
        {"a block with no records", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<int16_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 2, 0);
         },
         false},
        {"a block with more records than the .lex holds", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<int16_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 2, 30000);
         },
         false},
        {"a missing part of speech", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<uint16_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 4, 999);
         },
         false},
        {"a missing conjugation type", "chadic.lex",
         [](std::string& b, const Trie& t) {
             b[static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 2] = 9;
         },
         false},
        {"a missing conjugation form", "chadic.lex",
         [](std::string& b, const Trie& t) {
             b[static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 3] = static_cast<char>(200);
         },
         false},
        {"a missing table row", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<int16_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 6, 99);
         },
         false},
        {"a table row below -1", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<int16_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 6, -2);
         },
         false},
        {"a record past the .dat", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<int32_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 8, 1 << 20);
         },
         false},
        {"a record whose texts run past the .dat", "chadic.lex",
         [](std::string& b, const Trie& t) {
             // The texts' header ends the image: the texts would run past it.
             poke<int32_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 8,
                           static_cast<int32_t>(t.datSize) - 16);
         },
         false},
        {"a record with a negative .dat offset", "chadic.lex",
         [](std::string& b, const Trie& t) {
             poke<int32_t>(b, static_cast<size_t>(t.value(toSjis("東京"))) + 4 + 8, -16);
         },
         false},
    };
    // The readings of a dictionary written without those keys.
    std::string withoutPlace, withoutEither;
    for (bool eastToo : {false, true}) {
        std::vector<MiniEntry> entries;
        for (const MiniEntry& e : miniEntries())
            if (e.key != "東京" && (!eastToo || e.key != "東"))
                entries.push_back(e);
        const fs::path dir = scratchDir("fewer");
        (eastToo ? withoutEither : withoutPlace) =
            readingOf(writeMiniDictionary(dir, entries), "東京に");
        fs::remove_all(dir);
    }
    ASSERT_EQ(withoutPlace, "ヒガシキョーニ");
    ASSERT_EQ(withoutEither, "東キョーニ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratchDir("damaged");
        const std::string path = writeMiniDictionary(dir);
        const Trie trie{readFileBytes(dir / "chadic.da"), fs::file_size(dir / "chadic.dat")};
        std::string bytes = readFileBytes(dir / c.file);
        const std::string before = bytes;
        c.spoil(bytes, trie);
        ASSERT_NE(bytes, before);
        writeAll(dir / c.file, bytes);
        EXPECT_EQ(readingOf(path, "東京に"), c.eastToo ? withoutEither : withoutPlace);
        // Every other key still reads from the dictionary.
        EXPECT_EQ(readingOf(path, "日本にテスト"), "ニッポンニテスト");
        fs::remove_all(dir);
    }
}

// The checks at open read copies of the images' last 4,096 bytes; texts longer than that at
// the end of the .dat image are looked through in the image itself.
TEST(JapaneseCorruptDictionary, LongLastTextsAreCheckedToo) {
    std::vector<MiniEntry> entries = miniEntries();
    std::string longPron;
    for (int i = 0; i < 3000; ++i)
        longPron += "ア";
    entries.push_back({"話", kNoun, kRowNoun, 10, longPron}); // the last key in Shift-JIS order
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut by one byte" : "whole");
        const fs::path dir = scratchDir("longtext");
        const std::string path = writeMiniDictionary(dir, entries);
        std::string dat = readFileBytes(dir / "chadic.dat");
        ASSERT_GT(dat.size(), 12000u);
        if (cut) {
            dat.pop_back();
            writeAll(dir / "chadic.dat", dat);
        }
        auto r = std::make_unique<chaSenCpp>();
        EXPECT_EQ(r->open(path), !cut) << r->openError();
        if (!cut) {
            EXPECT_EQ(narrow(r->reading(wide("話"))), longPron);
        }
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

// An empty file is no dictionary without words (kanji would lose their readings without a
// word), and a file cut by one byte is named with its cause, by the reader and by the syllables
// command.
TEST(JapaneseCorruptDictionary, EmptyOrCutFilesAreRefusedWithTheirCause) {
    struct Case {
        const char* file;
        size_t cut; // bytes taken off the end; 0: all of them
        const char* why;
    } cases[] = {
        {"chadic.da", 0, "the .da file is empty"},
        {"chadic.lex", 0, "the .lex file is empty"},
        {"chadic.dat", 0, "the .dat file is empty"},
        {"chadic.da", 1, "the .da file is truncated"},
        {"chadic.lex", 1, "the .lex file is truncated"},
        {"chadic.dat", 1, "the .dat file is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cut));
        const fs::path dir = scratchDir("cut");
        const std::string path = writeMiniDictionary(dir);
        std::string bytes = readFileBytes(dir / c.file);
        bytes.resize(c.cut == 0 ? 0 : bytes.size() - c.cut);
        writeAll(dir / c.file, bytes);
        auto r = std::make_unique<chaSenCpp>();
        EXPECT_FALSE(r->open(path));
        EXPECT_EQ(r->openError(), c.why);
        EXPECT_EQ(zelvar::dictionaryProblem(path), c.why);

        const std::string command =
            std::string(ZV_BUILD_DIR) + "/bin/syllables " + path + " 東京 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[1024];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
        EXPECT_NE(output.find("cannot read dictionary " + path + ": " + c.why), std::string::npos)
            << output;
        fs::remove_all(dir);
    }
}

} // namespace
} // namespace japanese_test
