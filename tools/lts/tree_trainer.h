// Growing the English letter trees: the fixed upper levels of a letter's tree are kept as they
// stand, and every open branch is grown from the dictionary windows that reach it, with
// questions "slot holds c" chosen by information gain.
#pragma once

#include <string>
#include <vector>

#include "tools/lts/skeleton.h"

namespace ltstool {

struct TreeNode {
    int slot = -1;  // a question when 0 or more
    int32_t ch = 0; // question: the character compared
    int yes = -1;   // question: child indices
    int no = -1;
    int cls = 0;        // leaf: the class
    bool fixed = false; // part of the fixed upper levels
};
using Tree = std::vector<TreeNode>; // root at index 0

struct LetterSample {
    Window window;
    int cls;
};

// The most questions any path of a letter's tree may ask, fixed levels included: it bounds the
// comparisons one letter costs the reader.
inline constexpr int kMaxTreeDepth = 61;

struct TrainOptions {
    int minSplit = 2;             // a branch with fewer windows becomes a leaf
    int minLeaf = 1;              // each side of a question keeps at least this many windows
    int maxDepth = kMaxTreeDepth; // a branch this many questions deep becomes a leaf
};

struct TrainStats {
    size_t used = 0;    // windows that reached an open branch with a class of its set
    size_t dropped = 0; // windows whose class the place they reach does not allow
    size_t emptyBranches = 0;
};

// The tree of letter 'a' + l. Samples of other letters are ignored.
Tree trainLetterTree(const Skeleton& skeleton, int l, const std::vector<LetterSample>& samples,
                     const TrainOptions& options, TrainStats& stats);

// The tree with every open branch a single leaf: the class of its set that the letter's samples
// give most often (the lowest class of the set when there are none).
Tree untrainedLetterTree(const Skeleton& skeleton, int l, const std::vector<LetterSample>& samples);

int evaluateTree(const Tree& tree, const Window& w);

// Checks a letter's tree before it is written: the fixed levels exactly as the skeleton has them,
// every other question one its slot may ask, every leaf below an open branch a class of that
// branch's set, and no path longer than kMaxTreeDepth questions. False with the reason otherwise.
bool validateTree(const Skeleton& skeleton, int l, const Tree& tree, std::string& error);

struct TreeShape {
    size_t leaves = 0;
    int depth = 0;
};
TreeShape treeShape(const Tree& tree);

} // namespace ltstool
