// Reading the fixed upper levels of the letter trees.
#include <gtest/gtest.h>

#include <string>

#include "tools/lts/skeleton.h"

namespace {

using ltstool::Skeleton;
using ltstool::SkeletonNode;

// Minimal trees for every letter but the ones a case gives itself.
std::string withOtherLetters(const std::string& text, char except) {
    // A text without a tree for each of the 26 letters is refused, so the rest get a single leaf
    // of class 0. They go after the case's own text, which is therefore read first.
    std::string out = text;
    for (char l = 'a'; l <= 'z'; ++l)
        if (l != except)
            out += std::string("letter ") + l + "\n = 0\n";
    return out;
}

// Walks each letter's tree from its root and compares the counts with tables, so an edit to the
// skeleton file that changes a letter's shape must change its row here too.
TEST(Skeleton, TheCommittedLevelsHaveTheirShape) {
    Skeleton s;
    std::string error;
    ASSERT_TRUE(s.load(std::string(ZV_SOURCE_DIR) + "/tools/lts/skeleton.txt", error)) << error;
    // Fixed leaves, open branches and depth of each letter's fixed levels.
    struct Shape {
        int leaves, open, depth;
    };
    // Rows run from 'a' to 'z'. For 'a', 4 leaves and 12 open branches make 16 ends, which fill a
    // binary tree of depth 4.
    const Shape shapes[26] = {{4, 12, 4}, {6, 7, 4},  {7, 8, 4},  {2, 6, 4}, {2, 14, 4}, {2, 0, 1},
                              {3, 9, 4},  {7, 7, 4},  {4, 11, 4}, {6, 6, 4}, {15, 0, 7}, {4, 11, 4},
                              {4, 8, 4},  {3, 10, 4}, {2, 13, 4}, {5, 9, 4}, {1, 0, 0},  {3, 13, 4},
                              {2, 11, 4}, {3, 12, 4}, {4, 12, 4}, {9, 0, 5}, {6, 8, 4},  {7, 3, 4},
                              {5, 8, 4},  {5, 4, 4}};
    // Classes each letter's tree may give, by count.
    const int classCounts[26] = {25, 2,  6, 4, 21, 2, 6, 2,  15, 5, 2, 4, 5,
                                 4,  22, 3, 1, 4,  5, 6, 20, 3,  4, 6, 8, 5};
    int open = 0;
    for (int l = 0; l < 26; ++l) {
        const auto& t = s.tree(l);
        int leaves = 0, branches = 0, depth = 0;
        // Pairs of node index and depth still to visit, starting from the root at index 0. The
        // order of visits does not matter, since only totals and the maximum are kept.
        std::vector<std::pair<int, int>> stack = {{0, 0}};
        while (!stack.empty()) {
            auto [i, d] = stack.back();
            stack.pop_back();
            const SkeletonNode& n = t[static_cast<size_t>(i)];
            if (n.kind == SkeletonNode::kQuestion) {
                stack.push_back({n.yes, d + 1});
                stack.push_back({n.no, d + 1});
                continue;
            }
            // Depth is taken at the ends of paths alone. A tree that is one leaf, such as that of
            // 'q', has depth 0.
            depth = std::max(depth, d);
            (n.kind == SkeletonNode::kLeaf ? leaves : branches)++;
        }
        EXPECT_EQ(leaves, shapes[l].leaves) << char('a' + l);
        EXPECT_EQ(branches, shapes[l].open) << char('a' + l);
        EXPECT_EQ(depth, shapes[l].depth) << char('a' + l);
        EXPECT_EQ(static_cast<int>(s.letterClasses(l).size()), classCounts[l]) << char('a' + l);
        open += branches;
    }
    // The open column of the table adds up to this total as well, so the two have to be changed
    // together.
    EXPECT_EQ(open, 202);
}

TEST(Skeleton, ReachFollowsTheQuestions) {
    Skeleton s;
    std::string error;
    ASSERT_TRUE(s.parse(withOtherLetters("letter f\n ? nl1 f\n  = 0\n  * 52 0\n", 'f'), error))
        << error;
    const auto& t = s.tree('f' - 'a');
    // Nodes are stored in the order of the text: the question is 0, its yes leaf 1 and its no
    // branch 2. The results of reach below are these indices.
    ASSERT_EQ(t.size(), 3u);
    // The fourth character is the letter and the fifth is nl1. The first 'f' of "off" has 'f' next
    // and takes the yes side; the second has '#' next and takes the no side.
    EXPECT_EQ(s.reach({'0', '#', 'o', 'f', 'f', '#', '0'}), 1);
    EXPECT_EQ(s.reach({'#', 'o', 'f', 'f', '#', '0', '0'}), 2);
    EXPECT_EQ(t[2].classes, (std::vector<int>{0, 52}));
    // An apostrophe or a capital in the letter's place has no tree, so there is no node to reach.
    EXPECT_EQ(s.reach({'0', '#', 'o', '\'', 'f', '#', '0'}), -1);
    EXPECT_EQ(s.reach({'0', '#', 'o', 'F', 'f', '#', '0'}), -1);
}

TEST(Skeleton, MalformedTextIsRefusedWithTheLine) {
    struct Case {
        const char* text;
        char letter; // the letter the text gives; the others are added unless it is 0
        const char* error;
    };
    // Each text breaks one rule, and the message must name that rule. The first lacks only the no
    // side of its question, the second lacks both sides. Class 32 is refused as a leaf just as the
    // out-of-range 76 and -1 are.
    const Case cases[] = {
        {"letter a\n ? nl1 r\n  = 13\n", 'a', "subtree missing"},
        {"letter a\n ? nl1 r\n", 'a', "subtree missing"},
        {"letter a\n ? ltr a\n  = 1\n  = 2\n", 'a', "no such question"},
        {"letter a\n ? pl1 #\n  = 1\n  = 2\n", 'a', "no such question"},
        {"letter a\n ? nl1 0\n  = 1\n  = 2\n", 'a', "no such question"},
        {"letter a\n ? nl1 A\n  = 1\n  = 2\n", 'a', "no such question"},
        {"letter a\n ? nl1 ab\n  = 1\n  = 2\n", 'a', "a question is"},
        {"letter a\n = 32\n", 'a', "a leaf is"},
        {"letter a\n = 76\n", 'a', "a leaf is"},
        {"letter a\n = -1\n", 'a', "a leaf is"},
        {"letter a\n = 1 2\n", 'a', "a leaf is"},
        {"letter a\n * 1 1\n", 'a', "distinct classes"},
        {"letter a\n *\n", 'a', "distinct classes"},
        {"letter a\n * 3 x\n", 'a', "bad class"},
        {"letter a\n ! 3\n", 'a', "unknown item"},
        {"letter a\n = 1\nletter a\n = 2\n", 'a', "letter given twice"},
        {"letter A\n = 1\n", 'a', "expected 'letter x'"},
        {"= 1\n", 'a', "expected 'letter x'"},
        {"letter a\n = 1\n", 0, "no tree for letter"},
    };
    for (const Case& c : cases) {
        Skeleton s;
        std::string error;
        const std::string text = c.letter ? withOtherLetters(c.text, c.letter) : c.text;
        EXPECT_FALSE(s.parse(text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        // A refused text leaves no trees behind, even where 'a' itself was well formed, as in the
        // last case, which fails only because the other letters are absent.
        EXPECT_TRUE(s.tree(0).empty()) << c.text;
    }
}

TEST(Skeleton, DeepNestingIsRefusedNotRecursedInto) {
    // Each question becomes the yes side of the one before it, so the text nests 100,000 levels
    // with no leaf. A reader that recursed once per level without a limit could exhaust the stack.
    std::string text = "letter a\n";
    for (int i = 0; i < 100000; ++i)
        text += "? nl1 r\n";
    Skeleton s;
    std::string error;
    EXPECT_FALSE(s.parse(withOtherLetters(text, 'a'), error));
    EXPECT_NE(error.find("too deep"), std::string::npos) << error;
}

TEST(Skeleton, CommentsAndHashQuestionsAreToldApart) {
    Skeleton s;
    std::string error;
    // A '#' that begins a line, indented or not, starts a comment, while the one after "nl1" is
    // the character asked about. Cutting lines at every '#' would lose that question.
    const std::string text = "# a comment\n  # indented comment\nletter a\n ? nl1 #\n  = 21\n"
                             "  = 0\n";
    ASSERT_TRUE(s.parse(withOtherLetters(text, 'a'), error)) << error;
    EXPECT_EQ(s.tree(0)[0].ch, '#');
    EXPECT_FALSE(s.load("/nonexistent/skeleton.txt", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

} // namespace
