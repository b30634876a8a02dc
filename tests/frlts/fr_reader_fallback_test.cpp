// The French reader speaks words its dictionary lacks through the committed letter trees: words
// outside the hand-made dictionary come out as a French speaker says them.
#include <gtest/gtest.h>

#include "../french/fr_test_support.h"

namespace zelvar {
namespace {

TEST(FrReaderFallback, WordsTheDictionaryLacksAreSpokenByTheTrees) {
    FrDict d;
    ASSERT_TRUE(d.open(ZV_DICTFR_FIXTURE_FILE));
    const struct {
        const char* word; // Latin-1
        const char* syllables;
    } rows[] = {
        {"g\xE2teau", "g A|t o"}, {"chanter", "S A~|t e"},   {"voyage", "v w a|j a Z"},
        {"maison", "m E|z O~"},   {"bonjour", "b O~|Z u R"}, {"technique", "t E k|n i k"},
        {"parlez", "p a R|l e"},  {"peur", "p 9 R"},         {"chanson", "S A~|s O~"},
    };
    for (const auto& r : rows) {
        PhonemeSyllables s;
        std::string type;
        EXPECT_TRUE(d.getEntry(r.word, s, type, "", ""));
        EXPECT_EQ(frtest::show(s), r.syllables) << r.word;
    }
}

} // namespace
} // namespace zelvar
