/*
 * Learns a decision tree per letter from nine-letter windows paired with a result code, and writes
 * the trees out as C++ functions. AddLine files a window under the tree of its middle letter,
 * generateTree splits the records by the yes/no question that tells most about the code, and
 * pruneTree joins branches that agree. All records must be added before generateTree, because
 * splitting moves them out of the parent nodes. The questions carry both a test and its source
 * text, so the tree in memory and the written code give the same answer.
 */
#include "phonetics/fr_dict_lts_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "lts/fr_lts.h"

using namespace zelvar;

namespace {

// Indexed by tree number: 0 for the word edge mark, 1 to 26 for the plain letters, then the
// accented ones from 27.
const char* const kNames[FrDictLtsStats::kTrees] = {
    "#",   "A",   "B",   "C",   "D",   "E",   "F",   "G",   "H",   "I",   "J",
    "K",   "L",   "M",   "N",   "O",   "P",   "Q",   "R",   "S",   "T",   "U",
    "V",   "W",   "X",   "Y",   "Z",   "AGR", "ACI", "CCE", "EGR", "EAG", "ECI",
    "ETR", "ICI", "ITR", "OCI", "UGR", "UCI", "UTR", "ATR", "OTR"};
// Latin-1 codes in the same order as the names from index 27 on: 0xE0 is tree 27, AGR. Changing
// one order without the other would send letters to the wrong tree.
const int kAccentValues[] = {0xE0, 0xE2, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEE,
                             0xEF, 0xF4, 0xF9, 0xFB, 0xFC, 0xE4, 0xF6};
const char* const kSepVarNames[9] = {"pl4", "pl3", "pl2", "pl1", "ltr", "nl1", "nl2", "nl3", "nl4"};

// Reads the window as an array starting at pl4, so the nine letter fields must stay side by side
// and in order. Position 4 is the middle letter.
int slot(const ltsStatLine& l, int position) {
    const int32_t* w = &l.pl4;
    return w[position];
}

bool matchVowelSeparator(const ltsStatLine& l, const ltsSeparator& s) {
    return FrLts::isVowel(slot(l, s.position));
}
bool softVowelSeparator(const ltsStatLine& l, const ltsSeparator& s) {
    return FrLts::isSoftVowel(slot(l, s.position));
}
bool nasalSeparator(const ltsStatLine& l, const ltsSeparator& s) {
    const int c = slot(l, s.position);
    return c == 'm' || c == 'n';
}
bool isIYSeparator(const ltsStatLine& l, const ltsSeparator& s) {
    const int c = slot(l, s.position);
    return c == 'i' || c == 'y' || c == accentLetters::ICI || c == accentLetters::ITR;
}
bool matchSeparator(const ltsStatLine& l, const ltsSeparator& s) {
    return slot(l, s.position) == s.letter;
}

// Natural logarithm; the base scales the gains alike and doesn't change which question wins. Zero
// counts are skipped because their logarithm isn't finite. Counts 2 and 2 give about 0.693, and a
// single code gives 0. The total must be above 0.
double entropy(const int* counts, size_t n, int total) {
    double h = 0;
    for (size_t i = 0; i < n; ++i) {
        if (counts[i] > 0) {
            const double p = static_cast<double>(counts[i]) / total;
            h -= p * std::log(p);
        }
    }
    return h;
}

} // namespace

FrDictLtsStats::FrDictLtsStats() : trees_(kTrees) {
    // Characters without a tree of their own stay at 0, together with the edge mark.
    for (int& t : letterTree_)
        t = 0;
    for (int c = 'a'; c <= 'z'; ++c)
        letterTree_[c] = c - 'a' + 1;
    for (int i = 0; i < 15; ++i)
        letterTree_[kAccentValues[i]] = 27 + i;
    setupSeparators();
}

const char* FrDictLtsStats::treeName(int index) {
    return index >= 0 && index < kTrees ? kNames[index] : "";
}

