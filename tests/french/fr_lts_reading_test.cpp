// The letter-to-sound window, the result codes' phonemes and the sonority syllabifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fr_test_support.h"

namespace zelvar {
namespace {

using frtest::show;

// Joins the parsed syllables into one run of phonemes, so that the syllabifier under test has to
// find the cuts itself.
PhonemeSyllable flat(const char* text) {
    PhonemeSyllables s;
    AppendPhonemeString(text, s);
    PhonemeSyllable out;
    for (const auto& syl : s)
        out.insert(out.end(), syl.begin(), syl.end());
    return out;
}

// Consonants that rise in sonority towards the vowel stay together with it, and the rest closes
// the syllable before: "aRbRa" is cut as a R|b R a and "aspli" as a s|p l i. Two vowels in a row
// are always parted, and a run without a vowel, "ptk", stays one syllable.
TEST(FrSyllabifier, CutsBySonority) {
    struct Row {
        const char* phonemes;
        const char* syllables;
    } rows[] = {
        {"paRti", "p a R|t i"}, {"taksi", "t a|k s i"}, {"apli", "a|p l i"}, {"aspli", "a s|p l i"},
        {"maja", "m a|j a"},    {"atmo", "a t|m o"},    {"ptk", "p t k"},    {"", ""},
        {"aa", "a|a"},          {"aRbRa", "a R|b R a"}, {"tRwa", "t R w a"}, {"bwata", "b w a|t a"},
        {"a#ta", "a #|t a"},    {"ijA~", "i|j A~"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables s;
        syllabifyFrench(flat(r.phonemes), s);
        EXPECT_EQ(show(s), r.syllables) << r.phonemes;
        // The shown text is empty both for no syllable and for one empty syllable, so the size is
        // checked as well: empty input gives one.
        EXPECT_EQ(s.size(),
                  std::max<size_t>(
                      1, std::count(r.syllables, r.syllables + std::strlen(r.syllables), '|') + 1));
    }
}

TEST(FrLtsCodes, EachCodeGivesItsPhonemes) {
    struct Row {
        // A code is either the character of a single phoneme or a named constant, which may stand
        // for two, as KS does for k s. 35 is "#", the silent code, and adds nothing.
        int code;
        const char* phonemes;
    } rows[] = {
        {35, ""},    {'a', "a"},  {'R', "R"},  {AN, "A~"},   {IN, "E~"},
        {ON, "O~"},  {UN, "9~"},  {KS, "k s"}, {GZ, "g z"},  {TCH, "t S"},
        {TS, "t s"}, {IY, "i j"}, {WA, "w a"}, {WA2, "w A"}, {'2', "2"},
    };
    for (const Row& r : rows) {
        PhonemeSyllable p;
        appendFrLtsCode(r.code, p);
        EXPECT_EQ(show({p}), r.phonemes) << r.code;
    }
}

TEST(FrLtsWindow, ShiftsNineLettersWithoutFolding) {
    FrLts w;
    // An unused slot holds 35, which is "#", the same mark that stands for the edge of a word.
    EXPECT_EQ(w.pl4, 35);
    EXPECT_EQ(w.nl4, 35);
    const char* word = "Chat";
    for (const char* c = word; *c; ++c)
        w.shiftIn(*c);
    // Letters enter at nl4 and move one slot towards pl4 with each shift, so a fifth shift is
    // needed before the first letter reaches ltr and can be read. The capital C comes through
    // unchanged.
    EXPECT_EQ(w.nl1, 'C'); // four shifts: the first letter sits just after ltr
    EXPECT_EQ(w.nl4, 't');
    EXPECT_EQ(w.ltr, 35);
    w.shiftIn(0xE9);
    EXPECT_EQ(w.ltr, 'C');
    EXPECT_EQ(w.nl4, 0xE9);
    // The letters are Latin-1 codes: é and ö are vowels, ç is not, and ï is one of the soft ones.
    EXPECT_TRUE(FrLts::isVowel(0xE9));
    EXPECT_TRUE(FrLts::isVowel(0xF6));
    EXPECT_FALSE(FrLts::isVowel(0xE7));
    EXPECT_TRUE(FrLts::isSoftVowel(0xEF));
    EXPECT_FALSE(FrLts::isSoftVowel('a'));
    // Letters without a tree are silent.
    w.ltr = 0xE1;
    EXPECT_EQ(w.getLts(), 35);
    w.ltr = '#';
    EXPECT_EQ(w.getLts(), 35);
}

TEST(FrLtsReading, WordsThroughTheWindow) {
    FrDict d;
    d.setLetterSounds(frtest::plainLetterSounds);
    struct Row {
        const char* word;
        const char* syllables;
    } rows[] = {
        {"", nullptr},         // nothing at all
        {"l'", "l"},           // the final apostrophe is not read
        {"hh", ""},            // no phoneme: one empty syllable
        {"taxi", "t a|k s i"}, // x gives two phonemes
        {"r\xE9"
         "el",
         "R e|e l"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables s;
        EXPECT_TRUE(d.getEntryLts(r.word, s));
        // The empty word leaves s without a syllable, while "hh" gives one empty syllable. Both
        // show as empty text, so the null row checks the list itself.
        if (r.syllables == nullptr)
            EXPECT_TRUE(s.empty()) << r.word;
        else
            EXPECT_EQ(show(s), r.syllables) << r.word;
    }
}

// The window the trees see for each letter: four letters either side, "#" beyond the word.
TEST(FrLtsReading, TreesSeeTheWordsLettersInOrder) {
    // Static, so that the lambda can write to it without a capture. It outlives the test body,
    // hence the clear before use.
    static std::string seen;
    seen.clear();
    FrDict d;
    d.setLetterSounds([](const FrLts& w) {
        const int slots[] = {w.pl4, w.pl3, w.pl2, w.pl1, w.ltr, w.nl1, w.nl2, w.nl3, w.nl4};
        for (int c : slots)
            seen.push_back(static_cast<char>(c));
        seen.push_back('/');
        return kFrLtsSilent;
    });
    PhonemeSyllables s;
    d.getEntryLts("abc", s);
    // One call per letter and none for the padding: three groups of nine slots, with a, b and c in
    // turn in the fifth place.
    EXPECT_EQ(seen, "####abc##/###abc###/##abc####/");
}

} // namespace
} // namespace zelvar
