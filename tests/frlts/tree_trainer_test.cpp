// Tree growth by information gain, its tie-break, pruning, and the records the trainer refuses.
#include <gtest/gtest.h>

#include <functional>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_stats.h"

namespace {

using namespace zelvar;

// A window around ltr: "before" fills pl4..pl1 (nearest last), "after" nl1..nl4.
std::vector<int> win(const char* before, int ltr, const char* after) {
    std::vector<int> w(9, 35);
    for (int i = 0; i < 4 && before[i]; ++i)
        w[static_cast<size_t>(i)] = static_cast<unsigned char>(before[i]);
    w[4] = ltr;
    for (int i = 0; i < 4 && after[i]; ++i)
        w[static_cast<size_t>(5 + i)] = static_cast<unsigned char>(after[i]);
    return w;
}

std::string code(const FrDictLtsStats& s, int tree) {
    std::string t;
    s.tree(tree).getLtsCode(t, 0);
    return t;
}

TEST(FrTreeTrainer, SingleCodeGivesOneLeafAndEmptyTreesAreSilent) {
    FrDictLtsStats s;
    for (const char* after : {"####", "a###", "ou##"})
        ASSERT_TRUE(s.AddLine(win("####", 'b', after).data(), 'b'));
    s.generateTree();
    EXPECT_EQ(code(s, 2), "return 'b';\n");
    EXPECT_EQ(code(s, 1), "return '#';\n"); // no record for a
    EXPECT_EQ(s.separators().size(), 368u);
}

// Two questions split the records equally well: the one built first wins (an earlier window
// position; within a position vowel, softening, nasal, i-or-y, then the letters).
TEST(FrTreeTrainer, FirstQuestionWinsATie) {
    FrDictLtsStats s;
    // c before e reads s, before a reads k: isVowel(nl1) does not split (both vowels);
    // isSoftVowel(nl1) does, and comes before nl1 == 'e'.
    ASSERT_TRUE(s.AddLine(win("####", 'c', "e###").data(), 's'));
    ASSERT_TRUE(s.AddLine(win("####", 'c', "a###").data(), 'k'));
    s.generateTree();
    EXPECT_EQ(code(s, 3), "if(isSoftVowel(nl1)){\n\treturn 's';\n}else{\n\treturn 'k';\n}\n");
    // Here the earliest position that tells them apart is pl1.
    FrDictLtsStats t;
    ASSERT_TRUE(t.AddLine(win("###m", 'a', "n###").data(), AN));
    ASSERT_TRUE(t.AddLine(win("###p", 'a', "s###").data(), 'a'));
    t.generateTree();
    EXPECT_EQ(code(t, 1),
              "if((pl1 == 'm' || pl1 == 'n')){\n\treturn AN ;\n}else{\n\treturn 'a';\n}\n");
}

TEST(FrTreeTrainer, SameWindowDifferentCodesGivesTheCommonestLowestCode) {
    FrDictLtsStats s;
    for (int c : {'o', 'O', 'O', 'o'})
        ASSERT_TRUE(s.AddLine(win("####", 'o', "####").data(), c));
    s.generateTree();
    EXPECT_EQ(code(s, 15), "return 'O';\n"); // 'O' (79) below 'o' (111) among equals
}

TEST(FrTreeTrainer, PruningMergesEqualLeavesUpward) {
    FrDictLtsStats s;
    // Three contexts: a question separates the x from the others, and the split among the
    // others gives equal leaves only after the x branch is pruned away... build a tree where
    // both children end as the same code after growth.
    ASSERT_TRUE(s.AddLine(win("####", 's', "a###").data(), 's'));
    ASSERT_TRUE(s.AddLine(win("####", 's', "e###").data(), 's'));
    ASSERT_TRUE(s.AddLine(win("###a", 's', "a###").data(), 'z'));
    s.generateTree();
    const LtsTreeSize before = ltsTreeSize(s.tree(19));
    s.pruneTree();
    const LtsTreeSize after = ltsTreeSize(s.tree(19));
    EXPECT_LE(after.leaves, before.leaves);
    // No inner node is left with two leaves of one code.
    std::function<void(const ltsTreeNode&)> check = [&](const ltsTreeNode& n) {
        if (n.leaf)
            return;
        EXPECT_FALSE(n.left->leaf && n.right->leaf && n.left->code == n.right->code);
        check(*n.left);
        check(*n.right);
    };
    check(s.tree(19));

    // Built by hand: an inner node whose children are inner nodes with equal leaves.
    ltsTreeNode root;
    root.leaf = false;
    root.question = "q";
    for (auto* side : {&root.left, &root.right}) {
        *side = std::make_unique<ltsTreeNode>();
        (*side)->leaf = false;
        (*side)->question = 'r';
        (*side)->left = std::make_unique<ltsTreeNode>();
        (*side)->right = std::make_unique<ltsTreeNode>();
        (*side)->left->code = (*side)->right->code = 'k';
    }
    FrDictLtsStats::pruneTreeNode(root);
    EXPECT_TRUE(root.leaf);
    EXPECT_EQ(root.code, 'k');
}

TEST(FrTreeTrainer, RefusesWhatItCannotWrite) {
    FrDictLtsStats s;
    EXPECT_FALSE(s.AddLine(win("####", 'a', "####").data(), 150));
    EXPECT_FALSE(s.AddLine(win("####", 'a', "####").data(), 211));
    EXPECT_FALSE(s.AddLine(win("####", 'a', "####").data(), -1));
    std::vector<int> w = win("####", 'a', "####");
    w[2] = 300;
    EXPECT_FALSE(s.AddLine(w.data(), 'a'));
    w[2] = -23; // a Latin-1 letter passed as a signed char
    EXPECT_FALSE(s.AddLine(w.data(), 'a'));
    EXPECT_TRUE(s.AddLine(win("####", 0xE1, "####").data(), 'a')); // á: the "#" tree
    EXPECT_EQ(s.treeIndex(0xE1), 0);
    EXPECT_EQ(s.treeIndex(0xE9), 31);
    EXPECT_STREQ(FrDictLtsStats::treeName(31), "EAG");
    EXPECT_EQ(s.treeIndex(-5), 0);
    EXPECT_EQ(s.tree(0).lines.size(), 1u);
}

} // namespace