void FrDictLtsStats::setupSeparators() {
    // The letters of the equality questions, in order, and how the generated code names them.
    std::vector<std::pair<int, std::string>> letters = {{'#', "'#'"}};
    for (int c = 'a'; c <= 'z'; ++c)
        letters.emplace_back(c, std::string("'") + static_cast<char>(c) + "'");
    for (int i = 0; i < 15; ++i)
        letters.emplace_back(kAccentValues[i], kNames[27 + i]);
    for (int p = 0; p < 9; ++p) {
        // The middle letter has already chosen the tree, so it gets no questions. The other 8
        // positions have 4 class questions and 42 letter questions each, 368 in total.
        if (p == 4)
            continue;
        const std::string v = kSepVarNames[p];
        // A test and its text must mean the same, since training uses the first and the generated
        // source the second. The order counts too: on equal gain the earlier question wins, so a
        // class question beats a single letter at the same position.
        separators_.push_back({matchVowelSeparator, p, 0, "isVowel(" + v + ")"});
        separators_.push_back({softVowelSeparator, p, 0, "isSoftVowel(" + v + ")"});
        separators_.push_back({nasalSeparator, p, 0, "(" + v + " == 'm' || " + v + " == 'n')"});
        separators_.push_back(
            {isIYSeparator, p, 0,
             "(" + v + " == 'i' || " + v + " == 'y' || " + v + " == ICI || " + v + " == ITR)"});
        for (const auto& [c, name] : letters)
            separators_.push_back({matchSeparator, p, c, v + " == " + name});
    }
}

// Has to agree with what getLtsCode can write; a code let through here without a written form
// would make that tree fail at output.
bool FrDictLtsStats::isWritableCode(int code) {
    return (code >= 0 && code < 128) || (code >= AN && code <= WA2);
}

bool FrDictLtsStats::AddLine(const int* window, int out) {
    // Letters index tables 256 wide during splitting, so a window with a value outside 0 to 255 is
    // refused whole and nothing is stored.
    for (int i = 0; i < 9; ++i)
        if (window[i] < 0 || window[i] > 255)
            return false;
    if (!isWritableCode(out))
        return false;
    ltsStatLine l{window[0], window[1], window[2], window[3], window[4],
                  window[5], window[6], window[7], window[8], out};
    trees_[static_cast<size_t>(letterTree_[window[4]])].lines.push_back(l);
    return true;
}

void FrDictLtsStats::generateTree() {
    for (ltsTreeNode& t : trees_)
        splitTreeNode(t);
}

