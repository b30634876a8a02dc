#include "phonetics/cmu_dict_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/whole_file.h"
#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::scratchPath;
using testing::show;
using testing::stubLetterSounds;
using testing::writeFile;
using testing::writeFixtureDictionary;

struct Image {
    explicit Image(const std::string& path) { data = binFileInternalize(path, size, slack); }
    ~Image() { binFileFree(data); }
    unsigned char* data = nullptr;
    unsigned long size = 0, slack = 1;
};

TEST(DictionaryLookup, FixtureCases) {
    Image img(writeFixtureDictionary("zv_lookup_lf.dict"));
    ASSERT_NE(img.data, nullptr);
    struct Row {
        const char* key;
        bool found;
        const char* pronunciation;
    } rows[] = {
        {"AAA", false, ""}, // the first line is never matched
        {"A", true, "AH0"},
        {"AB", true, "EY1 - B IY1"},
        {"ABC", true, "EY1 - B IY1 - S IY1"},
        {"ABCD", false, ""},
        {"AA", false, ""},
        {"DON'T", true, "D OW1 N T"},
        {"DON", false, ""},
        {"HASH", false, ""}, // its line holds a "#" in the word
        {"HASH#TAG", false, ""},
        {"EMPTY", true, ""},
        {"ZERO", true, "Z IH1 - R OW0"}, // last line
        {"ZZZ", false, ""},
        {"", false, ""},
        {"love", false, ""}, // keys are compared as given; the reader upper-cases them
        {"LOVE", true, "L AH1 V"},
    };
    for (const Row& r : rows) {
        std::string_view pron = "unset";
        EXPECT_EQ(findDictionaryEntry(img.data, img.size, r.key, pron), r.found) << r.key;
        if (r.found) {
            EXPECT_EQ(pron, r.pronunciation) << r.key;
        }
    }
    std::string_view pron;
    EXPECT_FALSE(findDictionaryEntry(nullptr, 0, "A", pron));
}

TEST(DictionaryLookup, EveryFixtureWordIsFoundInEveryLineEndStyle) {
    // CR LF files must not glue the CR to the last symbol; a file cut before its last line end
    // still gives its last entry whole.
    for (const std::string eol : {"\n", "\r\n"}) {
        Image img(writeFixtureDictionary("zv_lookup_eol.dict", eol));
        for (const std::string& line : testing::fixtureEntries()) {
            const std::string word = line.substr(0, line.find(' '));
            if (word.find('#') != std::string::npos)
                continue;
            std::string_view pron;
            ASSERT_TRUE(findDictionaryEntry(img.data, img.size, word, pron)) << word;
            EXPECT_EQ(std::string(pron), line.substr(line.find(' ') + 1)) << word;
        }
    }
    Image cut(writeFile("zv_lookup_cut.dict", "HEADER\nA AH0\nLOVE L AH1 V"));
    std::string_view pron;
    ASSERT_TRUE(findDictionaryEntry(cut.data, cut.size, "LOVE", pron));
    EXPECT_EQ(pron, "L AH1 V");
    Image midWord(writeFile("zv_lookup_mid.dict", "HEADER\nA AH0\nLOVE L AH1 V\nZERO Z IH1 - R"));
    ASSERT_TRUE(findDictionaryEntry(midWord.data, midWord.size, "ZERO", pron));
    EXPECT_EQ(pron, "Z IH1 - R");
}

TEST(DictionaryReader, CrLfDictionaryKeepsTheLastPhoneme) {
    CMUDictReader reader;
    reader.setLetterSounds(stubLetterSounds);
    ASSERT_TRUE(reader.open(writeFixtureDictionary("zv_reader_crlf.dict", "\r\n")));
    PhonemeSyllables out;
    reader.getEntry("love", out);
    reader.getEntry("hello", out);
    EXPECT_EQ(show(out), "l.V.v | h.@ | l.o.U");
}

// Old Mac files end their lines with CR alone: they are read as the lyric lines are, not ignored
// (which would send every word to the rules: "love" by rule is l.A.v).
TEST(DictionaryReader, CrOnlyDictionaryIsReadLikeAnyOther) {
    CMUDictReader reader;
    reader.setLetterSounds(stubLetterSounds);
    ASSERT_TRUE(reader.open(writeFixtureDictionary("zv_reader_cr.dict", "\r")));
    PhonemeSyllables out;
    reader.getEntry("love", out);
    reader.getEntry("hello", out);
    reader.getEntry("zero", out); // the last line
    EXPECT_EQ(show(out), "l.V.v | h.@ | l.o.U | z.I | r\\.o.U");
    EXPECT_EQ(dictionaryFileProblem(writeFixtureDictionary("zv_reader_cr2.dict", "\r")), "");
}

