// Growing the English letter trees: the fixed upper levels of a letter's tree are kept as they
// stand, and every open branch is grown from the dictionary windows that reach it, with
// questions "slot holds c" chosen by information gain.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/lts/class_rules.h"
#include "tools/lts/skeleton.h"

namespace ltstool {

struct TreeNode {
    int slot = -1;  // a question when 0 or more
    int32_t ch = 0; // question: the character compared
    int yes = -1;   // question: child indices
    int no = -1;
    int cls = 0;        // leaf: the class
    bool fixed = false; // part of the fixed upper levels
    int collapse = 0;   // trained question: the class it gives when pruned to a leaf
};
using Tree = std::vector<TreeNode>; // root at index 0

struct LetterSample {
    Window window;
    int cls;
};

// The most questions any path of a letter's tree may ask, fixed levels included: it bounds the
// comparisons one letter costs the reader.
inline constexpr int kMaxTreeDepth = 61;

// The most questions a path of each letter's tree asks, a to z: the trained branches stay within
// the depth the rules give each letter.
inline constexpr std::array<int, 26> kLetterDepth = {54, 27, 45, 17, 53, 1,  36, 32, 61,
                                                     22, 7,  48, 11, 21, 51, 39, 0,  41,
                                                     59, 27, 48, 5,  21, 13, 36, 18};

struct TrainOptions {
    int minSplit = 2;                  // a branch with fewer windows becomes a leaf
    int minLeaf = 1;                   // each side of a question keeps at least this many windows
    int maxDepth = kMaxTreeDepth;      // a branch this many questions deep becomes a leaf
    const ClassRules* rules = nullptr; // where classes may occur; none: anywhere in their set
};

struct TrainStats {
    size_t used = 0;    // windows that reached an open branch with a class of its set
    size_t dropped = 0; // windows whose class the place they reach does not allow
    size_t emptyBranches = 0;
};

// The tree of letter 'a' + l. Samples of other letters are ignored.
Tree trainLetterTree(const Skeleton& skeleton, int l, const std::vector<LetterSample>& samples,
                     const TrainOptions& options, TrainStats& stats);

// Pessimistic pruning over the windows the tree was grown on (letter l's among `samples`):
// bottom up, each leaf is charged one error more than it makes there, and a trained question
// becomes a leaf of its collapse class wherever that costs no more than the subtree below it.
// Fixed levels stay. Returns the number of questions removed.
size_t pruneTree(Tree& tree, int l, const std::vector<LetterSample>& samples);

// The tree with every open branch a single leaf: the class of its set that the letter's samples
// give most often (the lowest class of the set when there are none).
Tree untrainedLetterTree(const Skeleton& skeleton, int l, const std::vector<LetterSample>& samples);

int evaluateTree(const Tree& tree, const Window& w);

// Checks a letter's tree before it is written: the fixed levels exactly as the skeleton has them,
// every other question one its slot may ask, every leaf below an open branch a class of that
// branch's set, and no path longer than kMaxTreeDepth questions. False with the reason otherwise.
// With rules, also every trained leaf where its path implies the rules of its class.
bool validateTree(const Skeleton& skeleton, int l, const Tree& tree, std::string& error,
                  const ClassRules* rules = nullptr);

struct TreeShape {
    size_t leaves = 0;
    int depth = 0;
};
TreeShape treeShape(const Tree& tree);

} // namespace ltstool
