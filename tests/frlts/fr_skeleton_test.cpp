// The skeleton notation: what it accepts, what it refuses and why, and the shape of the
// committed file.
#include <gtest/gtest.h>

#include "lts/fr_lts.h"
#include "tools/frlts/fr_skeleton.h"

namespace {

std::string allTrees(const std::string& first) {
    std::string text = first;
    for (int t = 2; t < FrDictLtsStats::kTrees; ++t)
        text += std::string("tree ") + FrDictLtsStats::treeName(t) + "\n= #\n";
    return text;
}

TEST(FrSkeleton, ReadsQuestionsLeavesAndOpenBranchesAndReachesThem) {
    const FrDictLtsStats stats;
    frlts::FrSkeleton s;
    std::string error;
    ASSERT_TRUE(s.parse(allTrees("tree A\n? (nl1 == 'm' || nl1 == 'n')\n  ? pl1 == EAG\n    = AN\n"
                                 "    * a AN #\n  = a\n"),
                        stats.separators(), error))
        << error;
    const auto& a = s.tree(1);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2].code, zelvar::AN);
    EXPECT_EQ(a[3].codes, (std::vector<int>{'#', 'a', zelvar::AN}));
    ltsStatLine w{35, 35, 35, 0xE9, 'a', 'n', 35, 35, 35, 0};
    EXPECT_EQ(s.reach(1, w), 2);
    w.pl1 = 'b';
    EXPECT_EQ(s.reach(1, w), 3);
    w.nl1 = 'r';
    EXPECT_EQ(s.reach(1, w), 4);
}

TEST(FrSkeleton, RefusesWhatItCannotReadAndSaysWhere) {
    const FrDictLtsStats stats;
    const struct {
        std::string text, error;
    } cases[] = {
        {allTrees("tree A\n? nl1 = 'm'\n= a\n= b\n"), "line 2: the trainer asks no question"},
        {allTrees("tree A\n? nl1 == 'm'\n= a\n"), "a tree ends before"},
        {allTrees("tree A\n= a\n= b\n"), "line 3: more nodes"},
        {allTrees("tree A\n* a a\n"), "line 2: an open branch needs distinct codes"},
        {allTrees("tree A\n= XY\n"), "line 2: unknown code"},
        {allTrees("tree AE\n= a\n"), "line 1: no tree is named"},
        {allTrees("tree B\n= a\n"), "tree B is given twice"},
        {"tree A\n= a\n", "tree B is missing"},
    };
    for (const auto& c : cases) {
        frlts::FrSkeleton s;
        std::string error;
        EXPECT_FALSE(s.parse(c.text, stats.separators(), error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Counts of the committed file: fixed leaves and open branches per tree, and the trees that are
// given whole with their leaf counts. E, C and â also keep the whole paths known below their
// upper levels (the e of et, mer and e alone; the c of code and coach; the â of pâte).
TEST(FrSkeleton, CommittedFileHoldsEveryTreeWithItsFixedLevels) {
    const FrDictLtsStats stats;
    frlts::FrSkeleton s;
    std::string error;
    ASSERT_TRUE(s.load(ZV_FRLTS_SKELETON_FILE, stats.separators(), error)) << error;
    const struct {
        const char* name;
        int leaves, open;
    } counts[] = {
        {"A", 2, 14},   {"B", 3, 6},    {"OCI", 6, 9},  {"P", 6, 3},   {"R", 3, 6},   {"S", 3, 7},
        {"T", 3, 10},   {"U", 2, 13},   {"W", 7, 3},    {"X", 7, 7},   {"Y", 3, 11},  {"Z", 5, 9},
        {"O", 1, 15},   {"G", 8, 5},    {"I", 2, 13},   {"J", 9, 5},   {"L", 4, 5},   {"M", 6, 8},
        {"N", 3, 13},   {"EAG", 5, 10}, {"ECI", 4, 11}, {"ITR", 6, 5}, {"E", 11, 23}, {"C", 6, 14},
        {"ACI", 4, 15}, {"D", 69, 0},   {"ICI", 16, 0}, {"OTR", 7, 0}, {"F", 2, 0},   {"K", 2, 0},
        {"UCI", 2, 0},  {"UGR", 2, 0},  {"CCE", 2, 0},  {"AGR", 1, 0}, {"EGR", 1, 0}, {"ETR", 1, 0},
        {"ATR", 1, 0},  {"UTR", 1, 0},  {"Q", 1, 0},    {"V", 1, 0},   {"H", 1, 0}};
    int total = 0;
    for (const auto& c : counts) {
        int t = 0;
        for (int i = 1; i < FrDictLtsStats::kTrees; ++i)
            if (std::string(FrDictLtsStats::treeName(i)) == c.name)
                t = i;
        ASSERT_NE(t, 0) << c.name;
        int leaves = 0, open = 0;
        for (const frlts::SkeletonNode& n : s.tree(t)) {
            leaves += n.kind == frlts::SkeletonNode::kLeaf;
            open += n.kind == frlts::SkeletonNode::kOpen;
        }
        EXPECT_EQ(leaves, c.leaves) << c.name;
        EXPECT_EQ(open, c.open) << c.name;
        total += open;
    }
    EXPECT_EQ(sizeof counts / sizeof counts[0], 41u);
    EXPECT_EQ(total, 240);
}

} // namespace
