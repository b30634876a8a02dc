// The letter trees' fixed upper levels, through the examples of each letter's rules: windows
// written pl3 to nl3, and words run through the reader's framing.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "lts/cmu_lts.h"
#include "tests/lts/lts_test_words.h"

namespace {

using ltstest::classesOf;
using ltstest::windowOf;

// The fourth character is the letter asked about: "#heart#" asks about the 'a', with "#he" before
// it and "rt#" after it. '#' marks the edge of the word and '0' the places beyond it.
struct WindowCase {
    const char* window; // pl3 pl2 pl1 ltr nl1 nl2 nl3
    int cls;
};

// clang-format off
const WindowCase kWindows[] = {
    // a
    {"#heart#", 13}, {"0#earth", 0}, {"#learn#", 0}, {"0#ware#", 9},
    // b
    {"lamb#00", 0}, {"lambs#0", 0}, {"0#ebbed", 0}, {"0#ebbs#", 47}, {"#hobby#", 0}, {"#rabbi#", 0},
    // c, d
    {"watch#0", 58}, {"#back#0", 0}, {"0#add#0", 0}, {"xyzddqq", 0}, {"00#dd#0", 0},
    // f
    {"0#off#0", 0}, {"#off#00", 52}, {"00#f#00", 52},
    // k
    {"00#knee", 0}, {"00#k#00", 50}, {"#sikkim", 50}, {"sikkim#", 0},
    // n, g
    {"#sing#0", 66}, {"sing#00", 0}, {"change#", 64}, {"#night#", 0}, {"0#egg#0", 0},
    // h
    {"00#hono", 0}, {"00#hone", 62}, {"0#chair", 0},
    // j
    {"00#juan", 0}, {"00#jean", 59}, {"00#joze", 69}, {"#adjust", 59},
    // l
    {"table#0", 42}, {"#folly#", 0},
    // m
    {"00#mcel", 44}, {"rism#00", 43}, {"#summer", 0}, {"abcmcde", 63}, {"0#amcxy", 63},
    // e
    {"#beer#0", 3}, {"green#0", 1},
    // q
    {"00#q#00", 50}, {"00#quic", 50},
    // p
    {"0#uphil", 46}, {"0#spher", 52}, {"shoppin", 0},
    // r
    {"sperry#", 0}, {"#carry#", 0},
    // s
    {"cats#00", 56}, {"less#00", 56},
    // i: 'g' two letters on, or the end of the word after 'm' 'e'
    {"0#siege", 1}, {"0#virgi", 0}, {"#bliege", 1}, {"#mei#00", 5},
    // p before h with h two letters back: 'p' when 'r' is three letters on, 'f' otherwise
    {"ahophar", 46}, {"ahophe#", 52},
    // v
    {"00#v#00", 53}, {"#novs#0", 52}, {"#savvy#", 0}, {"savvy#0", 53}, {"#tav#00", 52},
    // w before r after a letter other than o, e, a
    {"#unwrap", 0},
    // x
    {"00#x#00", 57}, {"00#xylo", 57}, {"0#examp", 72},
    // o, t, u
    {"0#world", 0}, {"#too#00", 28}, {"0#bury#", 9}, {"n#bury#", 10},
    // y
    {"00#yvxx", 4},
};
// clang-format on

TEST(CmuLtsRules, ExampleWindowsGiveTheirClasses) {
    // These windows are set directly, so a case may hold a combination that no framed word would
    // produce, such as "n#bury#" with a letter before the '#'.
    for (const WindowCase& c : kWindows)
        EXPECT_EQ(windowOf(c.window).getLtsPhonemes(), c.cls) << c.window;
}

// The index counts from zero. In "bookkeeper" 3 and 4 are the two 'k's, and both are expected to
// sound as 50.
struct WordCase {
    const char* word;
    int index; // of the character asked about
    int cls;
};

// clang-format off
const WordCase kWords[] = {
    {"bookkeeper", 3, 50}, {"bookkeeper", 4, 50},
    {"xylophone", 0, 57},  {"luxury", 2, 74},     {"lux", 2, 71},     {"tux", 2, 71},
    {"example", 1, 72},    {"exempt", 1, 72},
    {"work", 1, 0},        {"word", 1, 0},        {"world", 1, 0},
    {"too", 2, 28},
    {"month", 3, 54},      {"both", 2, 54},       {"earth", 3, 54},
    {"savvy", 2, 0},       {"savvy", 3, 53},      {"avvie", 1, 53},   {"avvie", 2, 0},
    {"write", 0, 0},       {"wrong", 0, 0},       {"wrap", 0, 0},
    {"boy", 2, 0},         {"say", 2, 0},         {"way", 2, 0},
    {"yoke", 0, 69},
    {"blitz", 4, 56},      {"waltz", 4, 56},      {"pizza", 2, 0},    {"czar", 1, 0},
    {"add", 1, 0},         {"off", 2, 52},        {"sikkim", 3, 0},
};
// clang-format on

TEST(CmuLtsRules, ExampleWordsGiveTheirClassesThroughTheReader) {
    for (const WordCase& c : kWords) {
        const auto classes = classesOf(c.word);
        // Guards the subscript below. Being fatal, it ends the whole test at the first bad index,
        // while a wrong class is reported and the loop goes on.
        ASSERT_LT(static_cast<size_t>(c.index), classes.size()) << c.word;
        EXPECT_EQ(classes[static_cast<size_t>(c.index)], c.cls) << c.word << " @" << c.index;
    }
}

// Statements of the form "every window with ... gives ...", over every window of many words.
struct Rule {
    // Names the rule in failure messages, both for a window that breaks it and for a rule that was
    // met too rarely.
    const char* what;
    // Selects the windows the rule speaks about. Plain function pointers suffice because the
    // lambdas capture nothing, and a new rule has to keep to that.
    bool (*applies)(const acme::cmuLts&);
    // Judges the class given for a selected window. The rules below look at the class alone and
    // leave the window argument unnamed, so any condition on letters belongs in applies.
    bool (*holds)(const acme::cmuLts&, int cls);
};

// Position in the word is read from the '0' marks. The first letter sees "00#" before it and the
// second has '0' only in pl3, so pl3 != '0' means the third letter or later and pl2 != '0' the
// second or later. Rules may overlap: a final 's' after 't' is checked by both the general final
// 's' rule and the narrower one, and has to satisfy both.
const Rule kRules[] = {
    {"no class 32", [](const acme::cmuLts&) { return true; },
     [](const acme::cmuLts&, int c) { return c != 32 && c >= 0 && c <= 75; }},
    {"d before d is silent", [](const acme::cmuLts& w) { return w.ltr == 'd' && w.nl1 == 'd'; },
     [](const acme::cmuLts&, int c) { return c == 0; }},
    {"p is f only before h", [](const acme::cmuLts& w) { return w.ltr == 'p' && w.nl1 != 'h'; },
     [](const acme::cmuLts&, int c) { return c != 52; }},
    {"rr past the second letter is no r",
     [](const acme::cmuLts& w) { return w.ltr == 'r' && w.nl1 == 'r' && w.pl3 != '0'; },
     [](const acme::cmuLts&, int c) { return c != 68; }},
    {"final s is neither S nor Z",
     [](const acme::cmuLts& w) { return w.ltr == 's' && w.nl1 == '#'; },
     [](const acme::cmuLts&, int c) { return c != 60 && c != 61; }},
    {"mc inside a word is m",
     [](const acme::cmuLts& w) { return w.ltr == 'm' && w.nl1 == 'c' && w.pl2 != '0'; },
     [](const acme::cmuLts&, int c) { return c == 63; }},
    {"initial x is z", [](const acme::cmuLts& w) { return w.ltr == 'x' && w.pl1 == '#'; },
     [](const acme::cmuLts&, int c) { return c == 57; }},
    {"q is k", [](const acme::cmuLts& w) { return w.ltr == 'q'; },
     [](const acme::cmuLts&, int c) { return c == 50; }},
    {"p not before h is p or silent",
     [](const acme::cmuLts& w) { return w.ltr == 'p' && w.nl1 != 'h'; },
     [](const acme::cmuLts&, int c) { return c == 46 || c == 0; }},
    {"c before h after t is tS",
     [](const acme::cmuLts& w) { return w.ltr == 'c' && w.nl1 == 'h' && w.pl1 == 't'; },
     [](const acme::cmuLts&, int c) { return c == 58; }},
    {"b after m at the end or before s is silent",
     [](const acme::cmuLts& w) {
         // The end of the word and a following 's' are one rule, as in "lamb" and "lambs". The
         // parentheses keep the 'm' condition on both alternatives.
         return w.ltr == 'b' && w.pl1 == 'm' && (w.nl1 == '#' || w.nl1 == 's');
     },
     [](const acme::cmuLts&, int c) { return c == 0; }},
    {"final s after t is s",
     [](const acme::cmuLts& w) { return w.ltr == 's' && w.nl1 == '#' && w.pl1 == 't'; },
     [](const acme::cmuLts&, int c) { return c == 56; }},
    {"t before a final h is T",
     [](const acme::cmuLts& w) { return w.ltr == 't' && w.nl1 == 'h' && w.nl2 == '#'; },
     [](const acme::cmuLts&, int c) { return c == 54; }},
    {"x between u and u is gZ",
     [](const acme::cmuLts& w) { return w.ltr == 'x' && w.pl1 == 'u' && w.nl1 == 'u'; },
     [](const acme::cmuLts&, int c) { return c == 74; }},
    {"x after e with m two on is gz",
     [](const acme::cmuLts& w) { return w.ltr == 'x' && w.pl1 == 'e' && w.nl2 == 'm'; },
     [](const acme::cmuLts&, int c) { return c == 72; }},
    {"final v with t two back is f",
     [](const acme::cmuLts& w) { return w.ltr == 'v' && w.nl1 == '#' && w.pl2 == 't'; },
     [](const acme::cmuLts&, int c) { return c == 52; }},
    {"v before s with n two back is f",
     [](const acme::cmuLts& w) { return w.ltr == 'v' && w.nl1 == 's' && w.pl2 == 'n'; },
     [](const acme::cmuLts&, int c) { return c == 52; }},
    {"w before r, not after o, e or a, is silent",
     [](const acme::cmuLts& w) {
         // At the start of a word pl1 is '#', which is none of the three vowels, so "write" and
         // "wrap" fall under this rule as well as "unwrap".
         return w.ltr == 'w' && w.nl1 == 'r' && w.pl1 != 'o' && w.pl1 != 'e' && w.pl1 != 'a';
     },
     [](const acme::cmuLts&, int c) { return c == 0; }},
    {"final y after o is silent",
     [](const acme::cmuLts& w) { return w.ltr == 'y' && w.nl1 == '#' && w.pl1 == 'o'; },
     [](const acme::cmuLts&, int c) { return c == 0; }},
    {"initial y before v is I",
     [](const acme::cmuLts& w) { return w.ltr == 'y' && w.pl1 == '#' && w.nl1 == 'v'; },
     [](const acme::cmuLts&, int c) { return c == 4; }},
    {"initial y, e three on, not before v, is j",
     [](const acme::cmuLts& w) {
         // nl3 is the third letter after the 'y', as in "yoke", so only words of four letters or
         // more can meet this rule. Excluding 'v' keeps it apart from the rule above, which
         // expects a different class.
         return w.ltr == 'y' && w.pl1 == '#' && w.nl1 != 'v' && w.nl3 == 'e';
     },
     [](const acme::cmuLts&, int c) { return c == 69; }},
    {"final z after t is s",
     [](const acme::cmuLts& w) { return w.ltr == 'z' && w.nl1 == '#' && w.pl1 == 't'; },
     [](const acme::cmuLts&, int c) { return c == 56; }},
    {"z before z, not after t, is silent",
     [](const acme::cmuLts& w) { return w.ltr == 'z' && w.nl1 == 'z' && w.pl1 != 't'; },
     [](const acme::cmuLts&, int c) { return c == 0; }},
    {"z after c is silent", [](const acme::cmuLts& w) { return w.ltr == 'z' && w.pl1 == 'c'; },
     [](const acme::cmuLts&, int c) { return c == 0; }},
};

// Random words reach letter sequences a dictionary lacks, which suits rules that claim to hold for
// every window. Each window of each word is tried against the whole table.
TEST(CmuLtsRules, QuantifiedRulesHoldOverGeneratedWords) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // A fixed seed gives the same words on each run, so a failure can be repeated and the counts
    // checked at the end do not vary.
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. Its lowest bits
        // repeat after short periods, so the shift drops eight of them before the remainders are
        // taken.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Counts how often each rule was met, by its index in kRules. The size follows the table, so a
    // rule can be added without touching this line.
    size_t applied[std::size(kRules)] = {};
    for (int n = 0; n < 200000; ++n) {
        std::string word;
        // Lengths run from 1 to 9. One-letter words matter because their only letter is both first
        // and last.
        const size_t len = 1 + next() % 9;
        for (size_t i = 0; i < len; ++i)
            word.push_back(letters[next() % 26]);
        ltstest::forEachWindow(word, [&](const acme::cmuLts& w) {
            const int cls = w.getLtsPhonemes();
            for (size_t r = 0; r < std::size(kRules); ++r) {
                if (!kRules[r].applies(w))
                    continue;
                ++applied[r];
                // Not fatal, so one run shows each rule that breaks; a rule that is wrong
                // throughout will print a great many lines.
                EXPECT_TRUE(kRules[r].holds(w, cls)) << kRules[r].what << ": " << word;
            }
        });
    }
    // A rule that was never met would pass unnoticed, so each must have applied at least 21 times.
    // The margin is thin for rules naming three letters: 'e', 'x' and an 'm' two on fit in 21/9
    // places per word on average, and 200000 * 21/9 / 26^3 gives about 27 hits. Fewer words,
    // shorter words or another seed could bring that below the limit with the trees unchanged.
    for (size_t r = 0; r < std::size(kRules); ++r)
        EXPECT_GT(applied[r], 20u) << kRules[r].what;
}

} // namespace
