#include "phonetics/cmu_dict_lookup.h"

#include <gtest/gtest.h>

#include "base/whole_file.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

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
