/*
 * Builds, prunes, checks and runs the decision tree of one letter. Training routes each window to
 * the open branch it reaches in the skeleton; copyFixed then copies the fixed levels and has
 * Grower fill each open branch by greedy splitting on entropy. Pruning overwrites questions with
 * leaves and compacts the result, while validation walks skeleton and tree side by side. Nodes
 * live in one vector and refer to each other by index, with the root at 0 and a negative slot
 * marking a leaf.
 */
#include "tools/lts/tree_trainer.h"

#include <algorithm>
#include <cmath>

#include "tools/lts/arpabet_classes.h"

namespace ltstool {
namespace {

// Holds references, so the samples, counts, options and tree must outlive it. An index list given
// to grow must hold only samples whose class is in allowed, or they would be counted under the
// wrong class; trainLetterTree filters them so.
class Grower {
public:
    Grower(const std::vector<LetterSample>& samples, const std::vector<int>& letterCounts,
           const TrainOptions& options, int letter, Tree& tree)
        : samples_(samples), letterCounts_(letterCounts), options_(options), letter_(letter),
          tree_(tree) {}

    // Grows a subtree over the samples `idx` answering only `allowed`, its root `depth` questions
    // below the top of the tree with `facts` settled by the questions above; returns its node
    // index.
    int grow(std::vector<int>& idx, const std::vector<int>& allowed, int depth,
             const PathFacts& facts) {
        std::vector<int> hist(kClassesUsed, 0);
        for (int i : idx)
            ++hist[static_cast<size_t>(samples_[static_cast<size_t>(i)].cls)];
        // Chosen before any split, since a question node keeps it as collapse, the answer pruning
        // falls back on.
        const int majority = pickClass(hist, allowed, facts);
        const int n = static_cast<int>(idx.size());
        const int distinct =
            static_cast<int>(std::count_if(hist.begin(), hist.end(), [](int c) { return c > 0; }));
        // An empty branch has no distinct class and ends here too, as a leaf chosen by the
        // letter's overall counts.
        if (n < options_.minSplit || distinct <= 1 || depth >= options_.maxDepth)
            return leaf(majority);

        // Counts per question and class in one pass: each window names one character per slot.
        const size_t k = allowed.size();
        std::vector<int> local(kClassesUsed, 0);
        for (size_t i = 0; i < k; ++i)
            local[static_cast<size_t>(allowed[i])] = static_cast<int>(i);
        // Laid out by slot, then character, then class. With k = 3, slot position 1, 'c' (index 2)
        // and class position 1, the cell is (1 * 28 + 2) * 3 + 1 = 91.
        std::vector<int> counts(kContextSlots.size() * kQuestionChars * k, 0);
        for (int i : idx) {
            const auto& s = samples_[static_cast<size_t>(i)];
            const size_t c = static_cast<size_t>(local[static_cast<size_t>(s.cls)]);
            // A character that no question can name is not counted and so falls on the "no" side
            // of every question about its slot.
            for (size_t q = 0; q < kContextSlots.size(); ++q) {
                const int ch = questionCharIndex(s.window[static_cast<size_t>(kContextSlots[q])]);
                if (ch >= 0)
                    ++counts[(q * kQuestionChars + static_cast<size_t>(ch)) * k + c];
            }
        }
        std::vector<int> parent(k);
        for (size_t c = 0; c < k; ++c)
            parent[c] = hist[static_cast<size_t>(allowed[c])];
        const double parentEntropy = weightedEntropy(parent.data(), k, n);

        // The small threshold keeps rounding noise in the logarithms from passing as a gain.
        double bestGain = 1e-9;
        int bestSlot = -1;
        int32_t bestChar = 0;
        std::vector<int> no(k);
        for (size_t q = 0; q < kContextSlots.size(); ++q) {
            const int slot = kContextSlots[q];
            for (int ch = 0; ch < kQuestionChars; ++ch) {
                if (!questionAllowed(slot, questionChar(ch)))
                    continue;
                const int* yes = &counts[(q * kQuestionChars + static_cast<size_t>(ch)) * k];
                int ny = 0;
                for (size_t c = 0; c < k; ++c) {
                    ny += yes[c];
                    no[c] = parent[c] - yes[c];
                }
                // With a minLeaf of at least 1 this also rules out questions with an empty side,
                // so both lists passed down are shorter than this one.
                if (ny < options_.minLeaf || n - ny < options_.minLeaf)
                    continue;
                // With four samples, two of each of two classes, the parent weighs 4 ln 4 - 2 * 2
                // ln 2 = 2.77; a question that separates them leaves 0 on both sides and gains all
                // 2.77.
                const double gain = parentEntropy - weightedEntropy(yes, k, ny) -
                                    weightedEntropy(no.data(), k, n - ny);
                // Strictly greater: on equal gain the first question in the fixed order wins.
                if (gain > bestGain + 1e-9) {
                    bestGain = gain;
                    bestSlot = slot;
                    bestChar = questionChar(ch);
                }
            }
        }
        if (bestSlot < 0)
            return leaf(majority);

        std::vector<int> yesIdx, noIdx;
        for (int i : idx)
            (samples_[static_cast<size_t>(i)].window[static_cast<size_t>(bestSlot)] == bestChar
                 ? yesIdx
                 : noIdx)
                .push_back(i);
        // Empties the caller's list before the recursion, so the lists along a deep path do not
        // all stay in memory.
        idx.clear();
        idx.shrink_to_fit();
        const int self = static_cast<int>(tree_.size());
        tree_.push_back({bestSlot, bestChar, -1, -1, 0, false, majority});
        PathFacts yesFacts = facts, noFacts = facts;
        yesFacts.answer(bestSlot, bestChar, true);
        noFacts.answer(bestSlot, bestChar, false);
        const int y = grow(yesIdx, allowed, depth + 1, yesFacts);
        const int o = grow(noIdx, allowed, depth + 1, noFacts);
        const TreeNode& a = tree_[static_cast<size_t>(y)];
        const TreeNode& b = tree_[static_cast<size_t>(o)];
        if (a.slot < 0 && b.slot < 0 && a.cls == b.cls) {
            // Both answers agree: the question tells nothing.
            const int cls = a.cls;
            // The subtree is the tail of the vector, so cutting back to self removes the question
            // and both leaves, and the new leaf takes the same index. cls was copied first because
            // a refers into the part removed.
            tree_.resize(static_cast<size_t>(self));
            return leaf(cls);
        }
        tree_[static_cast<size_t>(self)].yes = y;
        tree_[static_cast<size_t>(self)].no = o;
        return self;
    }

