// The Japanese dictionary set: the compiled dictionary (".da" double-array trie, ".lex" records,
// ".dat" texts) and the grammar, forms, connection table and matrix beside it. The input holds
// the seven files in that order (fuzz_support.h's part marker between them); a text file the
// input leaves empty is taken from the small test set. Opened, then a line is analysed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "phonetics/ja/chasen_reader.h"

namespace {

const char* const kFiles[] = {"chadic.da",  "chadic.lex", "chadic.dat", "grammar.cha",
                              "cforms.cha", "table.cha",  "matrix.cha"};
constexpr size_t kCompiledFiles = 3;

std::string fixtureText(const char* name) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/tests/japanese/data/mini/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string fixtures[] = {fixtureText(kFiles[3]), fixtureText(kFiles[4]),
                                           fixtureText(kFiles[5]), fixtureText(kFiles[6])};
    const auto parts = zelvar::fuzz::splitParts(zelvar::fuzz::asText(data, size), 7);
    std::string daPath;
    for (size_t i = 0; i < 7; ++i) {
        const bool fallback = i >= kCompiledFiles && parts[i].empty();
        const std::string path = zelvar::fuzz::writeScratch(
            kFiles[i], fallback ? std::string_view(fixtures[i - kCompiledFiles]) : parts[i]);
        if (i == 0)
            daPath = path;
    }
    zelvar::chaSenCpp reader;
    if (!reader.open(daPath))
        return 0;
    zelvar::PhonemeSyllables syllables;
    std::vector<int> counts;
    zelvar::LineSyllableInfo positions;
    reader.parseLine("東京に行く。日本の質問、テストあいう可能", syllables, &counts, &positions);
    return 0;
}