void FrDictLtsStats::splitTreeNode(ltsTreeNode& node) {
    const int n = static_cast<int>(node.lines.size());
    // A letter without records still gets a tree, a single silent leaf, so its function can be
    // written.
    if (n == 0) {
        node.leaf = true;
        node.code = kFrLtsSilent;
        return;
    }
    // Codes of this node, numbered compactly.
    std::array<int, 256> index;
    // Codes are renumbered from 0 in order of first appearance, which keeps the count tables as
    // narrow as the codes present in this node.
    index.fill(-1);
    std::vector<int> codes;
    for (const ltsStatLine& l : node.lines) {
        if (index[static_cast<size_t>(l.out)] < 0) {
            index[static_cast<size_t>(l.out)] = static_cast<int>(codes.size());
            codes.push_back(l.out);
        }
    }
    const size_t nc = codes.size();
    std::vector<int> total(nc, 0);
    for (const ltsStatLine& l : node.lines)
        ++total[static_cast<size_t>(index[static_cast<size_t>(l.out)])];
    if (nc == 1) {
        node.leaf = true;
        node.code = codes[0];
        return;
    }
    const double H = entropy(total.data(), nc, n);

    int bestSep = -1;
    double bestGain = -9999999.0;
    bool bestSplits = false;
    {
        // Per window position, the codes of the records by the letter there: every question
        // asks about one letter, so its yes side is a sum of these.
        std::vector<int> hist(9 * 256 * nc, 0);
        // Rows are laid out by position, then letter, with nc counts in a row. With 3 codes,
        // position 1 and letter 97 start at (256 + 97) * 3 = 1059.
        auto at = [&](int p, int letter) {
            return &hist[(static_cast<size_t>(p) * 256 + static_cast<size_t>(letter)) * nc];
        };
        std::array<std::array<int, 256>, 9> letterCount{};
        for (const ltsStatLine& l : node.lines) {
            const size_t ci = static_cast<size_t>(index[static_cast<size_t>(l.out)]);
            for (int p = 0; p < 9; ++p) {
                if (p == 4)
                    continue;
                const int c = slot(l, p);
                ++at(p, c)[ci];
                ++letterCount[static_cast<size_t>(p)][static_cast<size_t>(c)];
            }
        }
        std::vector<int> yes(nc), no(nc);
        // Only the slot a question asks about is filled in before its test. A test that looked at
        // a second position would get wrong counts here.
        ltsStatLine probe{};
        for (size_t si = 0; si < separators_.size(); ++si) {
            const ltsSeparator& s = separators_[si];
            std::fill(yes.begin(), yes.end(), 0);
            int t = 0;
            // A letter question needs one row. A class question adds up the rows of the letters
            // that occur at its position and pass its test, so the records aren't gone through
            // again for each question.
            if (s.test == matchSeparator) {
                t = letterCount[static_cast<size_t>(s.position)][static_cast<size_t>(s.letter)];
                if (t > 0) {
                    const int* h = at(s.position, s.letter);
                    std::copy(h, h + nc, yes.begin());
                }
            } else {
                for (int c = 0; c < 256; ++c) {
                    if (letterCount[static_cast<size_t>(s.position)][static_cast<size_t>(c)] == 0)
                        continue;
                    (&probe.pl4)[s.position] = c;
                    if (!s.test(probe, s))
                        continue;
                    const int* h = at(s.position, c);
                    for (size_t k = 0; k < nc; ++k)
                        yes[k] += h[k];
                    t += letterCount[static_cast<size_t>(s.position)][static_cast<size_t>(c)];
                }
            }
            const int f = n - t;
            // A question that puts the records all on one side tells nothing, so its gain is
            // exactly 0.
            double conditional = H;
            const bool splits = t > 0 && f > 0;
            if (splits) {
                for (size_t k = 0; k < nc; ++k)
                    no[k] = total[k] - yes[k];
                // The entropy left after the question, weighted by the size of each side. Four
                // records with two codes, split cleanly two and two, leave 0, so the gain is the
                // full 0.693.
                conditional = (t * entropy(yes.data(), nc, t) + f * entropy(no.data(), nc, f)) / n;
            }
            const double gain = H - conditional;
            // Strictly greater, so the first of equally good questions stays and the same records
            // give the same tree.
            if (gain > bestGain) {
                bestGain = gain;
                bestSep = static_cast<int>(si);
                bestSplits = splits;
            }
        }
    }

    // Happens, for example, when identical windows carry different codes. The most frequent code
    // becomes the answer, and a tie goes to the lower code, whatever order the records came in.
    if (!bestSplits) {
        size_t most = 0;
        for (size_t k = 1; k < nc; ++k)
            if (total[k] > total[most] || (total[k] == total[most] && codes[k] < codes[most]))
                most = k;
        node.leaf = true;
        node.code = codes[most];
        return;
    }
    const ltsSeparator& s = separators_[static_cast<size_t>(bestSep)];
    node.leaf = false;
    node.question = s.text;
    node.separator = bestSep;
    node.left = std::make_unique<ltsTreeNode>();
    node.right = std::make_unique<ltsTreeNode>();
    // Yes goes left and no goes right; getLtsCode and ltsTreeAnswer depend on this.
    for (const ltsStatLine& l : node.lines)
        (s.test(l, s) ? node.left : node.right)->lines.push_back(l);
    // Swapping with an empty vector gives the memory back before the recursion goes deeper.
    std::vector<ltsStatLine>().swap(node.lines);
    for (ltsTreeNode* child : {node.left.get(), node.right.get()}) {
        // The chosen question splits, so both children have at least one record and front() is
        // valid. A child with one code becomes a leaf without a search.
        bool single = true;
        for (const ltsStatLine& l : child->lines)
            single = single && l.out == child->lines.front().out;
        if (single) {
            child->leaf = true;
            child->code = child->lines.front().out;
        } else {
            splitTreeNode(*child);
        }
    }
}

void FrDictLtsStats::pruneTree() {
    for (ltsTreeNode& t : trees_)
        pruneTreeNode(t);
}

