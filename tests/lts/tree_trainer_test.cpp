// Growing letter trees under fixed upper levels.
#include <gtest/gtest.h>

#include "tools/lts/tree_trainer.h"

namespace {

using namespace ltstool;

// Gives one letter the tree under test and the others a single leaf of class 0, because parse
// wants a tree for each letter.
Skeleton skeletonWith(char letter, const std::string& tree) {
    std::string text = std::string("letter ") + letter + "\n" + tree;
    for (char l = 'a'; l <= 'z'; ++l)
        if (l != letter)
            text += std::string("letter ") + l + "\n = 0\n";
    Skeleton s;
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a bad text is reported
    // here and the test runs on.
    EXPECT_TRUE(s.parse(text, error)) << error;
    return s;
}

Skeleton skeletonWithB(const std::string& b) {
    return skeletonWith('b', b);
}

// The string is read pl3 first, with the letter at index 3, and must have at least seven
// characters; anything after them is ignored.
LetterSample sample(const char* seven, int cls) {
    Window w{};
    for (size_t i = 0; i < 7; ++i)
        w[i] = seven[i];
    return {w, cls};
}

int eval(const Tree& t, const char* seven) {
    // Only the window is used, so the class given here has no effect.
    return evaluateTree(t, sample(seven, 0).window);
}

TEST(TreeTrainer, LearnsAContextAndKeepsTheFixedLevels) {
    const Skeleton s = skeletonWithB("? nl1 b\n = 0\n * 0 47\n");
    std::vector<LetterSample> samples = {
        sample("00#bab#", 47), sample("0#abx#0", 0),  sample("#xabx#0", 0),
        sample("00#bo#0", 47), sample("#ambx#0", 0),  sample("0#obe#0", 47),
        sample("ab#bi#0", 47), sample("00#bxb#", 50), // a class its place does not allow
    };
    TrainStats st;
    // The skeleton sends 'b' before 'b' to a fixed silent leaf and leaves the rest open to 0 or
    // 47. The last sample has 'x' next, so it lands in the open branch, where 50 is not in the
    // set, and is dropped.
    const Tree t = trainLetterTree(s, 1, samples, {}, st);
    EXPECT_EQ(st.dropped, 1u);
    EXPECT_EQ(st.used, 7u);
    // No sample has 'b' as its next letter, so this answer can come only from the skeleton.
    EXPECT_EQ(eval(t, "00#bbx#"), 0); // fixed leaf
    EXPECT_EQ(eval(t, "0#abx#0"), 0); // learnt: 'b' before 'x' is silent
    EXPECT_EQ(eval(t, "0#obo#0"), 47);
    EXPECT_TRUE(t[0].fixed);
    EXPECT_EQ(t[0].slot, kNl1);
    // A negative slot marks a leaf. The dropped sample's 50 must not turn up in one.
    for (const TreeNode& n : t) {
        if (n.slot < 0) {
            EXPECT_TRUE(n.cls == 0 || n.cls == 47);
        }
    }
}

TEST(TreeTrainer, FixedQuestionsSurviveEvenWhenBothSidesAgree) {
    const Skeleton s = skeletonWithB("? nl1 b\n = 0\n * 0 47\n");
    const std::vector<LetterSample> samples = {sample("0#abx#0", 0), sample("0#aby#0", 0)};
    TrainStats st;
    const Tree t = trainLetterTree(s, 1, samples, {}, st);
    // Both samples are silent, so the open branch becomes one leaf and the whole tree answers 0.
    // The fixed question and its two leaves stay all the same, since validation compares a tree
    // with the skeleton.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].slot, kNl1);
    EXPECT_EQ(eval(t, "0#aby#0"), 0);
}

TEST(TreeTrainer, EqualGainGoesToTheFirstQuestionInSlotOrder) {
    const Skeleton s = skeletonWithB("* 0 47\n");
    // pl3 = 'x' and nl3 = 'y' split the samples the same way; pl3 is asked first.
    const std::vector<LetterSample> samples = {sample("xaabcdy", 47), sample("xaabcdy", 47),
                                               sample("qaabcdq", 0), sample("raabcdr", 0)};
    TrainStats st;
    const Tree t = trainLetterTree(s, 1, samples, {}, st);
    // The five middle characters are the same in all four samples, so only the outer two can split
    // them. One question about 'x' or 'y' parts the classes fully, while 'q' or 'r' would single
    // out just one sample.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].slot, kPl3);
    EXPECT_EQ(t[0].ch, 'x');
}

TEST(TreeTrainer, EmptyOpenBranchTakesTheLettersMostFrequentClassOfItsSet) {
    const Skeleton s = skeletonWithB("? nl1 q\n * 0 47 50\n * 0 47\n");
    const std::vector<LetterSample> samples = {sample("0#abx#0", 47), sample("0#aby#0", 47),
                                               sample("0#abz#0", 0), sample("00#bz#0", 50)};
    TrainStats st;
    const Tree t = trainLetterTree(s, 1, samples, {}, st);
    // No sample has 'q' next. Among the letter's samples 47 occurs twice and 0 once, so the empty
    // branch answers 47.
    EXPECT_EQ(st.emptyBranches, 1u);
    EXPECT_EQ(eval(t, "0#abq#0"), 47);
    EXPECT_EQ(st.dropped, 1u); // 50 is not allowed where nl1 is not 'q'
    // Fills the open branches with single leaves and learns no questions. "0#abx#0" was a sample
    // of class 47, but here it gets that answer from the counts alone.
    const Tree untrained = untrainedLetterTree(s, 1, samples);
    EXPECT_EQ(eval(untrained, "0#abq#0"), 47);
    EXPECT_EQ(eval(untrained, "0#abx#0"), 47);
}

TEST(TreeTrainer, QuestionsNameOnlyTheCharactersTheirSlotAllows) {
    const Skeleton s = skeletonWithB("* 0 47\n");
    // Only pl1 = '#' would separate these; pl1 may not be asked about '#', pl2 = '0' may.
    const std::vector<LetterSample> samples = {sample("00#bx#0", 47), sample("00#by#0", 47),
                                               sample("0#abx#0", 0), sample("#aabx#0", 0)};
    TrainStats st;
    const Tree t = trainLetterTree(s, 1, samples, {}, st);
    for (const TreeNode& n : t) {
        if (n.slot >= 0) {
            EXPECT_TRUE(questionAllowed(n.slot, n.ch)) << n.slot << " " << char(n.ch);
        }
    }
    // 'q' was never seen as a next letter, so the answer has to come from the characters before
    // the 'b'.
    EXPECT_EQ(eval(t, "00#bq#0"), 47);
    EXPECT_EQ(eval(t, "0#abq#0"), 0);
}

TEST(TreeTrainer, ValidationRefusesTreesThatLeaveTheFixedLevelsOrTheirSets) {
    const Skeleton s = skeletonWithB("? nl1 b\n = 0\n * 0 47\n");
    const std::vector<LetterSample> samples = {sample("0#abx#0", 0), sample("0#aby#0", 47),
                                               sample("0#abz#0", 47)};
    TrainStats st;
    // 'x' is silent and 'y' and 'z' sound, so one question about nl1 settles the open branch. That
    // gives five nodes: the fixed question and leaf, then the learnt question with its two leaves.
    const Tree good = trainLetterTree(s, 1, samples, {}, st);
    std::string error;
    ASSERT_TRUE(validateTree(s, 1, good, error)) << error;
    ASSERT_GT(good.size(), 3u);
    const int open = good[0].no; // the trained branch
    // The changes below index the yes and no children of this node, which a leaf does not have.
    ASSERT_GE(good[static_cast<size_t>(open)].slot, 0);
    struct Tamper {
        const char* what;
        void (*apply)(Tree&, int open);
        const char* error;
    };
    const Tamper tampers[] = {
        {"fixed leaf", [](Tree& t, int) { t[static_cast<size_t>(t[0].yes)].cls = 47; },
         "fixed leaf changed"},
        {"fixed question", [](Tree& t, int) { t[0].ch = 'c'; }, "fixed question changed"},
        {"class outside the set",
         [](Tree& t, int o) { t[static_cast<size_t>(t[static_cast<size_t>(o)].yes)].cls = 50; },
         "outside its branch's set"},
        {"class 32",
         [](Tree& t, int o) { t[static_cast<size_t>(t[static_cast<size_t>(o)].no)].cls = 32; },
         "outside its branch's set"},
        {"pl1 = '#'",
         [](Tree& t, int o) {
             // '#' may be asked of nl1 but not of pl1, so it is the pair that is refused, not the
             // character.
             t[static_cast<size_t>(o)].slot = kPl1;
             t[static_cast<size_t>(o)].ch = '#';
         },
         "question not allowed"},
        {"ltr asked", [](Tree& t, int o) { t[static_cast<size_t>(o)].slot = kLtr; },
         "question not allowed"},
    };
    for (const Tamper& t : tampers) {
        // Each change starts from a fresh copy, so an error can come only from that one change.
        Tree bad = good;
        t.apply(bad, open);
        EXPECT_FALSE(validateTree(s, 1, bad, error)) << t.what;
        EXPECT_NE(error.find(t.error), std::string::npos) << t.what << ": " << error;
    }
}

// One window per next letter, 'b' and silent in turn: a tree for them is a chain that singles out
// the twelve sounding ones one question at a time.
std::vector<LetterSample> chainSamples() {
    std::vector<LetterSample> samples;
    // Starts at 'c' because 'b' as the next letter belongs to the fixed leaf. Of the 24 letters,
    // 'c', 'e', 'g' and so on get 47 and those between them 0.
    for (char c = 'c'; c <= 'z'; ++c) {
        const char seven[8] = {'0', '#', 'a', 'b', c, '#', '0', 0};
        samples.push_back(sample(seven, (c - 'c') % 2 ? 0 : 47));
    }
    return samples;
}

TEST(TreeTrainer, GrowthStopsAtTheDepthLimitCountingTheFixedLevels) {
    const Skeleton s = skeletonWithB("? nl1 b\n = 0\n * 0 47\n");
    struct Case {
        int maxDepth;
        int wantDepth; // the chain needs 12 questions below the fixed one
    };
    // With a limit of 4, three learnt questions fit below the fixed one. With a limit of 1 none
    // do, and the open branch closes as a single leaf.
    for (const Case& c : {Case{kMaxTreeDepth, 13}, Case{4, 4}, Case{1, 1}}) {
        TrainOptions options;
        options.maxDepth = c.maxDepth;
        TrainStats st;
        const Tree t = trainLetterTree(s, 1, chainSamples(), options, st);
        EXPECT_EQ(treeShape(t).depth, c.wantDepth) << c.maxDepth;
        std::string error;
        EXPECT_TRUE(validateTree(s, 1, t, error)) << c.maxDepth << ": " << error;
        EXPECT_EQ(eval(t, "00#bbx#"), 0) << c.maxDepth; // the fixed leaf stays
    }
}

TEST(TreeTrainer, ValidationRefusesPathsLongerThanTheLetterAllows) {
    // The deepest path each letter's rules give: 'b' 27 questions, 'i' 61, the most of any.
    for (const auto& [letter, limit] : {std::pair('b', 27), std::pair('i', 61)}) {
        const int l = letter - 'a';
        const Skeleton s = skeletonWith(letter, "* 0 47\n");
        // Tries each limit from both sides: a path of exactly that many questions passes, and one
        // more is refused.
        for (const int questions : {limit, limit + 1}) {
            Tree t;
            for (int i = 0; i < questions; ++i) {
                const int self = static_cast<int>(t.size());
                // Builds a chain along the no sides. The question at self has its yes leaf at self
                // + 1 and the next question, or the closing leaf, at self + 2, so the depth equals
                // the number of questions. Letters start again after 26: with 27 questions the
                // last asks about 'a' a second time, and the tree must still pass.
                t.push_back({kNl1, 'a' + i % 26, self + 1, self + 2, 0, false});
                t.push_back({-1, 0, -1, -1, 47, false});
            }
            t.push_back({-1, 0, -1, -1, 0, false});
            std::string error;
            EXPECT_EQ(validateTree(s, l, t, error), questions <= limit) << letter << questions;
            if (questions > limit) {
                EXPECT_NE(error.find("more than"), std::string::npos) << error;
            }
        }
    }
}

} // namespace
