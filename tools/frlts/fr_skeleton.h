// The fixed upper levels of the French letter trees: questions and fixed leaves that every
// generated tree keeps as they stand, and open branches that training fills, each limited to its
// own set of codes. Questions are the trainer's own, found by the text it writes for them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "phonetics/fr_dict_lts_stats.h"

namespace frlts {

struct SkeletonNode {
    enum Kind { kQuestion, kLeaf, kOpen };
    Kind kind = kLeaf;
    int separator = -1;     // question: index among the trainer's separators
    int yes = -1, no = -1;  // question: child node indices
    int code = 0;           // leaf: its code
    std::vector<int> codes; // open branch: the codes it may answer, ascending
};

class FrSkeleton {
public:
    // Reads the notation of tools/frlts/skeleton.txt against the trainer's questions. On failure
    // returns false and says why in error ("line N: ..."); every tree must be given once.
    bool parse(std::string_view text, const std::vector<ltsSeparator>& separators,
               std::string& error);
    bool load(const std::string& path, const std::vector<ltsSeparator>& separators,
              std::string& error);

    // Nodes of the tree with the trainer's index t (1 to 41); the root is node 0.
    const std::vector<SkeletonNode>& tree(int t) const { return trees_[static_cast<size_t>(t)]; }

    // Index of the leaf or open node a window reaches in tree t.
    int reach(int t, const ltsStatLine& window) const;

    // A code as the notation writes it ("a", "#", "AN"); -1 when it names none.
    static int parseCode(std::string_view token);

private:
    std::vector<ltsSeparator> separators_;
    std::array<std::vector<SkeletonNode>, FrDictLtsStats::kTrees> trees_;
};

} // namespace frlts
