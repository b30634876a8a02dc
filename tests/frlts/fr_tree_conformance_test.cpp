// The committed French trees against their fixed upper levels, over every letter of a real word
// list: where the fixed levels end in a leaf the tree answers that code, and where they end in an
// open branch it answers one of that branch's codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fr_words.h"
#include "tools/frlts/fr_skeleton.h"

namespace {

frlts::FrSkeleton loadSkeleton(const FrDictLtsStats& stats) {
    frlts::FrSkeleton skeleton;
    std::string error;
    EXPECT_TRUE(skeleton.load(ZV_FRLTS_SKELETON_FILE, stats.separators(), error)) << error;
    return skeleton;
}

TEST(FrTreeConformance, EveryLetterOfTheWordListStaysInsideTheFixedLevels) {
    const FrDictLtsStats stats;
    const frlts::FrSkeleton skeleton = loadSkeleton(stats);
    const std::vector<std::string> words = frtreetest::wordList(ZV_FR_WORD_LIST);
    ASSERT_GT(words.size(), 100000u) << "the word list " << ZV_FR_WORD_LIST;
    size_t letters = 0, fixed = 0, failures = 0;
    std::map<int, size_t> treesSeen;
    for (const std::string& word : words) {
        for (size_t i = 0; i < word.size(); ++i) {
            const zelvar::FrLts w = frtreetest::window(word, i);
            const int t = stats.treeIndex(w.ltr);
            if (t == 0)
                continue;
            ++letters;
            ++treesSeen[t];
            const frlts::SkeletonNode& at =
                skeleton.tree(t)[static_cast<size_t>(skeleton.reach(t, frtreetest::statLine(w)))];
            const int got = w.getLts();
            bool ok;
            if (at.kind == frlts::SkeletonNode::kLeaf) {
                ++fixed;
                ok = got == at.code;
            } else {
                ok = std::binary_search(at.codes.begin(), at.codes.end(), got);
            }
            if (!ok && ++failures <= 10)
                ADD_FAILURE() << "letter " << i << " of \"" << word << "\" (tree "
                              << FrDictLtsStats::treeName(t) << ") answers " << got;
        }
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(fixed, 10000u);
    // Every tree but the rare accented letters' is reached by the list.
    EXPECT_GE(treesSeen.size(), 35u);
    EXPECT_GT(letters, 1000000u);
}

// The question kinds, asked of letters no equality question names: a digit, an apostrophe and
// 0xB5 answer no to everything, and the trees still return one of their codes.
TEST(FrTreeConformance, OddSlotValuesStillReachACodeOfTheFixedLevels) {
    const FrDictLtsStats stats;
    const frlts::FrSkeleton skeleton = loadSkeleton(stats);
    for (int t = 1; t < FrDictLtsStats::kTrees; ++t) {
        int letter = 0;
        for (int c = 0; c < 256; ++c)
            if (stats.treeIndex(c) == t)
                letter = c;
        for (int odd : std::initializer_list<int>{'7', '\'', 0xB5, -1, 300}) {
            zelvar::FrLts w;
            w.ltr = letter;
            w.pl4 = w.pl3 = w.pl2 = w.pl1 = w.nl1 = w.nl2 = w.nl3 = w.nl4 = odd;
            const frlts::SkeletonNode& at =
                skeleton.tree(t)[static_cast<size_t>(skeleton.reach(t, frtreetest::statLine(w)))];
            const int got = w.getLts();
            if (at.kind == frlts::SkeletonNode::kLeaf)
                EXPECT_EQ(got, at.code) << FrDictLtsStats::treeName(t) << " " << odd;
            else
                EXPECT_TRUE(std::binary_search(at.codes.begin(), at.codes.end(), got))
                    << FrDictLtsStats::treeName(t) << " " << odd << " gives " << got;
        }
    }
}

} // namespace
