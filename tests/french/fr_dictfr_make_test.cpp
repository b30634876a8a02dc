// The dictionary maker's pieces: spelling to Latin-1, espeak-ng symbols, hunspell types, and
// sorting a dictionary that is out of the reader's order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fr_test_support.h"
#include "tools/dictfr/dictfr_text.h"

namespace zelvar {
namespace {

using namespace dictfr;

// The dictionary's spelling is lower case with one Latin-1 byte per letter and ligatures written
// as two letters, so the UTF-8 "Cœur" becomes the five bytes "coeur". An apostrophe at the end
// stays, since elided forms are entries of their own ("jusqu'"), but one inside the word is
// refused, as are a hyphen, a lone apostrophe, broken UTF-8 and an empty word. Being in Latin-1 is
// not enough: ñ is 0xF1 there and is still refused.
TEST(DictfrMake, WordsAsTheReaderLooksThemUp) {
    struct Row {
        const char* utf8;
        const char* latin1; // null: left out
    } rows[] = {
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
        {"C\xC5\x93ur", "coeur"},
        {"\xC3\x86sop", "aesop"},
        {"jusqu'", "jusqu'"},
        {"aujourd'hui", nullptr},
        {"abaisse-langue", nullptr},
        {"ma\xC3\xB1"
         "ana",
         nullptr},
        {"\xC3", nullptr},
        {"", nullptr},
        {"'", nullptr},
    };
    for (const Row& r : rows) {
        std::string out;
        // The return value alone tells a refusal; what a refused word leaves in out is not
        // checked.
        EXPECT_EQ(wordToLatin1(r.utf8, out), r.latin1 != nullptr) << r.utf8;
        if (r.latin1) {
            EXPECT_EQ(out, r.latin1);
        }
    }
}

TEST(DictfrMake, EspeakSymbolsMapped) {
    // Lines as "espeak-ng -v fr -x --sep=' '" prints them for single words.
    struct Row {
        const char* line;
        // The spelling is passed along because the symbols alone are ambiguous: the same n j gives
        // J for "agneau", spelt with gn, and stays n j for "panier".
        const char* word;
        MapResult result;
        // Stress quotes, the "_|" mark and a liaison consonant such as "z2" leave no trace, and
        // the mapping puts in the syllable dots itself: " a b E s 'a: m z2" comes out as
        // "a.bE.sAm". A y before a vowel becomes H, as in "Hit".
        const char* pron;
    } rows[] = {
        {" a b E s 'a: m z2", "abaissâmes", MapResult::Ok, "a.bE.sAm"},
        {" _| y 'i t", "huit", MapResult::Ok, "Hit"},
        {" a n j 'o", "agneau", MapResult::Ok, "a.Jo"},
        {" p a n j 'e", "panier", MapResult::Ok, "pa.nje"},
        {" k 'W r", "coeur", MapResult::Ok, "k9R"},
        {" 'W~", "un", MapResult::Ok, "9~"},
        {" d 'Y", "deux", MapResult::Ok, "d2"},
        {" A~ f 'A~", "enfant", MapResult::Ok, "A~.fA~"},
        {" t S 'a d", "tchad", MapResult::Ok, "tSad"},
        {" o n^ 'O~", "oignon", MapResult::Ok, "o.JO~"},
        {" (en) a# b ,aU t (fr)", "about", MapResult::Foreign, ""},
        {" D 'I s", "this", MapResult::UnknownSymbol, ""},
        {"", "x", MapResult::UnknownSymbol, ""},
    };
    for (const Row& r : rows) {
        std::string pron;
        EXPECT_EQ(espeakToDictfr(r.line, r.word, pron), r.result) << r.line;
        // The failing rows carry an empty pron as filler, so the pronunciation is compared for
        // mapped lines only.
        if (r.result == MapResult::Ok) {
            EXPECT_EQ(pron, r.pron) << r.line;
        }
    }
}

TEST(DictfrMake, HunspellAnalysesAsTypes) {
    // Analyses as "hunspell -d fr -m" prints them (hunspell-fr-classical).
    struct Row {
        std::vector<std::string> analyses;
        // One analysis can give several types, joined by ";". is:inv stands for both singular and
        // plural, so "a" as a noun gives "Ncms;Ncmp", and its second analysis adds "Vmip3s" behind
        // them. is:epi gives the gender letter c, and an analysis without a po: field gives an
        // empty string.
        const char* type;
    } rows[] = {
        {{"st:abaca po:nom is:mas is:sg"}, "Ncms"},
        {{"st:abaisser po:v1_it_q__a po:ipsi po:3sg"}, "Vmis3s"},
        {{"st:a po:nom is:mas is:inv", "st:avoir po:v0ait____a po:ipre po:3sg"},
         "Ncms;Ncmp;Vmip3s"},
        {{"st:abaissant po:adj is:fem is:pl"}, "Afpfp"},
        // Noun and adjective in one analysis: both kept.
        {{"st:beau po:nom po:adj is:mas is:sg"}, "Ncms;Afpms"},
        {{"st:vieux po:nom po:adj is:mas is:inv"}, "Ncms;Ncmp;Afpms;Afpmp"},
        {{"st:autre po:nom po:adj is:epi is:sg"}, "Nccs;Afpcs"},
        {{"st:à po:mg po:prep po:prepv"}, "Sp"},
        {{"st:ne po:negadv"}, "Rpn"},
        {{"st:il po:pro po:propersuj po:3pe is:mas is:sg"}, "Pp3msn"},
        {{"st:manger po:v1__t_q__a po:infi"}, "Vmn"},
        {{"st:xyz"}, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hunspellType(r.analyses), r.type) << r.analyses[0];
    // A single reading that is not rare is enough for false, be it a present form or the noun
    // listed beside the simple past.
    EXPECT_TRUE(onlyRareVerbForms({"st:abaisser po:v1_it_q__a po:ipsi po:3sg"}));
    EXPECT_TRUE(onlyRareVerbForms({"st:abaisser po:v1_it_q__a po:ifut po:1pl"}));
    EXPECT_FALSE(onlyRareVerbForms({"st:abaisser po:v1_it_q__a po:ipre po:1pl"}));
    EXPECT_FALSE(onlyRareVerbForms(
        {"st:abaisser po:v1_it_q__a po:ipsi po:3sg", "st:abaissa po:nom is:fem is:sg"}));
    // No analyses gives false, although "each of them is rare" would hold for an empty list.
    EXPECT_FALSE(onlyRareVerbForms({}));
}

// An unsorted file loses words to the reader's halving search; the tool sorts it, after which
// every word is found.
TEST(DictfrMake, ToolSortsADictionaryOutOfOrder) {
    const std::string unsorted = "zoo,Ncms,zo\nami,Ncms,a.mi\nl',Da-cs,l\nl,Da-ms,l\nbal,Ncms,bal\n"
                                 "\xE9t\xE9,Ncms,e.te\nabc,Ncms,a\n";
    frtest::TempFile in(unsorted);
    const std::vector<std::string> words = {"zoo", "ami", "l'", "l", "bal", "\xE9t\xE9", "abc"};
    // Counts the words that are really listed. getEntry also answers for a missing word, with type
    // "Ncms", and silent letter sounds leave that answer without phonemes. So a word counts if its
    // type differs ("l" gives "Da-ms") or if it has a sound ("zoo" gives z o).
    auto found = [&](const std::string& path) {
        FrDict d;
        d.setLetterSounds([](const FrLts&) { return kFrLtsSilent; });
        d.open(path);
        int n = 0;
        for (const std::string& w : words) {
            PhonemeSyllables s;
            std::string type;
            d.getEntry(w, s, type, "", "");
            n += type != "Ncms" || !frtest::show(s).empty();
        }
        return n;
    };
    // Only "fewer than 7" is asked, since which words a halving search still hits depends on where
    // its probes land.
    EXPECT_LT(found(in.path()), 7);
    const std::string out = in.path() + ".sorted.dictfr";
    const std::string cmd = std::string(ZV_BUILD_DIR) + "/bin/dictfr_make --sort " + in.path() +
                            " --out " + out + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(found(out), 7);
    std::ifstream f(out, std::ios::binary);
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "abc,Ncms,a");
    std::getline(f, line);
    EXPECT_EQ(line, "ami,Ncms,a.mi");
    // Steps over the third line, "bal", to reach the fourth. Comparing whole lines would put "l',"
    // first, because the apostrophe (0x27) is below the comma (0x2C); comparing words puts the
    // shorter "l" first.
    std::getline(f, line);
    std::getline(f, line);
    EXPECT_EQ(line, "l,Da-ms,l"); // "l" before "l'"
    std::filesystem::remove(out);

    // The length is given because a string built from the literal alone would end at the NUL after
    // "abc".
    frtest::TempFile binary(std::string("abc\0,def\n", 9));
    const std::string bad = std::string(ZV_BUILD_DIR) + "/bin/dictfr_make --sort " + binary.path() +
                            " --out " + out + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_EQ(
        std::system((std::string(ZV_BUILD_DIR) + "/bin/dictfr_make --help >/dev/null").c_str()), 0);
}

TEST(DictfrMake, DictionaryFilesRead) {
    std::vector<Entry> e;
    std::string error;
    EXPECT_TRUE(parseDictfr("a,Ncms,a\nb,Afpms\n\n", e, error));
    ASSERT_EQ(e.size(), 2u);
    // A type without a pronunciation is a valid entry, and hasPron records the difference. The
    // blank line at the end adds no entry, hence the size of 2.
    EXPECT_FALSE(e[1].hasPron);
    e.clear();
    EXPECT_FALSE(parseDictfr("a,Ncms,a\nnocomma\n", e, error));
    EXPECT_EQ(error, "line 2 has no word and comma");
    EXPECT_FALSE(parseDictfr(std::string("a\0,b", 4), e, error));
    e.clear();
    EXPECT_FALSE(parseFixture("# c\nami,Ncms,a.mi\n\xE9t\xE9,Ncms,e\n", e, error)); // not UTF-8
    e.clear();
    EXPECT_FALSE(parseFixture("ami,Ncms,a.m\xC3\xA9\n", e, error));
    // The message shows which check refused the line: é is valid UTF-8 here, so the encoding is
    // not the reason.
    EXPECT_EQ(error, "line 1: pronunciation is not ASCII");
}

} // namespace
} // namespace zelvar