    int leaf(int cls) {
        tree_.push_back({-1, 0, -1, -1, cls, false, cls});
        return static_cast<int>(tree_.size()) - 1;
    }

    // The most frequent allowed class of the histogram; ties and empty histograms go to the
    // class the letter gives most often, then to the lowest. A class whose rules the path does
    // not imply is passed over while any other class of the set is left.
    int pickClass(const std::vector<int>& hist, const std::vector<int>& allowed,
                  const PathFacts& facts) const {
        std::vector<int> usable;
        for (int c : allowed)
            if (!options_.rules || options_.rules->implied(letter_, c, facts))
                usable.push_back(c);
        // The set must yield some answer, so where the path implies none of its classes the rules
        // give way.
        if (usable.empty())
            usable = allowed;
        int best = usable.front();
        for (int c : usable) {
            // Pairs compare by the branch count first and the letter count second. Two classes
            // with 3 samples each here, but 10 and 40 for the letter, give the second; on a full
            // tie the strict comparison keeps the earlier one.
            const auto key = [&](int x) {
                return std::pair(hist[static_cast<size_t>(x)],
                                 letterCounts_[static_cast<size_t>(x)]);
            };
            if (key(c) > key(best))
                best = c;
        }
        return best;
    }

private:
    // Computes n ln n minus the sum of c ln c, which is n times the entropy in nats. As each side
    // is already weighted by its size, both can be subtracted from the parent directly.
    static double weightedEntropy(const int* counts, size_t k, int n) {
        if (n <= 0)
            return 0;
        double s = xlogx(n);
        for (size_t c = 0; c < k; ++c)
            s -= xlogx(counts[c]);
        return s;
    }
    // Zero counts give 0, the limit of x ln x, where the logarithm itself would be minus infinity.
    static double xlogx(int x) { return x > 0 ? x * std::log(static_cast<double>(x)) : 0.0; }

