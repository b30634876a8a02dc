// The dictionary search, pronunciations, alternatives and type patterns.
#include <gtest/gtest.h>

#include "fr_test_support.h"
#include "phonetics/dict_reader.h"

namespace zelvar {
namespace {

using frtest::show;

// Latin-1 bytes, sorted by word: "l" before "l'" (the comma ends a word).
const std::string kSmall = "abc,Ncms,a.be.se\n"
                           "an,Ncms,a.ne~\n"
                           "dot,Ncms,do.\n"
                           "l,Da-ms,l\n"
                           "l',Da-cs,lA\n"
                           "tous,Pi-mp,tu*$2:tus\n"
                           "twice,Ncms,a*$9:b\n"
                           "typeonly,Afpms\n"
                           "\xE9t\xE9,Ncms,e.te\n";

TEST(FrDictLookup, FindsEveryKindOfLine) {
    frtest::TempFile file(kSmall);
    FrDict d;
    // Words that are not listed are read by these letter sounds, which makes their expected
    // syllables independent of the real trees.
    d.setLetterSounds(frtest::plainLetterSounds);
    ASSERT_TRUE(d.open(file.path()));
    struct Row {
        const char* word;
        const char* syllables;
        const char* type;
    } rows[] = {
        {"abc", "a|b e|s e", "Ncms"}, // first line of the file
        {"an", "a|n e~", "Ncms"},     // "~" makes the phoneme before it nasal
        {"dot", "d o|", "Ncms"},      // a trailing "." leaves an empty last syllable
        {"l", "l", "Da-ms"},          // a prefix of the next word
        {"l'", "l A", "Da-cs"},       // the elided form next to it
        {"tous", "t u", "Pi-mp"},     // no previous word: the default
        {"twice", "a", "Ncms"},       // a condition that never matches stops the reading
        {"typeonly", "t i|p e|o n|l i", "Afpms"}, // no pronunciation: letter-to-sound, listed type
        {"\xE9t\xE9", "e|t e", "Ncms"},           // Latin-1 letters above 127 compare as unsigned
        {"missing", "m i s|s i n g", "Ncms"},
        {"ab", "a b", "Ncms"}, // a prefix of a listed word is not found
        {"abcd", "a b k d", "Ncms"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables s;
        std::string type;
        // True is returned for a missing word as well, so it does not tell whether the word was
        // listed. The fallback answer has type "Ncms", the same as many listed nouns.
        EXPECT_TRUE(d.getEntry(r.word, s, type, "", ""));
        EXPECT_EQ(show(s), r.syllables) << r.word;
        EXPECT_EQ(type, r.type) << r.word;
    }
}

// The entry "tu*$2:tus" holds the default, then "*", a condition up to the ":" and the
// pronunciation to use if it holds. $2 is tested against the previous word's type, and a verb
// among several types is enough: "Ncms;Vmip3s" gives t u s.
TEST(FrDictLookup, AlternativeReplacesTheDefaultWhenItsConditionHolds) {
    frtest::TempFile file(kSmall);
    FrDict d;
    ASSERT_TRUE(d.open(file.path()));
    struct Row {
        const char* prev;
        const char* syllables;
    } rows[] = {{"Vmip3s", "t u s"}, {"Ncms;Vmip3s", "t u s"}, {"Da-ms", "t u"}, {"", "t u"}};
    for (const Row& r : rows) {
        // getEntry appends, so when the alternative wins it has to drop the default's syllables
        // without touching this one.
        PhonemeSyllables s{{phoneme_t(makePhonemeCode("x"))}}; // an earlier word's syllable
        std::string type;
        d.getEntry("tous", s, type, r.prev, "");
        EXPECT_EQ(show(s, 1), r.syllables) << r.prev;
        EXPECT_EQ(show(s).substr(0, 1), "x") << "only the word's own syllables are replaced";
    }
}

// p is the type first looked at; q matters where p cannot decide. "Rpn" in p passes the question
// on, so $0 holds for "Rpn" with "Pp1fpn" behind it. For $2 a determiner among the types rules out
// the verb beside it, and for $3 a "Pp3" beside the determiner makes the answer depend on q. An
// unknown number, a missing "$" or an empty condition is false, which leaves the default in place.
TEST(FrDictLookup, AlternativeConditions) {
    struct Row {
        const char* cond;
        const char* p;
        const char* q;
        bool match;
    } rows[] = {
        {"$0", "Pp1mpn", "", true},
        {"$0", "Pp1msn", "", false},
        {"$0", "Pp2msn", "", false},
        {"$0", "Rpn", "Pp1fpn", true},
        {"$0", "Vmip3s", "Pp1msn", false},
        {"$1", "Pp3fpn", "", true},
        {"$1", "Pp3msn", "", false},
        {"$1", "Ncfp", "", true},
        {"$1", "Afpmp", "", true},
        {"$1", "Pp", "Ncmp", true},
        {"$1", "Da-cp", "", false},
        {"$1", "Ncms", "", false},
        {"$1", "Rpn", "Pp1mpn", true},
        {"$2", "Vmip3s", "", true},
        {"$2", "Sp", "", true},
        {"$2", "Cc", "", true},
        {"$2", "Da-ms", "", false},
        {"$2", "Ncms", "", false},
        {"$2", "Da-ms;Vmip3s", "", false},
        {"$3", "Da-ms", "", true},
        {"$3", "Da-ms;Pp3", "", false},
        {"$3", "Da-ms;Pp3", "Sp", true},
        {"$3", "Ncms", "", false},
        {"$4", "Vmip3s", "", false},
        {"2", "Vmip3s", "", false},
        {"", "Vmip3s", "", false},
        {"$", "Vmip3s", "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrDict::getMatchesAltPronunciation(r.cond, r.p, r.q), r.match)
            << r.cond << " " << r.p << " / " << r.q;
}

TEST(FrDictLookup, TypePatterns) {
    struct Row {
        const char* type;
        // The pattern is compared from the start of each type in the ";" list and may be shorter
        // than the type, so "V" matches "Vmip3s". A "?" takes exactly one character but not the
        // separator, which is why "Nc;p" fails, and it cannot stand for a missing one, which is
        // why "Ncm" fails. An empty pattern matches nothing.
        const char* pattern;
        bool match;
    } rows[] = {
        {"Ncfp", "Nc?p", true},     {"Ncms;Vmip3s", "V", true},    {"Nc;p", "Nc?p", false},
        {"Ncms", "Nc?p", false},    {"Ncm", "Nc?p", false},        {"Pp1msn", "Pp1?pn", false},
        {"Pp1mpn", "Pp1?pn", true}, {"Sp;Pp1mpn", "Pp1?pn", true}, {"", "D", false},
        {"Da-ms", "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrDict::matchWordType(r.type, r.pattern), r.match) << r.type << " " << r.pattern;
    // Asks whether one of the listed types starts with the letter; a null type has none.
    EXPECT_TRUE(FrDict::hasWordType("Ncms;Vmip3s", 'V'));
    EXPECT_FALSE(FrDict::hasWordType("Ncms", 'V'));
    EXPECT_FALSE(FrDict::hasWordType(nullptr, 'V'));
}

TEST(FrDictLookup, UnreadableDictionaryFailsButTheReaderStillAnswers) {
    FrDict d;
    d.setLetterSounds(frtest::plainLetterSounds);
    EXPECT_FALSE(d.open("/nonexistent/words.dictfr"));
    // A failed open leaves no image and a size of 0, the state in which lookups go straight to the
    // letter sounds.
    EXPECT_EQ(d.image, nullptr);
    EXPECT_EQ(d.size, 0u);
    // A folder exists and can be named like a file, but has no contents to read as a dictionary,
    // so it must be refused too.
    EXPECT_FALSE(d.open(std::filesystem::temp_directory_path().string())); // a folder
    PhonemeSyllables s;
    std::string type;
    EXPECT_TRUE(d.getEntry("ami", s, type, "", ""));
    EXPECT_EQ(show(s), "a|m i");
    EXPECT_EQ(type, "Ncms");
}

TEST(FrDictLookup, ReaderChosenByExtension) {
    EXPECT_NE(dynamic_cast<FrDict*>(makeReader("/d/french.dictfr").get()), nullptr);
    // ".dict" is the beginning of ".dictfr", so the whole extension has to be compared. The reader
    // lives only until the end of the statement, and the cast pointer is used for nothing but the
    // null check.
    EXPECT_EQ(dynamic_cast<FrDict*>(makeReader("/d/french.dict").get()), nullptr);
}

} // namespace
} // namespace zelvar
