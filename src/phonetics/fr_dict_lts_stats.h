// The French letter-to-sound trainer: training records (a nine-letter window and the output code
// of its middle letter), one decision tree per letter grown by information gain over yes/no
// questions on the window, pruning, and the writer of the trees as source code. An offline tool;
// nothing in the plugins creates one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ltsStatLine {
    int32_t pl4, pl3, pl2, pl1, ltr, nl1, nl2, nl3, nl4;
    int32_t out;
};

struct ltsSeparator;
using ltsSeparatorTest = bool (*)(const ltsStatLine&, const ltsSeparator&);

struct ltsSeparator {
    ltsSeparatorTest test;
    int32_t position; // 0 (pl4) to 8 (nl4)
    int32_t letter;   // for letter questions
    std::string text; // the question as a condition of the generated code
};

struct ltsTreeNode {
    bool leaf = true;
    std::unique_ptr<ltsTreeNode> left;  // records that answer the question with true
    std::unique_ptr<ltsTreeNode> right; // records that answer false
    std::vector<ltsStatLine> lines;
    std::string question;
    int32_t code = 35;
    int32_t separator = -1; // index of the question among the trainer's separators

    // Appends the code of this node and its subtree, each line indented by depth tabs; false
    // (and nothing sensible appended) when a leaf holds a code the generated source cannot name.
    bool getLtsCode(std::string& text, int depth) const;
};

class FrDictLtsStats {
public:
    static constexpr int kTrees = 42;

    FrDictLtsStats();

    // Adds one record to the tree of the window's middle letter. False, and nothing added, for a
    // letter outside 0 to 255 or an output code the writer could not name (128 to 199, above 210,
    // negative).
    bool AddLine(const int* window, int out);
    void generateTree();
    void splitTreeNode(ltsTreeNode& node);
    void pruneTree();
    static void pruneTreeNode(ltsTreeNode& node);
    // Writes trees 1 to 41 as "<folder>/FrLts<NAME>.cpp". False, with a message on standard
    // error, when a file cannot be written or a tree holds a code it cannot name.
    bool writeOutTree(const std::string& folder = "lts") const;

    static bool isWritableCode(int code);
    static const char* treeName(int index);
    int treeIndex(int letter) const {
        return letter >= 0 && letter < 256 ? letterTree_[letter] : 0;
    }
    const ltsTreeNode& tree(int index) const { return trees_[static_cast<size_t>(index)]; }
    const std::vector<ltsSeparator>& separators() const { return separators_; }

private:
    void setupSeparators();

    int32_t letterTree_[256];
    std::vector<ltsTreeNode> trees_;
    std::vector<ltsSeparator> separators_;
};

// Counts of a tree: leaves and inner nodes, and the deepest path.
struct LtsTreeSize {
    size_t leaves = 0, inner = 0, depth = 0;
};
LtsTreeSize ltsTreeSize(const ltsTreeNode& node);
// The code a tree gives for a window, as the generated source would.
int ltsTreeAnswer(const ltsTreeNode& node, const std::vector<ltsSeparator>& separators,
                  const ltsStatLine& window);
