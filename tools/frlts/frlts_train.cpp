// Trains the French letter-to-sound trees on a dictfr dictionary and writes them as source files
// FrLts<NAME>.cpp: every word aligned letter by letter with its pronunciation, one record per
// letter, one tree per letter grown and pruned; words set aside measure the result.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_stats.h"
#include "phonetics/fr_dict_lts_sync.h"
#include "tools/dictfr/dictfr_text.h"

namespace {

const char* kUsage =
    "usage: frlts_train --dict FILE.dictfr [--out FOLDER] [--holdout N] [--quiet]\n"
    "  --dict FILE    French dictionary (Latin-1 \"word,type,pronunciation\" lines)\n"
    "  --out FOLDER   where FrLts<NAME>.cpp are written (default: lts)\n"
    "  --holdout N    set one word in N aside to measure the trees (default 20, 0: none)\n"
    "  --quiet        do not print the aligner's messages about words it rejects\n";

// A dictfr pronunciation (its default, before any alternative) as one element per phoneme, the
// nasal vowels as the codes 200 to 203.
std::wstring phonemes(const std::string& pron) {
    std::wstring out;
    for (unsigned char b : pron) {
        if (b == '*')
            break;
        if (b == '.')
            continue;
        if (b == '~' && !out.empty()) {
            switch (out.back()) {
            case L'A':
                out.back() = zelvar::AN;
                break;
            case L'E':
                out.back() = zelvar::IN;
                break;
            case L'O':
                out.back() = zelvar::ON;
                break;
            case L'9':
                out.back() = zelvar::UN;
                break;
            default:
                break;
            }
            continue;
        }
        out.push_back(static_cast<wchar_t>(b));
    }
    return out;
}

ltsStatLine window(const std::wstring& word, size_t i) {
    int w[9];
    for (int k = 0; k < 9; ++k) {
        const long j = static_cast<long>(i) + k - 4;
        w[k] = j >= 0 && j < static_cast<long>(word.size())
                   ? static_cast<int>(word[static_cast<size_t>(j)])
                   : zelvar::kFrLtsSilent;
    }
    return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], 0};
}

} // namespace

int main(int argc, char** argv) {
    std::string dict, out = "lts";
    long holdout = 20;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == "--dict" || a == "--out" || a == "--holdout") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--dict")
                dict = v;
            else if (a == "--out")
                out = v;
            else
                holdout = std::atol(v.c_str());
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            std::fprintf(stderr, "frlts_train: unknown or incomplete argument %s\n%s", a.c_str(),
                         kUsage);
            return 2;
        }
    }
    if (dict.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(dict, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "frlts_train: cannot read %s\n", dict.c_str());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<zelvar::dictfr::Entry> entries;
    std::string error;
    if (!zelvar::dictfr::parseDictfr(bytes, entries, error)) {
        std::fprintf(stderr, "frlts_train: %s: %s\n", dict.c_str(), error.c_str());
        return 1;
    }
    if (quiet && std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    const auto t0 = std::chrono::steady_clock::now();

    FrDictLtsStats stats;
    struct Held {
        std::wstring word, codes;
    };
    std::vector<Held> held;
    size_t tried = 0, aligned = 0, records = 0;
    for (size_t e = 0; e < entries.size(); ++e) {
        const zelvar::dictfr::Entry& entry = entries[e];
        if (!entry.hasPron || entry.word.find('\'') != std::string::npos)
            continue;
        std::wstring word;
        for (unsigned char b : entry.word)
            word.push_back(static_cast<wchar_t>(b));
        std::wstring pron = phonemes(entry.pron), codes;
        ++tried;
        if (!getWordLtsOut(word, pron, codes, "", ""))
            continue;
        ++aligned;
        if (holdout > 0 && tried % static_cast<size_t>(holdout) == 0) {
            held.push_back({word, codes});
            continue;
        }
        for (size_t i = 0; i < word.size(); ++i) {
            const ltsStatLine l = window(word, i);
            if (stats.AddLine(&l.pl4, static_cast<int>(codes[i])))
                ++records;
        }
        if (tried % 20000 == 0)
            std::fprintf(stderr, "\raligning: %zu words", tried);
    }
    std::fprintf(stderr, "\raligned %zu of %zu words (%.1f%%), %zu records\n", aligned, tried,
                 tried ? 100.0 * static_cast<double>(aligned) / static_cast<double>(tried) : 0.0,
                 records);
    std::fprintf(stderr, "growing the trees...\n");
    stats.generateTree();
    stats.pruneTree();
    size_t leaves = 0, depth = 0;
    for (int t = 1; t < FrDictLtsStats::kTrees; ++t) {
        const LtsTreeSize s = ltsTreeSize(stats.tree(t));
        leaves += s.leaves;
        depth = std::max(depth, s.depth);
    }
    size_t letters = 0, lettersRight = 0, wordsRight = 0;
    for (const Held& h : held) {
        bool all = true;
        for (size_t i = 0; i < h.word.size(); ++i) {
            const ltsStatLine l = window(h.word, i);
            const int got =
                ltsTreeAnswer(stats.tree(stats.treeIndex(l.ltr)), stats.separators(), l);
            const bool right = got == static_cast<int>(h.codes[i]);
            lettersRight += right;
            all = all && right;
            ++letters;
        }
        wordsRight += all;
    }
    std::filesystem::create_directories(out);
    const bool written = stats.writeOutTree(out);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "%zu leaves, deepest path %zu questions; %.1f s\n", leaves, depth, secs);
    if (!held.empty())
        std::fprintf(stderr,
                     "held-out words: %.1f%% of letters and %.1f%% of words right (%zu words)\n",
                     100.0 * static_cast<double>(lettersRight) / static_cast<double>(letters),
                     100.0 * static_cast<double>(wordsRight) / static_cast<double>(held.size()),
                     held.size());
    if (!written) {
        std::fprintf(stderr, "frlts_train: the trees were not all written to %s\n", out.c_str());
        return 1;
    }
    return 0;
}
