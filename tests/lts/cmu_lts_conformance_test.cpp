// The compiled trees against their fixed upper levels: every window of every real word, and of
// many made-up windows, must reach the same fixed leaf or answer within its open branch's set,
// and a trained branch answers a class only where the rules' remarks allow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lts/cmu_lts.h"
#include "tests/lts/lts_test_words.h"
#include "tests/lts/real_words.h"
#include "tools/lts/class_rules.h"
#include "tools/lts/skeleton.h"

namespace {

class CmuLtsConformance : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(skeleton.load(std::string(ZV_SOURCE_DIR) + "/tools/lts/skeleton.txt", error))
            << error;
        ASSERT_TRUE(rules.load(std::string(ZV_SOURCE_DIR) + "/tools/lts/class_rules.txt", error))
            << error;
    }

    // Compares one window; returns false (after reporting) on a mismatch.
    bool check(const acme::cmuLts& w, const std::string& what) {
        const int cls = w.getLtsPhonemes();
        const ltstool::Window win = {w.pl3, w.pl2, w.pl1, w.ltr, w.nl1, w.nl2, w.nl3};
        const int node = skeleton.reach(win);
        if (node < 0) {
            EXPECT_EQ(cls, 0) << what;
            return cls == 0;
        }
        const auto& n = skeleton.tree(w.ltr - 'a')[static_cast<size_t>(node)];
        const bool ok = n.kind == ltstool::SkeletonNode::kLeaf
                            ? cls == n.cls
                            : std::binary_search(n.classes.begin(), n.classes.end(), cls) &&
                                  rules.allows(w.ltr - 'a', cls, win);
        EXPECT_TRUE(ok) << what << ": class " << cls << " at node " << node;
        ++windows;
        ++reached[static_cast<size_t>(n.kind)];
        return ok;
    }

    ltstool::Skeleton skeleton;
    ltstool::ClassRules rules;
    size_t windows = 0;
    size_t reached[3] = {};
};

TEST_F(CmuLtsConformance, EveryWindowOfARealWordListAgreesWithTheFixedLevels) {
    const auto words = ltstest::realWords();
    ASSERT_GT(words.size(), 100000u) << "cannot read " << ltstest::kRealDictPath;
    size_t failures = 0;
    for (const auto& e : words) {
        ltstest::forEachWindow(e.word, [&](const acme::cmuLts& w) {
            if (!check(w, e.word) && ++failures > 20)
                FAIL() << "too many mismatches";
        });
        if (failures > 20)
            break;
    }
    EXPECT_GT(windows, 800000u);
    // Both kinds of place are exercised, fixed leaves and open branches.
    EXPECT_GT(reached[ltstool::SkeletonNode::kLeaf], 10000u);
    EXPECT_GT(reached[ltstool::SkeletonNode::kOpen], 500000u);
}

TEST_F(CmuLtsConformance, MadeUpWindowsAgreeToo) {
    // Every slot drawn from the characters questions name, plus values none names.
    const std::string pool = "abcdefghijklmnopqrstuvwxyz#0'";
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int n = 0; n < 300000; ++n) {
        acme::cmuLts w;
        int32_t* slots[] = {&w.pl3, &w.pl2, &w.pl1, &w.ltr, &w.nl1, &w.nl2, &w.nl3};
        for (int32_t* s : slots) {
            const uint32_t r = next() % 40;
            *s = r < pool.size() ? pool[r] : (r % 2 ? -static_cast<int32_t>(r) : 0xC0 + r);
        }
        w.ltr = 'a' + static_cast<int32_t>(next() % 26);
        ASSERT_TRUE(check(w, "made-up window " + ltstest::slotsOf(w)));
    }
}

} // namespace