    const std::vector<LetterSample>& samples_;
    const std::vector<int>& letterCounts_;
    const TrainOptions& options_;
    int letter_;
    Tree& tree_;
};

// Copies the fixed levels, calling `open` with each open branch and its depth to build its
// subtree.
template <typename Open>
int copyFixed(const std::vector<SkeletonNode>& skel, int s, Tree& tree, Open&& open, int depth = 0,
              const PathFacts& facts = {}) {
    const SkeletonNode& n = skel[static_cast<size_t>(s)];
    if (n.kind == SkeletonNode::kOpen)
        return open(s, depth, facts);
    const int self = static_cast<int>(tree.size());
    if (n.kind == SkeletonNode::kLeaf) {
        tree.push_back({-1, 0, -1, -1, n.cls, true, n.cls});
        return self;
    }
    // The links start as -1 and are set only after both children are copied, since their indices
    // depend on how much each subtree appends.
    tree.push_back({n.slot, n.ch, -1, -1, 0, true, 0});
    PathFacts yesFacts = facts, noFacts = facts;
    yesFacts.answer(n.slot, n.ch, true);
    noFacts.answer(n.slot, n.ch, false);
    const int y = copyFixed(skel, n.yes, tree, open, depth + 1, yesFacts);
    const int o = copyFixed(skel, n.no, tree, open, depth + 1, noFacts);
    tree[static_cast<size_t>(self)].yes = y;
    tree[static_cast<size_t>(self)].no = o;
    return self;
}

// Includes windows that training drops; the counts serve only to break ties in pickClass.
std::vector<int> classCounts(const std::vector<LetterSample>& samples, int l) {
    std::vector<int> counts(kClassesUsed, 0);
    for (const auto& s : samples)
        if (s.window[kLtr] == 'a' + l && s.cls >= 0 && s.cls < kClassesUsed)
            ++counts[static_cast<size_t>(s.cls)];
    return counts;
}

} // namespace

Tree trainLetterTree(const Skeleton& skeleton, int l, const std::vector<LetterSample>& samples,
                     const TrainOptions& options, TrainStats& stats) {
    const auto& skel = skeleton.tree(l);
    // Route the letter's windows to the open branch they reach.
    std::vector<std::vector<int>> atNode(skel.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        if (s.window[kLtr] != 'a' + l)
            continue;
        const int node = skeleton.reach(s.window);
        const SkeletonNode& n = skel[static_cast<size_t>(node)];
        const bool allowed = (n.kind == SkeletonNode::kOpen
                                  ? std::binary_search(n.classes.begin(), n.classes.end(), s.cls)
                                  : n.cls == s.cls) &&
                             (!options.rules || options.rules->allows(l, s.cls, s.window));
        if (!allowed) {
            ++stats.dropped;
            continue;
        }
        // A window that agrees with a fixed leaf has nothing to train and is counted neither as
        // used nor as dropped.
        if (n.kind == SkeletonNode::kOpen) {
            atNode[static_cast<size_t>(node)].push_back(static_cast<int>(i));
            ++stats.used;
        }
    }
    const std::vector<int> letterCounts = classCounts(samples, l);
    Tree tree;
    Grower grower(samples, letterCounts, options, l, tree);
    copyFixed(skel, 0, tree, [&](int s, int depth, const PathFacts& facts) {
        auto& idx = atNode[static_cast<size_t>(s)];
        if (idx.empty())
            ++stats.emptyBranches;
        return grower.grow(idx, skel[static_cast<size_t>(s)].classes, depth, facts);
    });
    return tree;
}

namespace {

// Works bottom-up, replacing nodes in place. No node is added or removed meanwhile, so indices and
// references stay valid; cut-off children stay behind in the vector until compact drops them.
class Pruner {
public:
    Pruner(Tree& tree, const std::vector<LetterSample>& samples) : tree_(tree), samples_(samples) {}

    struct Cost {
        double errors = 0; // training errors of the subtree's leaves
        int leaves = 0;
    };

