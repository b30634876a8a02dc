// Where a class may occur: the rule notation, windows that break a rule, and what a path of
// questions implies.
#include <gtest/gtest.h>

#include "tools/lts/class_rules.h"
#include "tools/lts/tree_trainer.h"

namespace {

using namespace ltstool;

Window window(const char* seven) {
    Window w{};
    for (size_t i = 0; i < 7; ++i)
        w[i] = seven[i];
    return w;
}

ClassRules parsed(const char* text) {
    ClassRules r;
    std::string error;
    EXPECT_TRUE(r.parse(text, error)) << error;
    return r;
}

TEST(ClassRules, WindowsThatMayTakeAClass) {
    const ClassRules r = parsed("# comment\n"
                                "n 66 : nl1=cgkqx\n"
                                "d 59 : pl1=e,pl2!=k | pl1!=e,nl1!=t\n"
                                "s 61 : nl1!=#sh,nl2!=h\n");
    struct Case {
        char letter;
        int cls;
        const char* seven;
        bool allowed;
    } cases[] = {
        {'n', 66, "#sing#0", true},  {'n', 66, "0#ink#0", true},  {'n', 66, "0#and#0", false},
        {'n', 64, "0#and#0", true},  {'d', 59, "0#edge#", true},  {'d', 59, "0kedy#0", false},
        {'d', 59, "0#adj#0", true},  {'d', 59, "0#adt#0", false}, {'s', 61, "0#isa#0", true},
        {'s', 61, "00#s#00", false}, {'s', 61, "0#ash#0", false}, {'s', 61, "#vis0h#", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.allows(c.letter - 'a', c.cls, window(c.seven)), c.allowed)
            << c.letter << " " << c.cls << " " << c.seven;
}

TEST(ClassRules, WhatAPathOfQuestionsImplies) {
    const ClassRules r = parsed("n 66 : nl1=gk\ns 60 : nl1!=#s\n");
    const int n = 'n' - 'a', s = 's' - 'a';
    PathFacts none;
    EXPECT_FALSE(r.implied(n, 66, none));
    EXPECT_TRUE(r.implied(n, 64, none)); // no rule: anywhere

    PathFacts beforeG;
    beforeG.answer(kNl1, 'g', true);
    EXPECT_TRUE(r.implied(n, 66, beforeG));
    PathFacts notBeforeG;
    notBeforeG.answer(kNl1, 'g', false);
    EXPECT_FALSE(r.implied(n, 66, notBeforeG));

    // A negated test holds once every named character is ruled out, or another one is known.
    PathFacts partly;
    partly.answer(kNl1, '#', false);
    EXPECT_FALSE(r.implied(s, 60, partly));
    partly.answer(kNl1, 's', false);
    EXPECT_TRUE(r.implied(s, 60, partly));
    PathFacts known;
    known.answer(kNl1, 'e', true);
    EXPECT_TRUE(r.implied(s, 60, known));
}

TEST(ClassRules, MalformedLinesAreRefusedWithTheirNumber) {
    const char* bad[] = {"n 66 nl1=g\n",   "N 66 : nl1=g\n", "n : nl1=g\n",
                         "n 66 : xx1=g\n", "\nn 66 : nl1\n", "n 66 : nl1=\n"};
    for (const char* text : bad) {
        ClassRules r;
        std::string error;
        EXPECT_FALSE(r.parse(text, error)) << text;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text << ": " << error;
        EXPECT_TRUE(r.rules().empty());
    }
}

Skeleton openN() {
    std::string text = "letter n\n* 0 64 66\n";
    for (char l = 'a'; l <= 'z'; ++l)
        if (l != 'n')
            text += std::string("letter ") + l + "\n = 0\n";
    Skeleton s;
    std::string error;
    EXPECT_TRUE(s.parse(text, error)) << error;
    return s;
}

TEST(ClassRules, TrainingKeepsARuledClassWhereThePathImpliesItsRule) {
    const ClassRules r = parsed("n 66 : nl1=cgkqx\n");
    // 'ng' as class 66 and 'nd', 'nt' as 64, with two misaligned 66s before 'd' and 't'.
    std::vector<LetterSample> samples;
    for (const char* w : {"0#sng#0", "0#ang#0", "0#ong#0"})
        for (int i = 0; i < 2; ++i)
            samples.push_back({window(w), 66});
    for (const char* w : {"0#and#0", "0#ant#0", "0#snt#0"})
        for (int i = 0; i < 2; ++i)
            samples.push_back({window(w), 64});
    samples.push_back({window("0#end#0"), 66});
    samples.push_back({window("0#ent#0"), 66});
    TrainOptions options;
    options.rules = &r;
    TrainStats st;
    const Tree t = trainLetterTree(openN(), 'n' - 'a', samples, options, st);
    EXPECT_EQ(st.dropped, 2u); // both 66s outside the rule
    EXPECT_EQ(evaluateTree(t, window("0#ang#0")), 66);
    EXPECT_EQ(evaluateTree(t, window("0#and#0")), 64);
    EXPECT_EQ(evaluateTree(t, window("0#end#0")), 64);
    EXPECT_EQ(evaluateTree(t, window("0#ent#0")), 64);
    std::string error;
    EXPECT_TRUE(validateTree(openN(), 'n' - 'a', t, error, &r)) << error;

    // A tree that answers 66 where nothing on its path says 'g' follows is refused.
    const Tree bad = {{-1, 0, -1, -1, 66, false, 66}};
    EXPECT_FALSE(validateTree(openN(), 'n' - 'a', bad, error, &r));
    EXPECT_NE(error.find("rules"), std::string::npos) << error;
}

TEST(TreePruning, AQuestionStaysOnlyWhereItSavesMoreThanTheLeafItAdds) {
    // Ten 'sng' windows give 66 against twenty-one 'and' and 'ant' windows of 64: that question
    // saves ten errors and stays. One 'ant' window of 66 (after 'c') would need a leaf of its own
    // to save a single error: pruned.
    const Skeleton s = openN();
    std::vector<LetterSample> samples;
    for (int i = 0; i < 10; ++i) {
        samples.push_back({window("0#and#0"), 64});
        samples.push_back({window("0#sng#0"), 66});
        samples.push_back({window("0#ant#0"), 64});
    }
    samples.push_back({window("0#ant#0"), 64});
    samples.push_back({window("0cant#0"), 66});
    TrainStats st;
    Tree t = trainLetterTree(s, 'n' - 'a', samples, {}, st);
    ASSERT_EQ(evaluateTree(t, window("0cant#0")), 66); // grown: the lone window has its leaf
    const size_t grown = treeShape(t).leaves;
    const size_t removed = pruneTree(t, 'n' - 'a', samples);
    EXPECT_GT(removed, 0u);
    EXPECT_LT(treeShape(t).leaves, grown);
    EXPECT_EQ(evaluateTree(t, window("0cant#0")), 64);
    EXPECT_EQ(evaluateTree(t, window("0#sng#0")), 66);
    EXPECT_EQ(evaluateTree(t, window("0#and#0")), 64);
    std::string error;
    EXPECT_TRUE(validateTree(s, 'n' - 'a', t, error)) << error;
}

} // namespace
