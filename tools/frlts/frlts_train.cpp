// Trains the French letter-to-sound trees on a dictfr dictionary and writes them as source files
// FrLts<NAME>.cpp: every word aligned letter by letter with its pronunciation, one record per
// letter, one tree per letter grown and pruned; words set aside measure the result. With a
// skeleton, every tree keeps its fixed upper levels and only its open branches are grown, each on
// the records that reach it and limited to its own codes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/open_input_file.h"
#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_stats.h"
#include "phonetics/fr_dict_lts_sync.h"
#include "tools/dictfr/dictfr_text.h"
#include "tools/frlts/fr_rows.h"
#include "tools/frlts/fr_skeleton.h"

namespace {

const char* kUsage =
    "usage: frlts_train --dict FILE.dictfr [--skeleton FILE] [--given FILE]\n"
    "                   [--out FOLDER] [--holdout N] [--quiet]\n"
    "  --dict FILE    French dictionary (Latin-1 \"word,type,pronunciation\" lines)\n"
    "  --skeleton FILE  fixed upper levels the trees keep (tools/frlts/skeleton.txt)\n"
    "  --given FILE     letters whose codes stand over the aligner's "
    "(tools/frlts/given_codes.txt)\n"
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

std::array<int, 9> key(const ltsStatLine& l) {
    return {l.pl4, l.pl3, l.pl2, l.pl1, l.ltr, l.nl1, l.nl2, l.nl3, l.nl4};
}

// One tree shaped by its skeleton: questions and fixed leaves as given, open branches as empty
// leaves listed in open (by skeleton index) for training.
void shape(const std::vector<frlts::SkeletonNode>& sk, int n,
           const std::vector<ltsSeparator>& separators, ltsTreeNode& node,
           std::vector<ltsTreeNode*>& bySkeleton) {
    const frlts::SkeletonNode& s = sk[static_cast<size_t>(n)];
    bySkeleton[static_cast<size_t>(n)] = &node;
    if (s.kind == frlts::SkeletonNode::kQuestion) {
        node.leaf = false;
        node.separator = s.separator;
        node.question = separators[static_cast<size_t>(s.separator)].text;
        node.left = std::make_unique<ltsTreeNode>();
        node.right = std::make_unique<ltsTreeNode>();
        shape(sk, s.yes, separators, *node.left, bySkeleton);
        shape(sk, s.no, separators, *node.right, bySkeleton);
    } else {
        node.leaf = true;
        node.code = s.kind == frlts::SkeletonNode::kLeaf ? s.code : s.codes.front();
    }
}

// Grows the open branches of tree t on its records; records a fixed leaf answers and codes
// outside a branch's set are left out. A branch no record reaches answers the code of its set
// the letter takes most often.
size_t growShaped(FrDictLtsStats& stats, const frlts::FrSkeleton& skeleton, int t,
                  ltsTreeNode& root) {
    const std::vector<frlts::SkeletonNode>& sk = skeleton.tree(t);
    std::vector<ltsTreeNode*> bySkeleton(sk.size(), nullptr);
    shape(sk, 0, stats.separators(), root, bySkeleton);
    std::vector<size_t> letterCounts(256, 0);
    size_t dropped = 0;
    for (const ltsStatLine& l : stats.tree(t).lines) {
        ++letterCounts[static_cast<size_t>(l.out) & 255];
        const frlts::SkeletonNode& at = sk[static_cast<size_t>(skeleton.reach(t, l))];
        if (at.kind == frlts::SkeletonNode::kOpen &&
            std::binary_search(at.codes.begin(), at.codes.end(), l.out))
            bySkeleton[static_cast<size_t>(&at - sk.data())]->lines.push_back(l);
        else
            ++dropped;
    }
    for (size_t n = 0; n < sk.size(); ++n) {
        if (sk[n].kind != frlts::SkeletonNode::kOpen)
            continue;
        ltsTreeNode& node = *bySkeleton[n];
        if (node.lines.empty()) {
            int best = sk[n].codes.front();
            for (int c : sk[n].codes)
                if (letterCounts[static_cast<size_t>(c) & 255] >
                    letterCounts[static_cast<size_t>(best) & 255])
                    best = c;
            node.leaf = true;
            node.code = best;
            continue;
        }
        stats.splitTreeNode(node);
        FrDictLtsStats::pruneTreeNode(node);
    }
    return dropped;
}

// Writes one tree in the file form of the trainer's own writer, under a header that says what
// wrote it, and including the window by its path from src/ (the trees live in generated/fr/).
bool writeTree(const std::string& folder, int t, const ltsTreeNode& root) {
    std::string body;
    if (!root.getLtsCode(body, 1)) {
        std::fprintf(stderr, "tree %s holds a code that cannot be written\n",
                     FrDictLtsStats::treeName(t));
        return false;
    }
    const std::string path = folder + "/FrLts" + FrDictLtsStats::treeName(t) + ".cpp";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "// Generated by tools/frlts/frlts_train (run tools/frlts/regenerate.sh): do not edit.\n"
           "// French letter-to-sound tree for "
        << FrDictLtsStats::treeName(t)
        << ", trained on the dictionary tools/dictfr makes from\n"
           "// Debian's wfrench, espeak-ng and hunspell-fr-classical.\n"
           "#include \"lts/fr_lts.h\"\n\nusing namespace zelvar;\nusing namespace "
           "accentLetters;\n\nint FrLts::getLts"
        << FrDictLtsStats::treeName(t) << "() const {\n"
        << body << "}\n";
    out.flush();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string dict, out = "lts", skeletonPath, givenPath;
    long holdout = 20;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == "--dict" || a == "--out" || a == "--holdout" || a == "--skeleton" ||
             a == "--given") &&
            i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--skeleton")
                skeletonPath = v;
            else if (a == "--given")
                givenPath = v;
            else if (a == "--dict")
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
    std::string bytes, why;
    if (!zelvar::readInputFile(dict, bytes, why)) {
        std::fprintf(stderr, "frlts_train: cannot read %s: %s\n", dict.c_str(), why.c_str());
        return 1;
    }
    std::vector<zelvar::dictfr::Entry> entries;
    std::string error;
    if (!zelvar::dictfr::parseDictfr(bytes, entries, error)) {
        std::fprintf(stderr, "frlts_train: %s: %s\n", dict.c_str(), error.c_str());
        return 1;
    }
    FrDictLtsStats stats;
    frlts::FrSkeleton skeleton;
    if (!skeletonPath.empty() && !skeleton.load(skeletonPath, stats.separators(), error)) {
        std::fprintf(stderr, "frlts_train: %s: %s\n", skeletonPath.c_str(), error.c_str());
        return 1;
    }
    std::map<std::string, std::vector<frlts::GivenCode>> given;
    if (!givenPath.empty() && !frlts::loadGivenCodes(givenPath, given, error)) {
        std::fprintf(stderr, "frlts_train: %s: %s\n", givenPath.c_str(), error.c_str());
        return 1;
    }
    std::set<std::string> givenTrained;
    std::map<std::array<int, 9>, int> givenWindows;
    for (const auto& [w, codes] : given) {
        std::wstring word;
        for (unsigned char b : w)
            word.push_back(static_cast<wchar_t>(b));
        for (const frlts::GivenCode& g : codes)
            givenWindows[key(window(word, g.position))] = g.code;
    }
    auto addGiven = [&](const std::wstring& word, const std::vector<frlts::GivenCode>& codes) {
        size_t n = 0;
        for (const frlts::GivenCode& g : codes) {
            const ltsStatLine l = window(word, g.position);
            n += stats.AddLine(&l.pl4, g.code);
        }
        return n;
    };
    if (quiet && std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    const auto t0 = std::chrono::steady_clock::now();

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
        const auto g = given.find(entry.word);
        if (!getWordLtsOut(word, pron, codes, "", "")) {
            if (g != given.end() && givenTrained.insert(entry.word).second)
                records += addGiven(word, g->second);
            continue;
        }
        ++aligned;
        if (g != given.end()) {
            givenTrained.insert(entry.word);
            for (const frlts::GivenCode& c : g->second)
                if (c.position < codes.size())
                    codes[c.position] = static_cast<wchar_t>(c.code);
        } else if (holdout > 0 && tried % static_cast<size_t>(holdout) == 0) {
            held.push_back({word, codes});
            continue;
        }
        for (size_t i = 0; i < word.size(); ++i) {
            const ltsStatLine l = window(word, i);
            // A given code stands for its whole window: other words that share it (plurals,
            // derived forms) follow it rather than outvote it.
            const auto same = givenWindows.find(key(l));
            const int code = same != givenWindows.end() ? same->second : static_cast<int>(codes[i]);
            if (stats.AddLine(&l.pl4, code))
                ++records;
        }
        if (tried % 20000 == 0)
            std::fprintf(stderr, "\raligning: %zu words", tried);
    }
    for (const auto& [w, codes] : given) {
        if (givenTrained.count(w))
            continue;
        std::wstring word;
        for (unsigned char b : w)
            word.push_back(static_cast<wchar_t>(b));
        records += addGiven(word, codes);
    }
    std::fprintf(stderr, "\raligned %zu of %zu words (%.1f%%), %zu records\n", aligned, tried,
                 tried ? 100.0 * static_cast<double>(aligned) / static_cast<double>(tried) : 0.0,
                 records);
    std::fprintf(stderr, "growing the trees...\n");
    std::vector<ltsTreeNode> shaped;
    if (skeletonPath.empty()) {
        stats.generateTree();
        stats.pruneTree();
    } else {
        shaped.resize(FrDictLtsStats::kTrees);
        size_t dropped = 0;
        for (int t = 1; t < FrDictLtsStats::kTrees; ++t)
            dropped += growShaped(stats, skeleton, t, shaped[static_cast<size_t>(t)]);
        std::fprintf(stderr, "%zu records answered by fixed leaves or outside their branch\n",
                     dropped);
    }
    auto treeOf = [&](int t) -> const ltsTreeNode& {
        return shaped.empty() ? stats.tree(t) : shaped[static_cast<size_t>(t)];
    };
    size_t leaves = 0, depth = 0;
    for (int t = 1; t < FrDictLtsStats::kTrees; ++t) {
        const LtsTreeSize s = ltsTreeSize(treeOf(t));
        leaves += s.leaves;
        depth = std::max(depth, s.depth);
    }
    size_t letters = 0, lettersRight = 0, wordsRight = 0;
    for (const Held& h : held) {
        bool all = true;
        for (size_t i = 0; i < h.word.size(); ++i) {
            const ltsStatLine l = window(h.word, i);
            const int got = ltsTreeAnswer(treeOf(stats.treeIndex(l.ltr)), stats.separators(), l);
            const bool right = got == static_cast<int>(h.codes[i]);
            lettersRight += right;
            all = all && right;
            ++letters;
        }
        wordsRight += all;
    }
    std::filesystem::create_directories(out);
    bool written = true;
    if (shaped.empty()) {
        written = stats.writeOutTree(out);
    } else {
        for (int t = 1; t < FrDictLtsStats::kTrees; ++t)
            written = writeTree(out, t, shaped[static_cast<size_t>(t)]) && written;
    }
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
