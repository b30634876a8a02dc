// Letter-to-sound fallback: syllabification of the rules' phoneme string, stress marks, and the
// wiring to the trained rules.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::show;

// Builds one unsplit phoneme list from symbols separated by blanks: "p l { t" gives four phonemes,
// and an empty string gives an empty list.
PhonemeSyllable phonemes(const std::string& symbols) {
    PhonemeSyllable out;
    std::istringstream in(symbols);
    std::string s;
    while (in >> s)
        out.emplace_back(makePhonemeCode(s));
    return out;
}

TEST(LtsSyllables, Splits) {
    struct Row {
        const char* phonemes;
        const char* syllables;
    } rows[] = {
        {"k { t I N", "k.{ | t.I.N"},
        {"p l { t", "p.l.{.t"},
        {"{ p l i", "{ | p.l.i"},
        {"{ t S I", "{ | t.S.I"},
        {"{ d Z I", "{ | d.Z.I"},
        {"{ s t I", "{.s | t.I"},
        {"A I", "A.I"},
        {"i E", "i | E"},
        {"e I o U", "e.I | o.U"},
        {"s t r\\ i t", "s.t.r\\.i.t"},
        {"E k s t r\\ @", "E.k.s | t.r\\.@"},
        {"b @ n A n @", "b.@ | n.A | n.@"},
        {"s t", "s.t"},
        {"", ""},
    };
    for (const Row& r : rows) {
        PhonemeSyllables out;
        syllabifyLtsPhonemes(phonemes(r.phonemes), out);
        // Empty input must still give one empty syllable. The text comparison can't see this,
        // because show returns "" both for no syllables and for a single empty one.
        ASSERT_FALSE(out.empty()) << r.phonemes;
        EXPECT_EQ(countLtsSyllables(phonemes(r.phonemes)), static_cast<int>(out.size()))
            << r.phonemes;
        EXPECT_EQ(show(out), r.syllables) << r.phonemes;
    }
}

// Counting and splitting are separate functions that have to agree, so random strings are put
// through both. Half of the sixteen symbols are vowels, which makes vowel pairs and clusters
// frequent.
TEST(LtsSyllables, CountAgreesWithTheSplit) {
    const char* symbols[] = {"p", "t", "d", "S", "Z", "l", "r\\", "s",
                             "e", "I", "o", "U", "A", "i", "@`",  "O"};
    std::mt19937 rng(99);
    for (int n = 0; n < 5000; ++n) {
        PhonemeSyllable p;
        // Lengths run from 0 to 11, so the empty list is covered as well.
        const int len = static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k)
            p.emplace_back(makePhonemeCode(symbols[rng() % 16]));
        PhonemeSyllables out;
        syllabifyLtsPhonemes(p, out);
        size_t total = 0;
        for (const auto& s : out)
            total += s.size();
        // The sizes must add up to the input length, so that no phoneme is lost or doubled at a
        // syllable boundary.
        ASSERT_EQ(total, p.size());
        ASSERT_EQ(countLtsSyllables(p), static_cast<int>(out.size())) << show({p});
    }
}

// An empty word gives one empty syllable rather than none, so out[0] exists. With keepStress on,
// the stress mark is the subtype 0x80 on the phonemes of a syllable.
TEST(LtsReading, EmptyWordAndStressMarks) {
    CMUDictReader reader;
    reader.setLetterSounds(testing::stubLetterSounds);
    PhonemeSyllables out;
    reader.getEntryLts("", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].empty());

    reader.keepStress = true;
    struct Row {
        const char* word;
        std::vector<int> firstSubtypes;
    } rows[] = {{"CatKin", {0x80, 0x80, 0x80}}, {"cat", {0, 0, 0}}};
    // CatKin splits into k.{.t and k.I.n: the three phonemes of the first syllable carry 0x80 and
    // the second stays at 0. The one-syllable cat gets no mark.
    for (const Row& r : rows) {
        PhonemeSyllables s;
        reader.getEntryLts(r.word, s);
        std::vector<int> first;
        for (const phoneme_t& p : s[0])
            first.push_back(p.subtype);
        EXPECT_EQ(first, r.firstSubtypes) << r.word;
        for (size_t k = 1; k < s.size(); ++k)
            for (const phoneme_t& p : s[k])
                EXPECT_EQ(p.subtype, 0) << r.word;
    }
}

TEST(LtsReading, TrainedRulesReadWordsMissingFromTheDictionary) {
    // Without a dictionary every word goes to the trained rules: each gives at least one syllable
    // with a vowel, and letters outside a to z read as silent.
    CMUDictReader reader;
    // A failed open returns false but leaves the reader usable, which the rest of the test relies
    // on.
    EXPECT_FALSE(reader.open("/nonexistent/zv.dict"));
    for (const char* word : {"cat", "zelvar", "strength", "banana", "Lyrebind"}) {
        // A new list for each word is needed because getEntry appends; otherwise a vowel from an
        // earlier word would satisfy the check.
        PhonemeSyllables out;
        reader.getEntry(word, out);
        ASSERT_FALSE(out.empty()) << word;
        bool vowel = false;
        for (const auto& s : out)
            for (const phoneme_t& p : s)
                vowel = vowel || isAVowel(p);
        EXPECT_TRUE(vowel) << word << ": " << show(out);
    }
    PhonemeSyllable silent;
    englishLetterSounds("'", silent);
    EXPECT_TRUE(silent.empty());
}

// Entry i is the syllable count of the word from letter i on: for "love", entry 2 must equal the
// count for "ve" read alone.
TEST(LtsReading, SuffixCountsMatchReadingEachSuffix) {
    // The one-pass counts must equal reading every suffix on its own, for real words and for
    // random letter strings (edges, doubled vowels, words shorter than the window).
    std::vector<std::string> words = {"",
                                      "a",
                                      "ab",
                                      "abc",
                                      "love",
                                      "strength",
                                      "banana",
                                      "aeiou",
                                      "queueing",
                                      "rhythm",
                                      "antidisestablishment"};
    std::mt19937 rng(7);
    for (int k = 0; k < 300; ++k) {
        std::string w;
        // Up to 23 letters. Every third word is drawn from vowels and y only, which gives long
        // vowel runs that plain random letters seldom form.
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i)
            w.push_back(static_cast<char>(k % 3 == 0 ? "aeiouy"[rng() % 6] : 'a' + rng() % 26));
        words.push_back(w);
    }
    // No stub is set here: suffixSyllableCounts takes no reader, so rules installed on this one
    // would not reach it and the counts would differ.
    CMUDictReader reader;
    for (const std::string& w : words) {
        const std::vector<int> counts = suffixSyllableCounts(w);
        // The sizes are compared first because the loop indexes counts by letter position. An
        // empty word has no entries.
        ASSERT_EQ(counts.size(), w.size());
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_EQ(counts[i], reader.ltsSyllableCount(w.substr(i))) << w << " from " << i;
    }
}

} // namespace
} // namespace zelvar
