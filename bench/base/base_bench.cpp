// Whole-file reading with line splitting, and number parsing against the C library.
#include "base/number_parse.h"
#include "base/whole_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 3 MB text of dictionary-like lines, written once.
const std::string& textFile() {
    // The lambda runs on the first call only; later calls return the stored path without touching
    // the file.
    static const std::string path = [] {
        // An unset or empty TMPDIR falls back to /tmp. The process id in the name keeps two
        // simultaneous runs from writing the same file.
        const char* base = std::getenv("TMPDIR");
        std::string p = std::string(base && *base ? base : "/tmp") + "/zv_base_bench_" +
                        std::to_string(::getpid()) + ".txt";
        // A fixed seed gives the same text in each run, so timings can be compared.
        std::mt19937 rng(1);
        std::string text;
        while (text.size() < 3u * 1024 * 1024) {
            // 3 to 12 letters plus the 12 bytes appended below make lines of 15 to 24 bytes. The
            // size is tested between lines, so the text ends with a whole line just past the 3 MB
            // mark.
            const int n = 3 + static_cast<int>(rng() % 10);
            for (int i = 0; i < n; ++i)
                text.push_back(static_cast<char>('A' + rng() % 26));
            text += "  K AE1 T S\n";
        }
        // If the file cannot be created the path is still returned; the benchmark then gets no
        // block and reports the error.
        if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        std::atexit([] { std::remove(textFile().c_str()); });
        return p;
    }();
    return path;
}

void BM_InternalizeAndSplitLines(benchmark::State& state) {
    const std::string& path = textFile();
    size_t lines = 0;
    unsigned long bytes = 0;
    for (auto _ : state) {
        unsigned long size = 0, slack = 1;
        unsigned char* block = zelvar::binFileInternalize(path, size, slack);
        if (!block) {
            state.SkipWithError("cannot read the text file");
            return;
        }
        // The string copies the block, so the measured time includes that copy as well as the read
        // and the splitting.
        std::istringstream in(std::string(reinterpret_cast<char*>(block), size));
        std::string line;
        // Reset in each pass, so the counter shows the lines of one reading and not a running
        // total.
        lines = 0;
        while (zelvar::getLine(in, line))
            ++lines;
        zelvar::binFileFree(block);
        bytes = size;
    }
    // Each pass reads the same file, so the last size times the number of passes is the total.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_InternalizeAndSplitLines)->Unit(benchmark::kMillisecond);

// 4096 number strings between -10000 and 10000, built once from a fixed seed so both parsers get
// identical input.
const std::vector<std::string>& numbers() {
    static const std::vector<std::string> list = [] {
        std::mt19937 rng(7);
        std::vector<std::string> out;
        for (int i = 0; i < 4096; ++i) {
            char buffer[64];
            const double v = std::uniform_real_distribution<double>(-1e4, 1e4)(rng);
            // One string in four uses exponent form: 1234.5 is written as 1.234500e+03 there and
            // as 1234.500000 otherwise.
            if (i % 4 == 0)
                std::snprintf(buffer, sizeof buffer, "%.6e", v);
            else
                std::snprintf(buffer, sizeof buffer, "%.6f", v);
            out.push_back(buffer);
        }
        return out;
    }();
    return list;
}

void BM_PStrtod(benchmark::State& state) {
    const auto& list = numbers();
    for (auto _ : state)
        for (const std::string& s : list)
            benchmark::DoNotOptimize(zelvar::PStrtod(s.c_str(), nullptr));
    // One iteration parses the whole list, so the item rate counts single numbers, 4096 per pass.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_PStrtod);

// The baseline: same strings, same loop and same item count as BM_PStrtod, so the two rates
// compare directly.
void BM_strtod(benchmark::State& state) {
    const auto& list = numbers();
    for (auto _ : state)
        for (const std::string& s : list)
            benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_strtod);

} // namespace

BENCHMARK_MAIN();
