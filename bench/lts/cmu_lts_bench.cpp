// Words per second through the English letter-to-sound rules, framed the way the reader frames
// them: the words of the installed pronouncing dictionary when it is there, a fixed list if not.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "lts/cmu_lts.h"

namespace {

std::vector<std::string> loadWords() {
    std::vector<std::string> words;
    std::ifstream f("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
    for (std::string line; std::getline(f, line);) {
        const std::string w = line.substr(0, line.find(' '));
        if (!w.empty() && w.find('(') == std::string::npos)
            words.push_back(w);
    }
    if (words.empty())
        words = {"heart",   "table",  "xylophone",  "bookkeeper",   "luxury",    "pizza",
                 "through", "knight", "psychology", "onomatopoeia", "strengths", "queue"};
    return words;
}

int spell(const std::string& word) {
    const std::string framed = "#" + word + "#00";
    acme::cmuLts w;
    int sum = 0;
    for (size_t i = 0; i < framed.size(); ++i) {
        w.shiftIn(static_cast<signed char>(framed[i]));
        if (i >= 4) {
            int p1, p2, p3;
            w.getPhonemes(p1, p2, p3);
            sum += (p1 != 0) + (p2 != 0) + (p3 != 0);
        }
    }
    return sum;
}

void BM_WordsThroughLetterToSound(benchmark::State& state) {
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
BENCHMARK(BM_WordsThroughLetterToSound);

} // namespace

BENCHMARK_MAIN();
