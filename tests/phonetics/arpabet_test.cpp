/*
 * Pins down the ARPAbet table g_arpa and arpa2xsampa, which turns a pronunciation string into
 * syllables of phonemes. The table tests check codes and stress symbol by symbol. The conversion
 * tests feed in whole pronunciations, with "-" between syllables, and compare them as show prints
 * them: "." between phonemes, " | " between syllables.
 */
#include "phonetics/arpabet.h"

#include <gtest/gtest.h>

#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::show;

TEST(ArpabetTable, HoldsEveryVowelInFourFormsAndTheConsonants) {
    // Fifteen vowels in four forms (bare, 0, 1, 2) make 60 entries, which leaves 24 for the
    // consonants.
    EXPECT_EQ(g_arpa.entries().size(), 84u);
    const char* vowels[] = {"AO", "AA", "IY", "UW", "EH", "IH", "UH", "AH",
                            "AE", "EY", "AY", "OW", "AW", "OY", "ER"};
    for (const char* v : vowels) {
        const ARPAPhone bare = g_arpa.get(v);
        EXPECT_EQ(bare._stress, -1) << v;
        for (int s = 0; s <= 2; ++s) {
            const ARPAPhone stressed = g_arpa.get(std::string(v) + char('0' + s));
            EXPECT_EQ(stressed._stress, s) << v << s;
            // AH is left out because its sound changes with stress: bare AH and AH0 are "@", AH1
            // and AH2 are "V".
            if (std::string(v) != "AH") {
                EXPECT_EQ(stressed._x0, bare._x0) << v << s;
            }
        }
    }
}

TEST(ArpabetTable, Entries) {
    struct Row {
        const char* symbol;
        const char* first;
        const char* second;
        int stress;
    } rows[] = {
        {"AH", "@", nullptr, -1}, {"AH0", "@", nullptr, 0},  {"AH1", "V", nullptr, 1},
        {"AH2", "V", nullptr, 2}, {"EY1", "e", "I", 1},      {"AW0", "{", "U", 0},
        {"OY2", "O", "I", 2},     {"ER", "@`", nullptr, -1}, {"CH", "t", "S", -1},
        {"JH", "d", "Z", -1},     {"R", "r\\", nullptr, -1}, {"Y", "j", nullptr, -1},
        {"NG", "N", nullptr, -1}, {"DH", "D", nullptr, -1},  {"TH", "T", nullptr, -1},
        {"HH", "h", nullptr, -1},
    };
    for (const Row& r : rows) {
        const ARPAPhone p = g_arpa.get(r.symbol);
        EXPECT_EQ(p._x0, makePhonemeCode(r.first)) << r.symbol;
        // A diphthong or affricate fills both codes, as EY1 gives "e" then "I"; a single sound
        // leaves the second at 0.
        EXPECT_EQ(p._x1, r.second ? makePhonemeCode(r.second) : 0) << r.symbol;
        EXPECT_EQ(p._stress, r.stress) << r.symbol;
    }
    // A miss gives a default ARPAPhone. Matching is exact, so lower case, a stress digit above 2
    // and a digit on a consonant all miss.
    for (const char* unknown : {"", "XX", "ah1", "AH3", "R0"})
        EXPECT_EQ(g_arpa.get(unknown), ARPAPhone()) << unknown;
}

TEST(Arpa2Xsampa, Pronunciations) {
    struct Row {
        const char* pronunciation;
        const char* syllables;
    } rows[] = {
        {"HH AH0 - L OW1", "h.@ | l.o.U"},
        {"CH ER1", "t.S.@`"},
        {"HH QQ AH0", "h.@"}, // unknown symbol skipped
        {"B AH1 T", "b.V.t"},
        {"  B   AO1  ", "b.O"},           // extra blanks are empty symbols
        {"K AE1 T - OW1", "k.{.t | o.U"}, // a one-symbol syllable after another
        {"QQ - L", " | l"},               // an empty syllable is kept
        {"", ""},
    };
    for (const Row& r : rows) {
        PhonemeSyllables out;
        arpa2xsampa(r.pronunciation, out, false);
        EXPECT_EQ(show(out), r.syllables) << r.pronunciation;
    }
}

// The mark is (digit + 1) * 64 and goes on every phoneme of the syllable, consonants included.
// That keeps 0 free for a syllable without a stress digit.
TEST(Arpa2Xsampa, KeepStressMarksTheSyllable) {
    PhonemeSyllables out = {{phoneme_t(makePhonemeCode("p"))}};
    arpa2xsampa("HH AH0 - L OW1 - T EH2 N - S", out, true);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0][0].subtype, 0); // what was there stays
    for (const phoneme_t& p : out[1])
        EXPECT_EQ(p.subtype, 64);
    for (const phoneme_t& p : out[2])
        EXPECT_EQ(p.subtype, 128);
    for (const phoneme_t& p : out[3])
        EXPECT_EQ(p.subtype, 192);
    for (const phoneme_t& p : out[4])
        EXPECT_EQ(p.subtype, 0); // no stressed symbol, no mark
    PhonemeSyllables plain;
    arpa2xsampa("HH AH0 - L OW1", plain, false);
    for (const auto& s : plain)
        for (const phoneme_t& p : s)
            EXPECT_EQ(p.subtype, 0);
}

} // namespace
} // namespace zelvar
