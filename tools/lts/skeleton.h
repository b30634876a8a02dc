// The fixed upper levels of the English letter trees: questions and fixed leaves that every
// generated tree keeps as they stand, and open branches that training fills, each limited to
// its own set of classes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lts/lts_window.h"

namespace ltstool {

struct SkeletonNode {
    enum Kind { kQuestion, kLeaf, kOpen };
    Kind kind = kLeaf;
    int slot = -1;            // question: the slot asked
    int32_t ch = 0;           // question: the character compared
    int yes = -1, no = -1;    // question: child node indices
    int cls = 0;              // leaf: its class
    std::vector<int> classes; // open branch: the classes it may answer, ascending
};

class Skeleton {
public:
    // Reads the notation of skeleton.txt. On failure returns false and says why in error
    // ("line N: ..."); the skeleton is then empty.
    bool parse(std::string_view text, std::string& error);
    bool load(const std::string& path, std::string& error);

    // Nodes of the tree for letter 'a' + l; the root is node 0.
    const std::vector<SkeletonNode>& tree(int l) const { return trees_[static_cast<size_t>(l)]; }

    // Index of the leaf or open node that a window reaches in its letter's tree; -1 when ltr is
    // not 'a' to 'z'.
    int reach(const Window& w) const;

    // Every class a letter's tree may answer (union of its leaves and open sets), ascending.
    std::vector<int> letterClasses(int l) const;

private:
    std::array<std::vector<SkeletonNode>, 26> trees_;
};

} // namespace ltstool
