// English reader: opening the converted CMU dictionary, reading lyric lines, memory held.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "phonetics/cmu_dict_reader.h"

namespace {

#ifdef ZV_CMUDICT
const char* kDictionary = ZV_CMUDICT;
#else
const char* kDictionary = "";
#endif

// 10,000 lyric lines: dictionary words, some made-up words for the letter-to-sound rules,
// numbers, punctuation and hyphen repeats, as lyrics have them.
const std::vector<std::string>& lyricLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> words;
        std::ifstream in(kDictionary);
        std::string l;
        std::getline(in, l); // header
        for (size_t i = 0; std::getline(in, l); ++i)
            if (i % 50 == 0)
                words.push_back(l.substr(0, l.find(' ')));
        if (words.empty())
            words = {"LOVE", "HELLO", "WORLD"};
        const char* extras[] = {"zelvarish", "lo-o-ove", "1999",    "3.14",
                                "yeah,",     "night.",   "ooh-ooh", "Lyrebind"};
        std::mt19937 rng(7);
        std::vector<std::string> out;
        for (int i = 0; i < 10000; ++i) {
            std::string line;
            const int n = 4 + static_cast<int>(rng() % 6);
            for (int k = 0; k < n; ++k) {
                if (!line.empty())
                    line += ' ';
                std::string w = rng() % 8 == 0 ? extras[rng() % 8] : words[rng() % words.size()];
                for (size_t c = 1; c < w.size(); ++c)
                    w[c] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[c])));
                line += w;
            }
            out.push_back(line);
        }
        return out;
    }();
    return lines;
}

// Bytes the allocator has handed out, mapped blocks included.
double heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

void BM_OpenDictionary(benchmark::State& state) {
    unsigned long held = 0;
    double heapHeld = 0;
    for (auto _ : state) {
        const double heapBefore = heapInUse();
        zelvar::CMUDictReader reader;
        if (!reader.open(kDictionary)) {
            state.SkipWithError("the converted dictionary is missing");
            return;
        }
        held = reader.size;
        heapHeld = heapInUse() - heapBefore;
        benchmark::DoNotOptimize(reader.image);
    }
    // The reader builds no index: what it holds is the file image (plus at most 16 bytes), and
    // heap_held_bytes is what the allocator counts as still handed out once open returned.
    state.counters["held_bytes"] = static_cast<double>(held);
    state.counters["heap_held_bytes"] = heapHeld;
}
BENCHMARK(BM_OpenDictionary)->Unit(benchmark::kMillisecond);

void BM_Read10000LyricLines(benchmark::State& state) {
    zelvar::CMUDictReader reader;
    if (!reader.open(kDictionary)) {
        state.SkipWithError("the converted dictionary is missing");
        return;
    }
    const auto& lines = lyricLines();
    size_t syllables = 0;
    for (auto _ : state) {
        zelvar::PhonemeSyllables out;
        zelvar::LineSyllableInfo info;
        for (const std::string& l : lines)
            reader.parseLine(l.c_str(), out, nullptr, &info);
        syllables = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["syllables"] = static_cast<double>(syllables);
    state.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Read10000LyricLines)->Unit(benchmark::kMillisecond);

// The worst single line the sequencer can hand over: one word of 10,000 letters.
void BM_LongWordLine(benchmark::State& state) {
    zelvar::CMUDictReader reader;
    reader.open(kDictionary);
    std::string line;
    while (line.size() < 10000)
        line += "supercalifragilistic";
    line.resize(10000);
    for (auto _ : state) {
        zelvar::PhonemeSyllables out;
        reader.parseLine(line.c_str(), out, nullptr, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LongWordLine)->Unit(benchmark::kMillisecond);

// Lines as long as a lyric block can hold (32,768 bytes), each aimed at one costly path: hyphen
// repeats of a consonant (thousands of letter ranges without a vowel), a number, kana.
void BM_FullBlockLine(benchmark::State& state) {
    const std::string pieces[] = {"-b", "7", "\xe3\x81\x8b\xe3\x81\xa3"};
    const std::string& piece = pieces[state.range(0)];
    std::string line = state.range(0) == 0 ? "b" : "";
    while (line.size() + piece.size() <= 32768)
        line += piece;
    zelvar::CMUDictReader reader;
    reader.open(kDictionary);
    for (auto _ : state) {
        zelvar::PhonemeSyllables out;
        zelvar::LineSyllableInfo info;
        reader.parseLine(line.c_str(), out, nullptr, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) == 0 ? "b-b-b..." : state.range(0) == 1 ? "digits" : "kana");
}
BENCHMARK(BM_FullBlockLine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
