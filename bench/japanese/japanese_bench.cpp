// Japanese reader: opening the converted ipadic (time, memory), and reading a long Japanese text
// line by line, side by side with MeCab (same IPADIC data) over the same text in the same run.
// The text is the Japanese prose of MeCab's own manual (package mecab), tags removed, repeated
// to at least 200,000 characters.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "phonetics/ja/chasen_reader.h"

namespace {

namespace fs = std::filesystem;

#ifdef ZV_IPADIC_DIR
const std::string kDictionary = std::string(ZV_IPADIC_DIR) + "/chadic.da";
#else
const std::string kDictionary;
#endif

bool hasJapanese(const std::string& line) {
    // Lead bytes of U+3000 to U+9FFF in UTF-8.
    for (unsigned char c : line)
        if (c >= 0xE3 && c <= 0xE9)
            return true;
    return false;
}

std::string stripTags(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return out;
}

size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

struct Text {
    std::vector<std::string> lines;
    size_t chars = 0;
    std::string file; // the same lines for MeCab
};

const Text& longText() {
    static const Text text = [] {
        Text t;
        std::vector<std::string> prose;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/usr/share/doc/mecab", ec)) {
            if (e.path().extension() != ".html")
                continue;
            std::ifstream in(e.path());
            std::stringstream all;
            all << in.rdbuf();
            std::istringstream lines(stripTags(all.str()));
            std::string l;
            while (std::getline(lines, l))
                if (hasJapanese(l) && l.size() < 2000)
                    prose.push_back(l);
        }
        if (prose.empty())
            prose = {"東京に行く。", "今日はいい天気ですね。", "私は学生です。"};
        while (t.chars < 200000)
            for (const std::string& l : prose) {
                t.lines.push_back(l);
                t.chars += characters(l);
            }
        t.file = (fs::temp_directory_path() / ("ja_bench_" + std::to_string(::getpid()) + ".txt"))
                     .string();
        std::ofstream out(t.file);
        for (const std::string& l : t.lines)
            out << l << '\n';
        return t;
    }();
    return text;
}

double heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

void BM_OpenDictionary(benchmark::State& state) {
    double heapHeld = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        auto reader = std::make_unique<zelvar::chaSenCpp>();
        if (!reader->open(kDictionary)) {
            state.SkipWithError("the converted ipadic is missing");
            return;
        }
        heapHeld = heapInUse() - before;
        benchmark::DoNotOptimize(reader.get());
    }
    // Everything the open reader holds: the three dictionary images read whole (no copies of
    // entries), the tables, and the 32,768-entry form table.
    state.counters["heap_held_bytes"] = heapHeld;
}
BENCHMARK(BM_OpenDictionary)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& state) {
    auto reader = std::make_unique<zelvar::chaSenCpp>();
    if (!reader->open(kDictionary)) {
        state.SkipWithError("the converted ipadic is missing");
        return;
    }
    const Text& text = longText();
    size_t syllables = 0;
    for (auto _ : state) {
        for (const std::string& line : text.lines) {
            zelvar::PhonemeSyllables s;
            reader->parseLine(line.c_str(), s, nullptr, nullptr);
            syllables += s.size();
        }
    }
    benchmark::DoNotOptimize(syllables);
    state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(text.chars) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.counters["chars"] = static_cast<double>(text.chars);
}
// Rates per CPU second on both sides: the machine may be shared with other work.
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3);

// MeCab over the same lines, with its full output (which carries the pronunciations): the CPU
// time of the mecab process, minus what it spends starting and loading its dictionary over an
// empty input.
double childCpuSeconds() {
    struct rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_MecabSameText(benchmark::State& state) {
    if (std::system("mecab --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("mecab is not installed");
        return;
    }
    const Text& text = longText();
    auto run = [](const std::string& input) {
        const double before = childCpuSeconds();
        const int status = std::system(("exec mecab < " + input + " > /dev/null").c_str());
        benchmark::DoNotOptimize(status);
        return childCpuSeconds() - before;
    };
    double startup = 1e9;
    for (int i = 0; i < 3; ++i)
        startup = std::min(startup, run("/dev/null"));
    for (auto _ : state) {
        const double seconds = run(text.file) - startup;
        state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
    }
    state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(text.chars) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.counters["startup_cpu_ms"] = startup * 1000;
}
BENCHMARK(BM_MecabSameText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!longText().file.empty())
        fs::remove(longText().file, ec);
    return 0;
}