    Cost prune(int i, const std::vector<int>& idx) {
        TreeNode& n = tree_[static_cast<size_t>(i)];
        if (n.slot < 0)
            return {static_cast<double>(errorsAs(n.cls, idx)), 1};
        std::vector<int> yesIdx, noIdx;
        for (int k : idx)
            (samples_[static_cast<size_t>(k)].window[static_cast<size_t>(n.slot)] == n.ch ? yesIdx
                                                                                          : noIdx)
                .push_back(k);
        const int yes = n.yes, no = n.no;
        const Cost y = prune(yes, yesIdx), o = prune(no, noIdx);
        const Cost below{y.errors + o.errors, y.leaves + o.leaves};
        TreeNode& m = tree_[static_cast<size_t>(i)];
        // Fixed questions are kept even where both sides answer alike, as validateTree demands
        // them.
        if (m.fixed)
            return below;
        const TreeNode& a = tree_[static_cast<size_t>(yes)];
        const TreeNode& b = tree_[static_cast<size_t>(no)];
        if (a.slot < 0 && b.slot < 0 && a.cls == b.cls) {
            toLeaf(m, a.cls);
            return {below.errors, 1};
        }
        // Each leaf is charged one error: a question stays only where the errors it saves
        // outweigh the leaf it adds.
        const double asLeaf = static_cast<double>(errorsAs(m.collapse, idx));
        // With 10 errors as a leaf, 7 errors over 3 leaves keep the question (11 > 10), while 8
        // errors over 3 leaves do not (11 against 11): a tie goes to the smaller tree.
        if (asLeaf + 1 > below.errors + below.leaves)
            return below;
        toLeaf(m, m.collapse);
        return {asLeaf, 1};
    }

    // Counts questions turned into leaves, not nodes dropped; pruneTree returns it.
    size_t removed = 0;

private:
    size_t errorsAs(int cls, const std::vector<int>& idx) const {
        size_t e = 0;
        for (int k : idx)
            e += samples_[static_cast<size_t>(k)].cls != cls;
        return e;
    }
    void toLeaf(TreeNode& n, int cls) {
        n = {-1, 0, -1, -1, cls, false, cls};
        ++removed;
    }

