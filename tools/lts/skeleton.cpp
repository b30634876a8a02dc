/*
 * Reads the text notation of the fixed tree levels into one node vector per letter and walks
 * windows through them. parse drops comments and splits lines into words, then a recursive Parser
 * consumes one pre-order subtree per "letter" heading, sharing the line position with parse. A
 * parent is stored before its children, so node 0 is the root and child indices are larger than
 * their parent's, which is why the walk in reach ends.
 */
#include "tools/lts/skeleton.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/open_input_file.h"

namespace ltstool {
namespace {

constexpr int kMaxClass = 75;
constexpr int kNeverUsedClass = 32;
// The fixed levels are shallow; the limit keeps a malformed file from exhausting the stack.
constexpr int kMaxDepth = 64;

// The number is the line's place in the text, counting blanks and comments, so messages point at
// the right line. parse stores no line without words, which lets words[0] be read unchecked.
struct Line {
    int number;
    std::vector<std::string> words;
};

// The limit of two digits is checked before stoi, which therefore cannot throw or overflow.
// Accepts 0 to 75 except 32; "07" reads as 7.
bool parseClass(const std::string& s, int& out) {
    if (s.empty() || s.size() > 2 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::stoi(s);
    return out <= kMaxClass && out != kNeverUsedClass;
}

// Appends to nodes_ and advances pos_, both owned by parse, which carries on at the line where the
// subtree ended.
class Parser {
public:
    Parser(const std::vector<Line>& lines, size_t& pos, std::vector<SkeletonNode>& nodes)
        : lines_(lines), pos_(pos), nodes_(nodes) {}

    // Reads one subtree in pre-order and returns its index, or -1 with error set.
    int node(std::string& error, int depth = 0) {
        // lines_[pos_ - 1] exists because parse steps past the "letter" line before the first
        // call.
        if (depth > kMaxDepth) {
            error = "line " + std::to_string(lines_[pos_ - 1].number) + ": tree too deep";
            return -1;
        }
        if (pos_ >= lines_.size() || lines_[pos_].words[0] == "letter") {
            error = "line " + std::to_string(lines_[pos_ - 1].number) + ": subtree missing";
            return -1;
        }
        const Line& line = lines_[pos_++];
        const auto& w = line.words;
        const std::string where = "line " + std::to_string(line.number) + ": ";
        SkeletonNode n;
        if (w[0] == "?") {
            if (w.size() != 3 || w[2].size() != 1) {
                error = where + "a question is '? slot c'";
                return -1;
            }
            n.kind = SkeletonNode::kQuestion;
            n.slot = slotFromName(w[1]);
            n.ch = static_cast<unsigned char>(w[2][0]);
            if (n.slot < 0 || !questionAllowed(n.slot, n.ch)) {
                error = where + "no such question: " + w[1] + " " + w[2];
                return -1;
            }
        } else if (w[0] == "=") {
            if (w.size() != 2 || !parseClass(w[1], n.cls)) {
                error = where + "a leaf is '= class'";
                return -1;
            }
        } else if (w[0] == "*") {
            n.kind = SkeletonNode::kOpen;
            for (size_t i = 1; i < w.size(); ++i) {
                int c = 0;
                if (!parseClass(w[i], c)) {
                    error = where + "bad class " + w[i];
                    return -1;
                }
                n.classes.push_back(c);
            }
            // Sorting lets adjacent_find catch duplicates here and lets the trainer use
            // binary_search on the set later.
            std::sort(n.classes.begin(), n.classes.end());
            if (n.classes.empty() ||
                std::adjacent_find(n.classes.begin(), n.classes.end()) != n.classes.end()) {
                error = where + "an open branch needs distinct classes";
                return -1;
            }
        } else {
            error = where + "unknown item '" + w[0] + "'";
            return -1;
        }
        // The node takes its index before its children are read. It is reached by index afterwards
        // because the children's push_back may move the vector.
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back(std::move(n));
        if (nodes_[static_cast<size_t>(index)].kind == SkeletonNode::kQuestion) {
            const int yes = node(error, depth + 1);
            if (yes < 0)
                return -1;
            const int no = node(error, depth + 1);
            if (no < 0)
                return -1;
            nodes_[static_cast<size_t>(index)].yes = yes;
            nodes_[static_cast<size_t>(index)].no = no;
        }
        return index;
    }

private:
    const std::vector<Line>& lines_;
    size_t& pos_;
    std::vector<SkeletonNode>& nodes_;
};

} // namespace

// Fills all 26 trees or none: the failures below reset trees_, including letters already read.
bool Skeleton::parse(std::string_view text, std::string& error) {
    for (auto& t : trees_)
        t.clear();
    std::vector<Line> lines;
    std::istringstream in{std::string(text)};
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        // So "? nl1 #" keeps its question character, and a '#' after other words starts no
        // comment.
        if (const auto hash = raw.find('#'); hash != std::string::npos) {
            // A comment starts with '#' as the first word; '#' is also a question character.
            const auto first = raw.find_first_not_of(" \t\r");
            if (first == hash)
                continue;
        }
        std::istringstream words(raw);
        Line line{number, {}};
        for (std::string w; words >> w;)
            line.words.push_back(w);
        if (!line.words.empty())
            lines.push_back(std::move(line));
    }
    std::array<bool, 26> seen{};
    size_t pos = 0;
    while (pos < lines.size()) {
        const Line& head = lines[pos];
        const std::string where = "line " + std::to_string(head.number) + ": ";
        if (head.words[0] != "letter" || head.words.size() != 2 || head.words[1].size() != 1 ||
            head.words[1][0] < 'a' || head.words[1][0] > 'z') {
            error = where + "expected 'letter x'";
            trees_ = {};
            return false;
        }
        const size_t l = static_cast<size_t>(head.words[1][0] - 'a');
        if (seen[l]) {
            error = where + "letter given twice";
            trees_ = {};
            return false;
        }
        seen[l] = true;
        ++pos;
        // Lines left over after a complete subtree are caught by the next round of the loop, which
        // expects a "letter" line.
        Parser p(lines, pos, trees_[l]);
        if (p.node(error) < 0) {
            trees_ = {};
            return false;
        }
    }
    // Headings may come in any order, so a missing letter shows only once all lines are read.
    for (size_t l = 0; l < 26; ++l) {
        if (!seen[l]) {
            error = std::string("no tree for letter ") + static_cast<char>('a' + l);
            trees_ = {};
            return false;
        }
    }
    return true;
}

bool Skeleton::load(const std::string& path, std::string& error) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    return parse(text, error);
}

// Compares as evaluateTree does, so a window comes to the same branch in the skeleton and in the
// tree built from it.
int Skeleton::reach(const Window& w) const {
    if (w[kLtr] < 'a' || w[kLtr] > 'z')
        return -1;
    const int32_t l = w[kLtr] - 'a';
    const auto& t = trees_[static_cast<size_t>(l)];
    if (t.empty())
        return -1;
    int i = 0;
    while (t[static_cast<size_t>(i)].kind == SkeletonNode::kQuestion) {
        const auto& n = t[static_cast<size_t>(i)];
        i = w[static_cast<size_t>(n.slot)] == n.ch ? n.yes : n.no;
    }
    return i;
}

std::vector<int> Skeleton::letterClasses(int l) const {
    std::vector<int> out;
    for (const auto& n : trees_[static_cast<size_t>(l)]) {
        if (n.kind == SkeletonNode::kLeaf)
            out.push_back(n.cls);
        else if (n.kind == SkeletonNode::kOpen)
            out.insert(out.end(), n.classes.begin(), n.classes.end());
    }
    // unique drops only neighbouring duplicates, hence the sort first: leaves 5 and 3 and an open
    // set of 3 and 9 give 3, 5, 9.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace ltstool
