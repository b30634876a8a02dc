// How vimo speak breaks text into lines a voice holds.
#include <gtest/gtest.h>

#include "platform/engine/commands/speech_lines.h"

namespace zelvar::engine {
namespace {

// Each case gives a text, a budget, the exact lines expected and the number of notes. A break at a
// space or mark leaves no note; a break inside a word leaves one, so "abcdefghij" at budget 4
// gives three lines and two notes.
TEST(SpeechLines, LineEndsAndBreaksWithinTheBudget) {
    struct Case {
        const char* what;
        std::string text;
        // Counted in speechWeight units, not bytes. With digits at six, "In 1999 we" weighs 2 + 1
        // + 24 + 1 + 2 = 30 and fits 33, but " met." would make it 35.
        size_t budget;
        std::vector<std::string> lines;
        size_t notes;
    } cases[] = {
        {"LF, CR and CR LF end lines; empty lines and lines of spaces go",
         "One.\r\nTwo.\rThree.\n\n  \t\nFour.",
         100,
         {"One.", "Two.", "Three.", "Four."},
         0},
        {"a line within the budget stays whole", "Short, and sweet.", 17, {"Short, and sweet."}, 0},
        {"as many sentences as fit, broken after the last sentence end",
         "Aa bb. Cc dd! Ee ff? Gg hh.",
         14,
         {"Aa bb. Cc dd!", "Ee ff? Gg hh."},
         0},
        {"a closing quote stays with its sentence",
         "He said \"go.\" Then left.",
         14,
         {"He said \"go.\"", "Then left."},
         0},
        {"a sentence end is preferred to a later comma",
         "Aa. Bb cc, dd ee ff",
         12,
         {"Aa.", "Bb cc,", "dd ee ff"},
         0},
        {"no sentence end: after a clause mark", "aa bb, cc dd ee", 10, {"aa bb,", "cc dd ee"}, 0},
        {"no clause mark: at the last space", "aaa bbb ccc ddd", 9, {"aaa bbb", "ccc ddd"}, 0},
        {"a dot inside a word is no sentence end", "a.b.c.d e", 7, {"a.b.c.d", "e"}, 0},
        {"one long word is broken where the budget ends, with a note",
         "abcdefghij",
         4,
         {"abcd", "efgh", "ij"},
         2},
        {"digits weigh six characters each: 1999 is read as four words",
         "In 1999 we met.",
         33,
         {"In 1999 we", "met."},
         0},
        {"a UTF-8 character is never split",
         "\xC3\xA9\xC3\xA9\xC3\xA9",
         3,
         {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> notes;
        EXPECT_EQ(speechLines(c.text, c.budget, notes), c.lines);
        // Checked before the second call below, which is handed the same vector.
        EXPECT_EQ(notes.size(), c.notes);
        for (const std::string& l : speechLines(c.text, c.budget, notes))
            EXPECT_LE(speechWeight(l), std::max<size_t>(c.budget, 1));
    }
}

TEST(SpeechLines, NothingTypedIsLost) {
    // Every non-space character comes out once, in order, whatever the budget.
    const std::string text = "It was the best of times, it was the worst of times. In 1859, "
                             "the age of wisdom!  Was it? \"Yes.\" Supercalifragilistic, indeed";
    // Spaces are left out on both sides of the comparison because a line break may swallow them.
    std::string kept;
    for (char c : text) {
        if (c != ' ')
            kept += c;
    }
    // The smallest budgets are below the weight of a single digit, so even a character too heavy
    // for its line has to come out.
    for (size_t budget = 1; budget <= text.size() + 1; ++budget) {
        std::vector<std::string> notes;
        std::string joined;
        for (const std::string& l : speechLines(text, budget, notes)) {
            for (char c : l) {
                if (c != ' ')
                    joined += c;
            }
        }
        // Comparing the joined text catches characters that are lost, repeated or out of order,
        // and the message names the budget that failed.
        EXPECT_EQ(joined, kept) << budget;
    }
}

} // namespace
} // namespace zelvar::engine
