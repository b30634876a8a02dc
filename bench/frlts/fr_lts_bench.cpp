// Words per second through the French letter trees, the window slid over each word as the reader
// slides it: the words of Debian's French word list when it is there, a fixed list if not.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "lts/fr_lts.h"

namespace {

std::vector<std::string> loadWords() {
    std::vector<std::string> words;
    std::ifstream f(ZV_FR_WORD_LIST);
    for (std::string line; std::getline(f, line);) {
        // UTF-8 to Latin-1 for the two-byte letters; words with anything else are left out.
        std::string w;
        bool ok = !line.empty();
        for (size_t i = 0; ok && i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == 0xC3 && i + 1 < line.size())
                w.push_back(static_cast<char>(0xC0 | (line[++i] & 0x3F)));
            else if (c >= 'a' && c <= 'z')
                w.push_back(static_cast<char>(c));
            else
                ok = false;
        }
        if (ok)
            words.push_back(w);
    }
    if (words.empty())
        words = {"enfant", "château", "parlez", "oiseau",  "technique", "sandwich",
                 "voyage", "science", "gâteau", "meeting", "hôpital",   "aïeul"};
    return words;
}

int spell(const std::string& word) {
    zelvar::FrLts w;
    int sum = 0;
    for (size_t i = 0; i < word.size() + 4; ++i) {
        w.shiftIn(i < word.size() ? static_cast<unsigned char>(word[i]) : zelvar::kFrLtsSilent);
        if (i >= 4)
            sum += w.getLts();
    }
    return sum;
}

void BM_FrenchWordsThroughLetterTrees(benchmark::State& state) {
    static const std::vector<std::string> words = loadWords();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spell(words[i]));
        if (++i == words.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("items = words");
}
BENCHMARK(BM_FrenchWordsThroughLetterTrees);

} // namespace

BENCHMARK_MAIN();
