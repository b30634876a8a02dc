// Aligning dictionary pronunciations letter by letter to the phoneme classes, within what the
// fixed upper levels of each letter's tree allow.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/lts/aligner.h"

namespace {

using ltstool::DictEntry;

// Fixture that loads the skeleton from the source tree before each test. A fatal assertion in
// SetUp keeps the test body from running, so no aligner is built on a skeleton that failed to
// load.
class AlignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(skeleton.load(std::string(ZV_SOURCE_DIR) + "/tools/lts/skeleton.txt", error))
            << error;
    }
    // Feeds one line through the dictionary reader instead of building the entry by hand. A line
    // that yields no entry comes back as a default DictEntry without failing here.
    static DictEntry entry(const char* line) {
        std::istringstream in(line);
        std::vector<DictEntry> out;
        ltstool::DictStats st;
        ltstool::readPronouncingDict(in, out, st);
        return out.empty() ? DictEntry{} : out.front();
    }
    ltstool::Skeleton skeleton;
};

TEST_F(AlignerTest, AlignsWordsToTheirClasses) {
    struct Case {
        const char* line;
        std::vector<int> classes;
    };
    // Expected classes stand one per character, with 0 for a silent one. In TABLE the 'l' takes
    // 42, which carries both the schwa and the l, so the final 'e' is left with 0. The apostrophe
    // in DON'T also takes a place.
    const Case cases[] = {
        {"HEART  HH AA1 R T", {62, 0, 13, 68, 48}},
        {"BURY  B EH1 R IY0", {47, 9, 68, 2}},
        {"TABLE  T EY1 B AH0 L", {48, 7, 47, 42, 0}},
        {"GREEN  G R IY1 N", {51, 68, 0, 1, 64}},
        {"EBBS  EH1 B Z", {9, 47, 0, 57}},
        {"SUMMER  S AH1 M ER0", {56, 19, 0, 63, 0, 23}},
        {"DON'T  D OW1 N T", {49, 24, 64, 0, 48}},
        {"TOO  T UW1", {48, 0, 28}},
        {"SING  S IH1 NG", {56, 3, 66, 0}},
        // 'y' has no class for a stressed 'i': the unstressed one stands in.
        {"KY  K IY1", {50, 2}},
        {"KY  K IY0", {50, 2}},
    };
    ltstool::Aligner aligner(skeleton);
    std::vector<DictEntry> words;
    for (const Case& c : cases)
        words.push_back(entry(c.line));
    // All the cases go into the estimate before any is aligned, so adding a case changes the input
    // behind the others too.
    aligner.estimate(words, 3);
    for (const Case& c : cases) {
        std::vector<int> got;
        ASSERT_TRUE(aligner.align(entry(c.line), got)) << c.line;
        EXPECT_EQ(got, c.classes) << c.line;
    }
}

TEST_F(AlignerTest, RefusesPronunciationsTheLettersCannotSpell) {
    ltstool::Aligner aligner(skeleton);
    std::vector<int> got;
    // Each line asks for something the letters cannot give: 'q' is only ever k, so Y UW1 has no
    // letter left, and a final 'f' after 'f' is fixed as sounded, so OFF cannot drop it.
    for (const char* line :
         {"ABC  EY1 B IY1 S IY1", "Q  K Y UW1", "HEART  HH AA1 R T S", "OFF  AO1", "B  B IY1"})
        EXPECT_FALSE(aligner.align(entry(line), got)) << line;
}

} // namespace
