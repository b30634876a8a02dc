// The converted festlex-cmu dictionary: every word is found through the reader's search, and a
// sample of readings matches the festival source, phone by phone and syllable by syllable.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/whole_file.h"
#include "phonetics/arpabet.h"
#include "phonetics/cmu_dict_lookup.h"
#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

#if defined(ZV_CMUDICT) && defined(ZV_CMUDICT_SOURCE)

// Splits at LF alone, so a CR would stay at the end of its line. A file that can't be opened gives
// an empty list, which the callers' minimum counts turn into a failure.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l))
        lines.push_back(l);
    return lines;
}

// Each word must give back the rest of its own line, so a word listed twice with different
// readings would fail here.
TEST(RealDictionary, EveryWordIsFoundWithItsLine) {
    const std::vector<std::string> lines = readLines(ZV_CMUDICT);
    ASSERT_GT(lines.size(), 100000u);
    unsigned long size = 0, slack = 1;
    unsigned char* image = binFileInternalize(ZV_CMUDICT, size, slack);
    ASSERT_NE(image, nullptr);
    size_t missing = 0;
    std::set<std::string> symbols;
    // Starts at 1 because the search never matches the first line of the file.
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t blank = lines[i].find(' ');
        ASSERT_NE(blank, std::string::npos) << lines[i];
        std::string_view pron;
        if (!findDictionaryEntry(image, size, lines[i].substr(0, blank), pron) ||
            pron != lines[i].substr(blank + 1)) {
            ADD_FAILURE() << "not found or wrong: " << lines[i];
            // Gives up at the eleventh failure, so that a broken search doesn't report every line
            // of the file.
            if (++missing > 10)
                break;
        }
        std::istringstream in(lines[i].substr(blank + 1));
        std::string s;
        while (in >> s)
            symbols.insert(s);
    }
    binFileFree(image);
    EXPECT_EQ(missing, 0u);
    // The syllable separator is not a phone, so it must go before the symbols are looked up in the
    // table.
    symbols.erase("-");
    for (const std::string& s : symbols)
        EXPECT_NE(g_arpa.get(s)._x0, 0) << s << " is not in the ARPAbet table";
}

// Festival phones straight to X-SAMPA, without going through ARPAbet: the schwa "ax" and
// unstressed "ah" are "@", stressed "ah" is "V".
std::string festivalSyllables(const std::string& entry) {
    // Two-part sounds are written with the "." that show puts between phonemes, so the strings
    // compare directly. "ah" has no entry because its reading depends on stress; at() throws for
    // any other phone not listed.
    static const std::map<std::string, std::string> kPhones = {
        {"aa", "A"},  {"ae", "{"},   {"ao", "O"}, {"aw", "{.U"}, {"ay", "A.I"}, {"eh", "E"},
        {"er", "@`"}, {"ey", "e.I"}, {"ih", "I"}, {"iy", "i"},   {"ow", "o.U"}, {"oy", "O.I"},
        {"uh", "U"},  {"uw", "u"},   {"ax", "@"}, {"p", "p"},    {"b", "b"},    {"t", "t"},
        {"d", "d"},   {"k", "k"},    {"g", "g"},  {"ch", "t.S"}, {"jh", "d.Z"}, {"f", "f"},
        {"v", "v"},   {"th", "T"},   {"dh", "D"}, {"s", "s"},    {"z", "z"},    {"sh", "S"},
        {"zh", "Z"},  {"hh", "h"},   {"m", "m"},  {"n", "n"},    {"ng", "N"},   {"l", "l"},
        {"r", "r\\"}, {"y", "j"},    {"w", "w"}};
    std::string out;
    size_t at = entry.find("(((");
    if (at == std::string::npos)
        return "?";
    // Skips the parenthesis around the whole syllable list, so that the next "((" opens the first
    // syllable and not the list itself.
    at += 1;
    while ((at = entry.find("((", at)) != std::string::npos) {
        const size_t close = entry.find(')', at);
        // The digit sits two characters after the phones' closing parenthesis. From (((hh ax) 0)
        // ((l ow) 1)) the loop reads "hh ax" with 0, then "l ow" with 1, and returns "h.@ |
        // l.o.U".
        const char stress = entry[close + 2];
        std::istringstream phones(entry.substr(at + 2, close - at - 2));
        std::string syllable, ph;
        while (phones >> ph) {
            std::string x = ph == "ah" ? (stress == '0' ? "@" : "V") : kPhones.at(ph);
            syllable += (syllable.empty() ? "" : ".") + x;
        }
        out += (out.empty() ? "" : " | ") + syllable;
        at = close;
    }
    return out;
}

TEST(RealDictionary, SampleMatchesTheFestivalSource) {
    CMUDictReader reader;
    ASSERT_TRUE(reader.open(ZV_CMUDICT));
    const std::vector<std::string> source = readLines(ZV_CMUDICT_SOURCE);
    std::set<std::string> seen;
    size_t compared = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const std::string& e = source[i];
        if (e.size() < 3 || e[0] != '(' || e[1] != '"')
            continue;
        std::string word = e.substr(2, e.find('"', 2) - 2);
        std::string upper;
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // above 127 can be.
        for (char c : word)
            upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        // Must run before the sampling below: a first reading that the sample skips still has to
        // mark its word, or a later reading would be compared with the dictionary's first one.
        if (!seen.insert(upper).second)
            continue; // later readings of a word are not kept
        if (i % 97 != 0 && word != "love" && word != "hello")
            continue;
        PhonemeSyllables out;
        reader.getEntry(word, out);
        EXPECT_EQ(testing::show(out), festivalSyllables(e)) << e;
        ++compared;
    }
    // Without this, a source that is empty or in another layout would pass with nothing compared.
    EXPECT_GT(compared, 1000u);
}

// Runs whole lines through the parser: a split word repeats its vowel, a full stop adds "#" to the
// last syllable while the comma adds nothing, and 1205 is read as "one thousand two hundred five".
TEST(RealDictionary, LyricLines) {
    CMUDictReader reader;
    ASSERT_TRUE(reader.open(ZV_CMUDICT));
    struct Row {
        const char* line;
        const char* syllables;
    } rows[] = {
        {"lo-o-ove", "l.V | V | V.v"},
        {"Hello, world.", "h.@ | l.o.U | w.@`.l.d.#"},
        {"boy", "b.o.I"},
        {"1205", "w.V.n | T.{.U | z.@.n.d | t.u | h.V.n | d.r\\.@.d | f.A.I.v"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables out;
        reader.parseLine(r.line, out, nullptr, nullptr);
        EXPECT_EQ(testing::show(out), r.syllables) << r.line;
    }
}

#else
// Takes the place of the tests above when either dictionary path is undefined, so the run shows a
// skip.
TEST(RealDictionary, NeedsFestlexCmu) {
    GTEST_SKIP() << "festlex-cmu is not installed";
}
#endif

} // namespace
} // namespace zelvar