    Tree& tree_;
    const std::vector<LetterSample>& samples_;
};

// Rewrites the tree with only the nodes reachable from the root, in depth-first order.
Tree compact(const Tree& tree) {
    Tree out;
    // A lambda cannot name itself, so it is passed to itself as self. Child links are read from
    // the old tree and replaced by the new indices once both subtrees are copied.
    const auto copy = [&](auto&& self, int i) -> int {
        const int at = static_cast<int>(out.size());
        out.push_back(tree[static_cast<size_t>(i)]);
        if (out.back().slot >= 0) {
            const int y = self(self, tree[static_cast<size_t>(i)].yes);
            const int o = self(self, tree[static_cast<size_t>(i)].no);
            out[static_cast<size_t>(at)].yes = y;
            out[static_cast<size_t>(at)].no = o;
        }
        return at;
    };
    copy(copy, 0);
    return out;
}

} // namespace

// Takes all windows of the letter, including those training dropped. One whose class lies outside
// its branch's set is an error both as a leaf and below it, so it does not tip the balance.
size_t pruneTree(Tree& tree, int l, const std::vector<LetterSample>& samples) {
    std::vector<int> idx;
    for (size_t k = 0; k < samples.size(); ++k)
        if (samples[k].window[kLtr] == 'a' + l)
            idx.push_back(static_cast<int>(k));
    Pruner pruner(tree, samples);
    pruner.prune(0, idx);
    tree = compact(tree);
    return pruner.removed;
}

Tree untrainedLetterTree(const Skeleton& skeleton, int l,
                         const std::vector<LetterSample>& samples) {
    const auto& skel = skeleton.tree(l);
    const std::vector<int> letterCounts = classCounts(samples, l);
    Tree tree;
    const TrainOptions options;
    Grower grower(samples, letterCounts, options, l, tree);
    copyFixed(skel, 0, tree, [&](int s, int, const PathFacts& facts) {
        // An empty histogram leaves the choice to the letter's counts; without samples these tie
        // as well and the first usable class wins.
        const std::vector<int> none(kClassesUsed, 0);
        return grower.leaf(grower.pickClass(none, skel[static_cast<size_t>(s)].classes, facts));
    });
    return tree;
}

namespace {

struct RuleCheck {
    const ClassRules* rules = nullptr;
    int letter = 0;
};

bool validateOpen(const Tree& tree, int i, const std::vector<int>& allowed, int depth,
                  std::string& error, const RuleCheck& check, const PathFacts& facts) {
    const TreeNode& n = tree[static_cast<size_t>(i)];
    // An index that led back up the tree would recurse without end; the depth limit turns that
    // into an error.
    if (depth > 1000 || n.fixed) {
        error = "a trained branch loops or holds fixed nodes";
        return false;
    }
    if (n.slot < 0) {
        if (!std::binary_search(allowed.begin(), allowed.end(), n.cls)) {
            error = "class " + std::to_string(n.cls) + " outside its branch's set";
            return false;
        }
        // Mirrors the fallback in pickClass: a class the path does not imply is accepted only if
        // no class of the set is implied.
        if (check.rules && !check.rules->implied(check.letter, n.cls, facts) &&
            std::any_of(allowed.begin(), allowed.end(),
                        [&](int c) { return check.rules->implied(check.letter, c, facts); })) {
            error = "class " + std::to_string(n.cls) + " where its rules do not hold";
            return false;
        }
        return true;
    }
    if (!questionAllowed(n.slot, n.ch)) {
        error = std::string("question not allowed: ") + slotName(n.slot) + " " +
                static_cast<char>(n.ch);
        return false;
    }
    PathFacts yesFacts = facts, noFacts = facts;
    yesFacts.answer(n.slot, n.ch, true);
    noFacts.answer(n.slot, n.ch, false);
    return validateOpen(tree, n.yes, allowed, depth + 1, error, check, yesFacts) &&
           validateOpen(tree, n.no, allowed, depth + 1, error, check, noFacts);
}

// Takes the expected shape from the skeleton and compares the tree with it, handing over to
// validateOpen where the skeleton is open. The facts gathered on the way go along, since a rule
// may be settled by fixed questions.
bool validateFixed(const Skeleton& skeleton, int l, int s, const Tree& tree, int i,
                   std::string& error, const RuleCheck& check, const PathFacts& facts) {
    const SkeletonNode& k = skeleton.tree(l)[static_cast<size_t>(s)];
    if (i < 0 || static_cast<size_t>(i) >= tree.size()) {
        error = "node out of range";
        return false;
    }
    const TreeNode& n = tree[static_cast<size_t>(i)];
    switch (k.kind) {
    case SkeletonNode::kOpen:
        return validateOpen(tree, i, k.classes, 0, error, check, facts);
    case SkeletonNode::kLeaf:
        if (!n.fixed || n.slot >= 0 || n.cls != k.cls) {
            error = "fixed leaf changed";
            return false;
        }
        return true;
    default:
        if (!n.fixed || n.slot != k.slot || n.ch != k.ch) {
            error = "fixed question changed";
            return false;
        }
        PathFacts yesFacts = facts, noFacts = facts;
        yesFacts.answer(k.slot, k.ch, true);
        noFacts.answer(k.slot, k.ch, false);
        return validateFixed(skeleton, l, k.yes, tree, n.yes, error, check, yesFacts) &&
               validateFixed(skeleton, l, k.no, tree, n.no, error, check, noFacts);
    }
}

} // namespace

bool validateTree(const Skeleton& skeleton, int l, const Tree& tree, std::string& error,
                  const ClassRules* rules) {
    if (tree.empty() || skeleton.tree(l).empty()) {
        error = "empty tree";
        return false;
    }
    const std::string name = std::string("tree ") + static_cast<char>('a' + l) + ": ";
    if (!validateFixed(skeleton, l, 0, tree, 0, error, {rules, l}, {})) {
        error = name + error;
        return false;
    }
    const int most = std::min(kMaxTreeDepth, kLetterDepth[static_cast<size_t>(l)]);
    // Measured after the walk above, because treeShape has no guard against loops.
    if (const int depth = treeShape(tree).depth; depth > most) {
        error = name + "a path asks " + std::to_string(depth) + " questions, more than " +
                std::to_string(most);
        return false;
    }
    return true;
}

// Needs a tree with at least a root. A character other than n.ch takes the "no" side, whether or
// not a question could name it.
int evaluateTree(const Tree& tree, const Window& w) {
    int i = 0;
    while (tree[static_cast<size_t>(i)].slot >= 0) {
        const TreeNode& n = tree[static_cast<size_t>(i)];
        i = w[static_cast<size_t>(n.slot)] == n.ch ? n.yes : n.no;
    }
    return tree[static_cast<size_t>(i)].cls;
}

// Depth counts questions, so a lone leaf has depth 0. The order of pushing does not matter to a
// sum and a maximum.
TreeShape treeShape(const Tree& tree) {
    TreeShape shape;
    std::vector<std::pair<int, int>> stack = {{0, 0}};
    while (!stack.empty()) {
        const auto [i, d] = stack.back();
        stack.pop_back();
        const TreeNode& n = tree[static_cast<size_t>(i)];
        if (n.slot < 0) {
            ++shape.leaves;
            shape.depth = std::max(shape.depth, d);
        } else {
            stack.push_back({n.yes, d + 1});
            stack.push_back({n.no, d + 1});
        }
    }
    return shape;
}

} // namespace ltstool