// Children come first, so a merge can travel upwards: once two leaves become one, the parent may
// find that its own two sides now agree. Both branches gave the same code, so no answer changes.
void FrDictLtsStats::pruneTreeNode(ltsTreeNode& node) {
    if (node.leaf)
        return;
    pruneTreeNode(*node.left);
    pruneTreeNode(*node.right);
    if (node.left->leaf && node.right->leaf && node.left->code == node.right->code) {
        node.code = node.left->code;
        node.leaf = true;
        node.left.reset();
        node.right.reset();
        node.question.clear();
        node.separator = -1;
    }
}

// Appends the subtree as nested if and else blocks, one tab deeper per level. On false the text is
// left incomplete and must be thrown away.
bool ltsTreeNode::getLtsCode(std::string& text, int depth) const {
    const std::string indent(static_cast<size_t>(depth), '\t');
    if (leaf) {
        // Indexed by code - AN, so the order must follow the constants from AN to WA2. The padding
        // only leaves a blank before the semicolon.
        static const char* const kCompound[] = {"AN ", "IN ", "ON ", "UN ", "KS ", "GZ ",
                                                "TCH", "TS ", "IY ", "WA ", "WA2"};
        std::string value;
        if (code >= AN && code <= WA2) {
            value = kCompound[code - AN];
        } else if (code >= 0 && code < 128) {
            // A quote and a backslash need escaping inside a character constant.
            const char c = static_cast<char>(code);
            value =
                c == '\'' || c == '\\' ? std::string("'\\") + c + "'" : std::string("'") + c + "'";
        } else {
            return false; // no form in the generated source: never write "return ;"
        }
        text += indent + "return " + value + ";\n";
        return true;
    }
    text += indent + "if(" + question + "){\n";
    if (!left->getLtsCode(text, depth + 1))
        return false;
    text += indent + "}else{\n";
    if (!right->getLtsCode(text, depth + 1))
        return false;
    text += indent + "}\n";
    return true;
}

bool FrDictLtsStats::writeOutTree(const std::string& folder) const {
    bool ok = true;
    // Tree 0 is learned but not written. A tree that fails is reported and the others are still
    // tried, so false means at least one file is missing or incomplete.
    for (int i = 1; i < kTrees; ++i) {
        std::string body;
        // The body is built before the file is opened, so a tree that can't be written leaves an
        // existing file untouched.
        if (!trees_[static_cast<size_t>(i)].getLtsCode(body, 1)) {
            std::fprintf(stderr, "tree %s holds a code that cannot be written\n", kNames[i]);
            ok = false;
            continue;
        }
        // File and function share the tree's name: tree 27 gives FrLtsAGR.cpp holding getLtsAGR.
        const std::string path = folder + "/FrLts" + kNames[i] + ".cpp";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "#include \"../fr_lts.h\"\n\nusing namespace zelvar;\nusing namespace "
               "accentLetters;\n\nint FrLts::getLts"
            << kNames[i] << "() const {\n"
            << body << "}\n";
        // Flushing before the test brings out errors of buffered writes; a failed open shows in
        // the same test.
        out.flush();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

LtsTreeSize ltsTreeSize(const ltsTreeNode& node) {
    LtsTreeSize s;
    if (node.leaf) {
        s.leaves = 1;
        return s;
    }
    // A node that isn't a leaf has both children, so neither pointer needs a test. Depth follows
    // the deeper side.
    const LtsTreeSize a = ltsTreeSize(*node.left), b = ltsTreeSize(*node.right);
    s.leaves = a.leaves + b.leaves;
    s.inner = a.inner + b.inner + 1;
    s.depth = 1 + std::max(a.depth, b.depth);
    return s;
}

// Nodes store a question's index, so the list must be the one the tree was built with, in the same
// order. A pruned tree can be asked as well, since a merged node is a leaf and ends the walk.
int ltsTreeAnswer(const ltsTreeNode& node, const std::vector<ltsSeparator>& separators,
                  const ltsStatLine& window) {
    const ltsTreeNode* n = &node;
    while (!n->leaf) {
        const ltsSeparator& s = separators[static_cast<size_t>(n->separator)];
        n = s.test(window, s) ? n->left.get() : n->right.get();
    }
    return n->code;
}
