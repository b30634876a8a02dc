// lts_train: aligns a pronouncing dictionary to the English phoneme classes, grows the open
// branches of the 26 letter trees and writes the trees as C++ source.
//
//   lts_train --skeleton tools/lts/skeleton.txt --dict cmudict.0.7a --out src/lts/generated/en
//             [--rules tools/lts/class_rules.txt] [--no-prune] [--min-split N] [--min-leaf N]
//             [--provenance TEXT] [--dry-run]
//   lts_train --skeleton tools/lts/skeleton.txt --untrained --out DIR
//
// Words that the hold-out rule sets aside are not trained on; the tool reports its accuracy on
// them (ARPAbet symbols, stress and the two kinds of AH not told apart). Each tree grows no
// deeper than its letter's depth and, unless --no-prune, is then pruned where its deeper
// questions do not pay for themselves.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lts/aligner.h"
#include "tools/lts/class_rules.h"
#include "tools/lts/holdout.h"
#include "tools/lts/pronouncing_dict.h"
#include "tools/lts/skeleton.h"
#include "tools/lts/tree_trainer.h"
#include "tools/lts/tree_writer.h"

namespace {

using namespace ltstool;

struct Args {
    std::string skeleton, dict, out, provenance, rules;
    bool untrained = false;
    bool prune = true;
    bool dryRun = false;
    TrainOptions options;
};

// Each option that takes a value steps i past it. Such an option in last place has no value, falls
// through every test and is refused like an unknown one.
bool parseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        const bool hasValue = i + 1 < argc;
        // atoi gives 0 for text that is not a number, so the lower bounds turn such a value into 2
        // for --min-split and 1 for --min-leaf. A minimum leaf of 1 keeps both sides of a trained
        // question non-empty.
        if (k == "--skeleton" && hasValue)
            a.skeleton = argv[++i];
        else if (k == "--dict" && hasValue)
            a.dict = argv[++i];
        else if (k == "--out" && hasValue)
            a.out = argv[++i];
        else if (k == "--provenance" && hasValue)
            a.provenance = argv[++i];
        else if (k == "--min-split" && hasValue)
            a.options.minSplit = std::max(2, std::atoi(argv[++i]));
        else if (k == "--min-leaf" && hasValue)
            a.options.minLeaf = std::max(1, std::atoi(argv[++i]));
        else if (k == "--rules" && hasValue)
            a.rules = argv[++i];
        else if (k == "--no-prune")
            a.prune = false;
        else if (k == "--untrained")
            a.untrained = true;
        else if (k == "--dry-run")
            a.dryRun = true;
        else
            return false;
    }
    // --untrained needs no dictionary and --dry-run no output directory; the skeleton is needed in
    // every mode.
    return !a.skeleton.empty() && (a.untrained || !a.dict.empty()) && (a.dryRun || !a.out.empty());
}

// Symbols of a pronunciation for comparison: stress dropped, every AH alike.
std::vector<int> spoken(const std::vector<int>& classes) {
    // Each class adds whatever its bases hold, so the result is measured in phonemes and need not
    // match the word's letter count.
    std::vector<int> out;
    for (int c : classes)
        for (int8_t b : classSound(c).bases)
            out.push_back(b);
    return out;
}

