// Japanese reader: opening the converted ipadic (time, memory), and reading a long Japanese text
// line by line, side by side with MeCab (same IPADIC data) over the same text in the same run.
// The text is the Japanese prose of MeCab's own manual (package mecab), tags removed, repeated
// to at least 200,000 characters.
// Then whole processes, each started afresh: the syllables tool over the converted ipadic and
// mecab, over empty input (start-up) and over the first 4,000 Japanese lines of Debian's
// manpages-ja (roff markup removed); skipped when mecab or manpages-ja is missing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/whole_process.h"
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
    // What the open reader holds on the heap: its tables (the three dictionary images are
    // mapped, and only copies of their ends are read at open).
    state.counters["heap_held_bytes"] = heapHeld;
}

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

// The first 4,000 lines holding Japanese of the manual pages in /usr/share/man/ja (files in
// name order), roff requests and escapes removed; empty when the package is missing.
std::string stripRoff(const std::string& line) {
    std::string text = line;
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) {
        if (text.compare(0, 3, ".\\\"") == 0)
            return "";
        const size_t blank = text.find(' ');
        text = blank == std::string::npos ? "" : text.substr(blank + 1);
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            if (text[i] != '"')
                out += text[i];
            continue;
        }
        const char e = text[++i];
        if (e == 'f' || e == 's' || e == '*')
            ++i; // a font, size or string name of one character
        else if (e == '(')
            i += 2;
        else if (e == '-' || e == 'e')
            out += e == '-' ? '-' : '\\';
    }
    return out;
}

const std::string& manpageText() {
    static const std::string file = [] {
        std::vector<fs::path> pages;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator("/usr/share/man/ja", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".gz")
                pages.push_back(it->path());
        std::sort(pages.begin(), pages.end());
        std::string text;
        size_t lines = 0;
        char buffer[8192];
        for (const fs::path& page : pages) {
            gzFile gz = gzopen(page.c_str(), "rb");
            if (gz == nullptr)
                continue;
            while (lines < 4000 && gzgets(gz, buffer, sizeof buffer) != nullptr) {
                std::string line(buffer);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                line = stripRoff(line);
                if (hasJapanese(line)) {
                    text += line + "\n";
                    ++lines;
                }
            }
            gzclose(gz);
            if (lines == 4000)
                break;
        }
        if (lines < 4000)
            return std::string();
        const std::string path =
            (fs::temp_directory_path() / ("ja_manpages_" + std::to_string(::getpid()) + ".txt"))
                .string();
        std::ofstream(path) << text;
        return path;
    }();
    return file;
}

#ifdef ZV_SYLLABLES_BIN
const std::string kSyllables = ZV_SYLLABLES_BIN;
#else
const std::string kSyllables;
#endif

// Whole runs, reported in CPU time (the machine may be shared) with wall time and peak memory
// beside it; the least of the iterations counts, as for start-up above.
void wholeRun(benchmark::State& state, const std::vector<std::string>& args, bool empty) {
    const std::string input = empty ? "/dev/null" : manpageText();
    if (input.empty()) {
        state.SkipWithError("manpages-ja is not installed");
        return;
    }
    zv_bench::ProcessCost best;
    best.cpu = 1e9;
    for (auto _ : state) {
        const zv_bench::ProcessCost c = zv_bench::runProcess(args, input);
        if (!c.ok) {
            state.SkipWithError(("cannot run " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(c.cpu);
        if (c.cpu < best.cpu)
            best = c;
    }
    state.counters["best_cpu_ms"] = best.cpu * 1000;
    state.counters["best_wall_ms"] = best.wall * 1000;
    state.counters["max_rss_mb"] = static_cast<double>(best.peakKb) / 1024;
}

bool haveMecab() {
    return std::system("mecab --version > /dev/null 2>&1") == 0;
}

void BM_StartupReader(benchmark::State& state) {
    wholeRun(state, {kSyllables, kDictionary}, true);
}
void BM_StartupMecab(benchmark::State& state) {
    if (!haveMecab())
        return state.SkipWithError("mecab is not installed");
    wholeRun(state, {"mecab"}, true);
}
void BM_ManpagesReader(benchmark::State& state) {
    wholeRun(state, {kSyllables, kDictionary}, false);
}
void BM_ManpagesMecab(benchmark::State& state) {
    if (!haveMecab())
        return state.SkipWithError("mecab is not installed");
    wholeRun(state, {"mecab"}, false);
}
BENCHMARK(BM_StartupReader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_StartupMecab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ManpagesReader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ManpagesMecab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// In-process figures after the whole runs, so that the runs' peak memory is theirs alone (a
// started process is charged with its parent's peak so far).
BENCHMARK(BM_OpenDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MecabSameText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!longText().file.empty())
        fs::remove(longText().file, ec);
    if (!manpageText().empty())
        fs::remove(manpageText(), ec);
    return 0;
}
