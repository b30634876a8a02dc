// French reader: lyric lines per second next to the English reader on lines of the same
// length, and the time to open each dictionary.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "phonetics/cmu_dict_reader.h"
#include "phonetics/fr_dict.h"

namespace {

#ifdef ZV_DICTFR
// Measures two readers through shared templates, so French and English go through the same steps.
// lyricLines samples words from both dictionary files once and builds paired lines from them.
// readLines opens its reader before the timing and then parses one line per iteration, while
// openDictionary makes and opens a new reader in each iteration. A dictionary that cannot be
// opened turns the benchmark concerned into a reported skip.
const char* kFrench = ZV_DICTFR;
#else
const char* kFrench = "";
#endif
const char* kEnglish = ZV_CMUDICT_FILE;

// Latin-1 byte values equal their code points, so bytes from 0x80 up become two UTF-8 bytes: 0xE9
// gives 0xC3 0xA9.
std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "été", five bytes long,
// counts as 3.
size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::vector<std::string> words(const char* path, char end, size_t every, bool latin1) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string l;
    for (size_t i = 0; std::getline(in, l); ++i) {
        // Skips the first line and then keeps each line whose index is a multiple of `every`: 40,
        // 80, 120 and so on for a step of 40.
        if (i == 0 || i % every != 0)
            continue;
        // If the end character is absent, find returns npos and the whole line is kept.
        std::string w = l.substr(0, l.find(end));
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        if (!latin1)
            for (char& c : w)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(latin1 ? latin1ToUtf8(w) : w);
    }
    return out;
}

// 5,000 pairs of lyric lines, French and English, of equal length in characters: dictionary
// words with a few numbers and elided forms in the French, made-up words in both.
struct Lines {
    std::vector<std::string> french, english;
};

const Lines& lyricLines() {
    static const Lines lines = [] {
        std::vector<std::string> fr = words(kFrench, ',', 40, true);
        std::vector<std::string> en = words(kEnglish, ' ', 40, false);
        // The fallback words keep the lists from being empty; the modulo by their size below would
        // otherwise divide by zero.
        if (fr.empty())
            fr = {"les", "amis", "chantent"};
        if (en.empty())
            en = {"the", "friends", "sing"};
        const char* extras[] = {"l'amour", "qu'il", "zorglub", "71", "les amis", "1999", "d'un"};
        // The fixed seed makes each run read the same lines.
        std::mt19937 rng(16);
        Lines out;
        for (int i = 0; i < 5000; ++i) {
            std::string f;
            const int n = 4 + static_cast<int>(rng() % 6);
            for (int k = 0; k < n; ++k) {
                if (!f.empty())
                    f += ' ';
                // About one pick in eight comes from the extras, the rest from the dictionary. A
                // line gets 4 to 9 picks, but "les amis" adds two words at once.
                f += rng() % 8 == 0 ? extras[rng() % 7] : fr[rng() % fr.size()];
            }
            // Counted in characters, because an accented letter takes two bytes and a byte count
            // would make the English line too long.
            const size_t target = characters(f);
            std::string e;
            while (e.size() < target) {
                if (!e.empty())
                    e += ' ';
                e += en[rng() % en.size()];
            }
            // Cuts the overshoot to the exact length, often inside a word: for a target of 11,
            // "friends sing" becomes "friends sin".
            e.resize(target);
            out.french.push_back(f);
            out.english.push_back(e);
        }
        return out;
    }();
    return lines;
}

// Opening lies outside the loop, so only parsing counts towards the time. The list must not be
// empty, since the index wraps by its size.
template <class Reader>
void readLines(benchmark::State& state, const char* path, const std::vector<std::string>& lines) {
    Reader reader;
    if (!reader.open(path)) {
        state.SkipWithError("dictionary missing");
        return;
    }
    zelvar::PhonemeSyllables syllables;
    std::vector<int> counts;
    zelvar::LineSyllableInfo info;
    size_t i = 0;
    for (auto _ : state) {
        // Both results are emptied before each line so that they do not pile up over the
        // iterations.
        syllables.clear();
        counts.clear();
        reader.parseLine(lines[i].c_str(), syllables, &counts, &info);
        benchmark::DoNotOptimize(syllables.data());
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("lines");
}

void BM_FrenchLines(benchmark::State& state) {
    readLines<zelvar::FrDict>(state, kFrench, lyricLines().french);
}
void BM_EnglishLinesSameLength(benchmark::State& state) {
    readLines<zelvar::CMUDictReader>(state, kEnglish, lyricLines().english);
}
BENCHMARK(BM_FrenchLines);
BENCHMARK(BM_EnglishLinesSameLength);

// The reader lives inside the loop, so its construction, opening and destruction are all timed.
// After the first pass the file usually comes from the system's cache, not from the disk.
template <class Reader> void openDictionary(benchmark::State& state, const char* path) {
    unsigned long size = 0;
    for (auto _ : state) {
        Reader reader;
        if (!reader.open(path)) {
            state.SkipWithError("dictionary missing");
            return;
        }
        // Copied out because the reader is gone when the counter is set after the loop.
        size = reader.size;
        benchmark::DoNotOptimize(reader.image);
    }
    state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_OpenFrench(benchmark::State& state) {
    openDictionary<zelvar::FrDict>(state, kFrench);
}
void BM_OpenEnglish(benchmark::State& state) {
    openDictionary<zelvar::CMUDictReader>(state, kEnglish);
}
BENCHMARK(BM_OpenFrench)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEnglish)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