// Returns the exit status: 1 after a failure, with its message on stderr. Trees come either
// straight from the skeleton or through align, train, prune and score; both ways then meet at the
// validation.
int run(const Args& a) {
    Skeleton skeleton;
    std::string error;
    if (!skeleton.load(a.skeleton, error)) {
        std::fprintf(stderr, "lts_train: %s\n", error.c_str());
        return 1;
    }
    ClassRules rules;
    if (!a.rules.empty() && !rules.load(a.rules, error)) {
        std::fprintf(stderr, "lts_train: %s\n", error.c_str());
        return 1;
    }
    // A null pointer switches the rule tests off. Training and validation get the same pointer, so
    // trees are checked against the rules they were grown with.
    const ClassRules* rulesUsed = a.rules.empty() ? nullptr : &rules;
    std::vector<Tree> trees(26);
    if (a.untrained) {
        for (int l = 0; l < 26; ++l)
            trees[static_cast<size_t>(l)] = untrainedLetterTree(skeleton, l, {});
    } else {
        std::vector<DictEntry> all;
        DictStats ds;
        if (!loadPronouncingDict(a.dict, all, ds, error)) {
            std::fprintf(stderr, "lts_train: %s\n", error.c_str());
            return 1;
        }
        std::vector<DictEntry> train, held;
        // Entries are moved out, so the contents of all must not be used from here on; the counts
        // printed below come from ds and the two new lists.
        for (auto& e : all)
            (isHeldOut(e.word) ? held : train).push_back(std::move(e));
        std::printf("dictionary: %zu entries, %zu further pronunciations, %zu other words, "
                    "%zu malformed; %zu to train, %zu held out\n",
                    ds.lines, ds.alternates, ds.skipped, ds.malformed, train.size(), held.size());

        Aligner aligner(skeleton);
        // Only training words are shown to the aligner, so held-out words affect neither the
        // alignment nor the trees scored on them.
        aligner.estimate(train, 6);
        std::vector<LetterSample> samples;
        size_t aligned = 0;
        std::vector<int> classes;
        for (const auto& e : train) {
            // A word that fails to align gives no samples and shows up only as the gap between the
            // two word counts printed below.
            if (!aligner.align(e, classes))
                continue;
            ++aligned;
            // windows[i] and classes[i] belong to the same character. An apostrophe has a window
            // but no tree, so it gives no sample.
            const auto windows = wordWindows(e.word);
            for (size_t i = 0; i < windows.size(); ++i)
                if (windows[i][kLtr] >= 'a' && windows[i][kLtr] <= 'z')
                    samples.push_back({windows[i], classes[i]});
        }
        std::printf("aligned %zu of %zu words (%.1f%%), %zu letter windows\n", aligned,
                    train.size(),
                    100.0 * static_cast<double>(aligned) / static_cast<double>(train.size()),
                    samples.size());
        // A few familiar words are aligned again and printed for checking by eye; one that is not
        // in the training list prints nothing.
        for (const char* w : {"heart", "table", "bury", "church", "excite", "knight"}) {
            for (const auto& e : train) {
                if (e.word != w || !aligner.align(e, classes))
                    continue;
                std::printf("  %s:", w);
                for (int c : classes)
                    std::printf(" %d", c);
                std::printf("\n");
            }
        }

        TrainStats ts;
        size_t leaves = 0;
        for (int l = 0; l < 26; ++l) {
            TrainOptions options = a.options;
            options.rules = rulesUsed;
            // The depth counts the skeleton's fixed questions too: if a letter's depth were 10 and
            // a branch lay below 3 fixed questions, training could add 7 more.
            options.maxDepth = std::min(options.maxDepth, kLetterDepth[static_cast<size_t>(l)]);
            Tree& tree = trees[static_cast<size_t>(l)];
            tree = trainLetterTree(skeleton, l, samples, options, ts);
            const size_t grown = treeShape(tree).leaves;
            if (a.prune)
                pruneTree(tree, l, samples);
            const TreeShape s = treeShape(tree);
            leaves += s.leaves;
            std::printf("  %c: %zu leaves (grown %zu), depth %d\n", 'a' + l, s.leaves, grown,
                        s.depth);
        }
        std::printf("trees: %zu leaves; %zu windows trained, %zu dropped, %zu empty branches\n",
                    leaves, ts.used, ts.dropped, ts.emptyBranches);

        size_t phones = 0, errors = 0, words = 0, right = 0;
        for (const auto& e : held) {
            const auto windows = wordWindows(e.word);
            std::vector<int> got;
            // A character without a tree takes class 0, so got keeps one class per character.
            for (const auto& w : windows)
                got.push_back(w[kLtr] >= 'a' && w[kLtr] <= 'z'
                                  ? evaluateTree(trees[static_cast<size_t>(w[kLtr] - 'a')], w)
                                  : 0);
            std::vector<int> want;
            for (const Phone& p : e.phones)
                want.push_back(p.base);
            const auto said = spoken(got);
            const size_t d = editDistance(said, want);
            phones += want.size();
            errors += d;
            ++words;
            right += d == 0;
        }
        // Phoneme accuracy is one minus edits per expected phoneme: 30 edits against 200 phonemes
        // print as 85.00%. A word counts as correct only with no edit at all.
        std::printf("held out: %zu words, phonemes %.2f%% correct, words %.2f%% correct\n", words,
                    100.0 * (1.0 - static_cast<double>(errors) / static_cast<double>(phones)),
                    100.0 * static_cast<double>(right) / static_cast<double>(words));
    }
    // Every tree is checked before the first is written, so an invalid one stops the run with no
    // tree file written. Untrained trees and dry runs are checked too.
    for (int l = 0; l < 26; ++l) {
        if (!validateTree(skeleton, l, trees[static_cast<size_t>(l)], error, rulesUsed)) {
            std::fprintf(stderr, "lts_train: %s\n", error.c_str());
            return 1;
        }
    }
    if (a.dryRun)
        return 0;
    // A failed write stops the run here, when files for earlier letters may already be in place.
    for (int l = 0; l < 26; ++l) {
        if (!writeLetterTreeFile(a.out, l, trees[static_cast<size_t>(l)], a.provenance, error)) {
            std::fprintf(stderr, "lts_train: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Args a;
    if (!parseArgs(argc, argv, a)) {
        std::fprintf(stderr, "usage: lts_train --skeleton FILE (--dict FILE | --untrained) "
                             "(--out DIR | --dry-run) [--rules FILE] [--no-prune] [--min-split N] "
                             "[--min-leaf N] [--provenance TEXT]\n");
        return 2;
    }
    return run(a);
}
