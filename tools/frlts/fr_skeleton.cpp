/*
 * Reads a text notation of fixed decision-tree tops into flat node vectors and walks them. Lines
 * are first grouped under their "tree" headings, then each group is read recursively as one
 * pre-order tree, with questions matched by text against the separators the caller passes. Those
 * separators are copied into the object, since question nodes hold indices into them that the walk
 * uses later. A walk needs a parse that returned true, for only then does each tree from index 1
 * up have a root and complete branches.
 */
#include "tools/frlts/fr_skeleton.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/open_input_file.h"
#include "lts/fr_lts.h"

namespace frlts {

namespace {

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

// A trimmed, non-empty line with its number in the whole text, so that errors found while a tree
// is read can still name it.
struct Line {
    int number;
    std::string text;
};

// Reads one subtree in pre-order from lines[pos], appending its nodes; returns the root index or
// -1 with error set.
int readNode(const std::vector<Line>& lines, size_t& pos, std::vector<SkeletonNode>& nodes,
             const std::vector<ltsSeparator>& separators, std::string& error) {
    if (pos >= lines.size()) {
        error = "a tree ends before all its branches are given";
        return -1;
    }
    const Line& line = lines[pos++];
    const std::string where = "line " + std::to_string(line.number) + ": ";
    // The first character gives the kind of node and the rest its content; parse passes in no
    // empty lines, which substr(1) and text[0] rely on.
    const std::string body = trim(std::string_view(line.text).substr(1));
    // The node takes its slot before its children are read, so a tree's root is node 0. The
    // recursive calls may move the vector's storage, so nodes are reached by index and no
    // reference is kept across them.
    const int index = static_cast<int>(nodes.size());
    nodes.emplace_back();
    switch (line.text[0]) {
    case '?': {
        const auto it = std::find_if(separators.begin(), separators.end(),
                                     [&](const ltsSeparator& s) { return s.text == body; });
        if (it == separators.end()) {
            error = where + "the trainer asks no question \"" + body + "\"";
            return -1;
        }
        nodes[static_cast<size_t>(index)].kind = SkeletonNode::kQuestion;
        nodes[static_cast<size_t>(index)].separator = static_cast<int>(it - separators.begin());
        // The yes branch comes straight after its question and the no branch after that: a
        // question followed by "= a" and "= b" becomes nodes 0, 1 and 2, with yes 1 and no 2.
        const int yes = readNode(lines, pos, nodes, separators, error);
        if (yes < 0)
            return -1;
        const int no = readNode(lines, pos, nodes, separators, error);
        if (no < 0)
            return -1;
        nodes[static_cast<size_t>(index)].yes = yes;
        nodes[static_cast<size_t>(index)].no = no;
        return index;
    }
    case '=': {
        const int code = FrSkeleton::parseCode(body);
        if (code < 0) {
            error = where + "unknown code \"" + body + "\"";
            return -1;
        }
        // A new node is a leaf by default, so only its code is set.
        nodes[static_cast<size_t>(index)].code = code;
        return index;
    }
    case '*': {
        std::istringstream in(body);
        std::string token;
        std::vector<int> codes;
        while (in >> token) {
            const int code = FrSkeleton::parseCode(token);
            if (code < 0) {
                error = where + "unknown code \"" + token + "\"";
                return -1;
            }
            codes.push_back(code);
        }
        // Sorting puts repeats side by side for the check below and gives the ascending order that
        // a binary search over the codes needs.
        std::sort(codes.begin(), codes.end());
        if (codes.empty() || std::adjacent_find(codes.begin(), codes.end()) != codes.end()) {
            error = where + "an open branch needs distinct codes";
            return -1;
        }
        nodes[static_cast<size_t>(index)].kind = SkeletonNode::kOpen;
        nodes[static_cast<size_t>(index)].codes = std::move(codes);
        return index;
    }
    default:
        error = where + "expected '?', '=' or '*'";
        return -1;
    }
}

} // namespace

// A printable ASCII character is its own code; the longer names count up from zelvar::AN in table
// order, so "IN" is AN + 1 and "WA2" is AN + 10. The table must keep the order of those constants,
// and the loop bound must match its length.
int FrSkeleton::parseCode(std::string_view token) {
    static const char* const kNames[] = {"AN",  "IN", "ON", "UN", "KS", "GZ",
                                         "TCH", "TS", "IY", "WA", "WA2"};
    if (token.size() == 1 && static_cast<unsigned char>(token[0]) > 32 &&
        static_cast<unsigned char>(token[0]) < 127)
        return static_cast<unsigned char>(token[0]);
    for (int i = 0; i < 11; ++i)
        if (token == kNames[i])
            return zelvar::AN + i;
    return -1;
}

bool FrSkeleton::parse(std::string_view text, const std::vector<ltsSeparator>& separators,
                       std::string& error) {
    // All trees are emptied first, because below a filled tree means one given twice and an empty
    // one means one missing.
    for (auto& t : trees_)
        t.clear();
    separators_ = separators;
    // Lines grouped by tree.
    std::vector<std::pair<int, std::vector<Line>>> groups;
    int number = 0;
    size_t start = 0;
    // The end is clamped to text.size(), so a last line without a newline is still read; start
    // then becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("tree ", 0) == 0) {
            const std::string name = trim(std::string_view(line).substr(5));
            int t = -1;
            // Index 0 is skipped here and in the completeness check, so no heading can name that
            // tree.
            for (int i = 1; i < FrDictLtsStats::kTrees; ++i)
                if (name == FrDictLtsStats::treeName(i))
                    t = i;
            if (t < 0) {
                error = "line " + std::to_string(number) + ": no tree is named \"" + name + "\"";
                return false;
            }
            groups.push_back({t, {}});
            continue;
        }
        if (groups.empty()) {
            error = "line " + std::to_string(number) + ": a node before the first tree";
            return false;
        }
        groups.back().second.push_back({number, line});
    }
    for (const auto& [t, lines] : groups) {
        if (!trees_[static_cast<size_t>(t)].empty()) {
            error = std::string("tree ") + FrDictLtsStats::treeName(t) + " is given twice";
            return false;
        }
        size_t pos = 0;
        if (readNode(lines, pos, trees_[static_cast<size_t>(t)], separators, error) < 0)
            return false;
        // A root takes just the lines its branches need: after a root "= a" pos is 1, and a second
        // node line under that heading is an error.
        if (pos != lines.size()) {
            error =
                "line " + std::to_string(lines[pos].number) + ": more nodes than the tree holds";
            return false;
        }
    }
    for (int i = 1; i < FrDictLtsStats::kTrees; ++i) {
        if (trees_[static_cast<size_t>(i)].empty()) {
            error = std::string("tree ") + FrDictLtsStats::treeName(i) + " is missing";
            return false;
        }
    }
    return true;
}

bool FrSkeleton::load(const std::string& path, const std::vector<ltsSeparator>& separators,
                      std::string& error) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    return parse(text, separators, error);
}

// Follows yes or no by each separator's test until the node is not a question. The loop ends
// because children always have higher indices than their parent. An unparsed tree has no node 0 to
// start from.
int FrSkeleton::reach(int t, const ltsStatLine& window) const {
    const std::vector<SkeletonNode>& nodes = trees_[static_cast<size_t>(t)];
    int n = 0;
    while (nodes[static_cast<size_t>(n)].kind == SkeletonNode::kQuestion) {
        const ltsSeparator& s =
            separators_[static_cast<size_t>(nodes[static_cast<size_t>(n)].separator)];
        n = s.test(window, s) ? nodes[static_cast<size_t>(n)].yes
                              : nodes[static_cast<size_t>(n)].no;
    }
    return n;
}

} // namespace frlts