// Files no dictionary can be are refused when opened, with a reason that names the limit: a
// file without line ends would make every lookup scan all of it, and a huge (here sparse) file
// would be read whole first.
TEST(DictionaryReader, FilesNoDictionaryCanBeAreRefusedWithTheLimit) {
    const std::string noLf = writeFile("zv_reader_nolf.dict", "LOVE " + std::string(5000, 'A'));
    const std::string huge = scratchPath("zv_reader_huge.dict");
    { std::ofstream(huge) << "A AH0\n"; }
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxDictionaryBytes) + 1), 0);
    const std::string fifo = scratchPath("zv_reader.fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        std::string problem;
    } rows[] = {
        {noLf, "has a line longer than 4096 bytes"},
        {huge, "larger than 67108864 bytes, the most a dictionary may hold"},
        {fifo, "is a FIFO, not a file"}, // and no wait for a writer
        {"/nonexistent/zv.dict", "No such file or directory"},
    };
    for (const Row& r : rows) {
        CMUDictReader reader;
        reader.setLetterSounds(stubLetterSounds);
        EXPECT_FALSE(reader.open(r.path)) << r.path;
        EXPECT_EQ(reader.image, nullptr);
        EXPECT_NE(dictionaryFileProblem(r.path).find(r.problem), std::string::npos)
            << dictionaryFileProblem(r.path);
        PhonemeSyllables out;
        EXPECT_TRUE(reader.parseLine("love", out, nullptr, nullptr));
        EXPECT_EQ(show(out), "l.A.v"); // by rule
    }
    // A line just within the limit is still a dictionary line.
    const std::string longest =
        writeFile("zv_reader_longest.dict", "HEADER\nLOVE L AH1 V" + std::string(4096 - 12, ' '));
    EXPECT_EQ(dictionaryFileProblem(longest), "");
    ::unlink(huge.c_str());
    ::unlink(fifo.c_str());
}

TEST(DictionaryReader, FoundEntriesOutsideOneTo254BytesGiveNothing) {
    CMUDictReader reader;
    reader.setLetterSounds(stubLetterSounds);
    ASSERT_TRUE(reader.open(writeFixtureDictionary("zv_reader_len.dict")));
    for (const char* word : {"empty", "long", "nope"}) {
        PhonemeSyllables out;
        EXPECT_TRUE(reader.getEntry(word, out));
        EXPECT_TRUE(out.empty()) << word;
    }
}

TEST(DictionaryReader, BadFilesReadEveryWordByRule) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        bool exists;
        std::string bytes;
    } rows[] = {
        {"zv_missing.dict", false, ""},
        {"zv_empty.dict", true, ""},
        {"zv_header_only.dict", true, "LOVE L AH1 V\n"},
        {"zv_no_lf.dict", true, "LOVE L AH1 V"},
        {"zv_binary.dict", true, "\n\n\xff\x00\n#\n \nLOVE\n\0\0"s},
    };
    for (const Row& r : rows) {
        const std::string path =
            r.exists ? writeFile(r.name, r.bytes) : "/nonexistent/zv/" + std::string(r.name);
        CMUDictReader reader;
        reader.setLetterSounds(stubLetterSounds);
        EXPECT_EQ(reader.open(path), r.exists) << r.name;
        EXPECT_EQ(reader.path, path);
        if (!r.exists) {
            EXPECT_EQ(reader.image, nullptr);
            EXPECT_EQ(reader.size, 0u);
        }
        PhonemeSyllables out;
        EXPECT_TRUE(reader.parseLine("love", out, nullptr, nullptr));
        EXPECT_EQ(show(out), "l.A.v") << r.name; // by rule
    }
    CMUDictReader folder;
    EXPECT_FALSE(folder.open(std::filesystem::temp_directory_path().string()));
    EXPECT_EQ(folder.image, nullptr);
    EXPECT_EQ(folder.size, 0u);
}

} // namespace
} // namespace zelvar
