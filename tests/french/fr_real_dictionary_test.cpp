// The dictionary made at build time from wfrench, espeak-ng and hunspell: in the reader's order,
// every word found through the reader's search with its type and pronunciation, every phoneme
// one the system knows, and the hand-made entries over the generated ones.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fr_test_support.h"
#include "tools/dictfr/dictfr_text.h"

namespace zelvar {
namespace {

#if ZV_HAVE_DICTFR

TEST(FrRealDictionary, EveryWordFoundWithItsEntry) {
    std::ifstream in(ZV_DICTFR, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<dictfr::Entry> entries;
    std::string error;
    ASSERT_TRUE(dictfr::parseDictfr(bytes, entries, error)) << error;
    ASSERT_GT(entries.size(), 150000u);
    EXPECT_TRUE(dictfr::isSorted(entries));

    FrDict d;
    d.setLetterSounds(frtest::plainLetterSounds);
    ASSERT_TRUE(d.open(ZV_DICTFR));
    size_t wrong = 0;
    std::set<std::string> symbols;
    for (const dictfr::Entry& e : entries) {
        PhonemeSyllables s;
        std::string type;
        d.getEntry(e.word, s, type, "", "");
        std::string text;
        for (size_t k = 0; k < s.size(); ++k) {
            if (k > 0)
                text += ".";
            for (const phoneme_t& p : s[k]) {
                const std::string sym = phonemeCodeToString(p.code);
                symbols.insert(sym);
                text += sym + (p.subtype == 8 ? "~" : "");
            }
        }
        const bool plain = e.pron.find('*') == std::string::npos;
        if (type != e.type || (e.hasPron && plain && text != e.pron)) {
            ADD_FAILURE() << e.word << ": " << type << " " << text;
            if (++wrong > 10)
                break;
        }
    }
    EXPECT_EQ(wrong, 0u);
    for (const std::string& sym : symbols) {
        int subtype = 0;
        EXPECT_NE(xsampa2IDVAR(makePhonemeCode(sym), subtype), 0u) << sym;
    }
    EXPECT_GE(symbols.size(), 30u);
}

TEST(FrRealDictionary, HandMadeEntriesWin) {
    FrDict d;
    ASSERT_TRUE(d.open(ZV_DICTFR));
    struct Row {
        const char* word;
        const char* type;
        const char* syllables;
    } rows[] = {
        {"les", "Da-cp", "l e"},         {"l'", "Da-cs;Pp3-sa", "l"}, {"hommes", "Ncmp", "O m"},
        {"huit", "Mc", "H i t"},           // from espeak-ng, y before i read as H
        {"agneau", "Ncms", "a|J o"},       // gn read as J
        {"chantions", "Vmii1p", nullptr}}; // a rare verb form left out: not found
    for (const Row& r : rows) {
        PhonemeSyllables s;
        std::string type;
        d.getEntry(r.word, s, type, "", "");
        if (r.syllables) {
            EXPECT_EQ(type, r.type) << r.word;
            EXPECT_EQ(frtest::show(s), r.syllables) << r.word;
        } else {
            EXPECT_EQ(type, "Ncms") << r.word;
        }
    }
}

// Common adjectives keep their adjective type beside any other (hunspell tags many of them noun
// and adjective in one analysis), so that they make their liaison before a noun.
TEST(FrRealDictionary, CommonAdjectivesAreAdjectives) {
    FrDict d;
    ASSERT_TRUE(d.open(ZV_DICTFR));
    const char* const adjectives[] = {
        "beau",     "belle",   "beaux",    "vieux", "vieil",  "nouveau", "nouvel",    "premier",
        "dernier",  "autre",   "seul",     "jeune", "gros",   "ancien",  "heureux",   "grand",
        "petit",    "bon",     "mauvais",  "long",  "haut",   "bas",     "large",     "fort",
        "gentil",   "joli",    "pauvre",   "cher",  "vrai",   "faux",    "plein",     "propre",
        "simple",   "certain", "prochain", "blanc", "noir",   "rouge",   "vert",      "bleu",
        "doux",     "chaud",   "froid",    "lourd", "rapide", "facile",  "important", "divers",
        "premiers", "derniers"};
    for (const char* word : adjectives) {
        PhonemeSyllables s;
        std::string type;
        d.getEntry(word, s, type, "", "");
        EXPECT_TRUE(FrDict::hasWordType(type.c_str(), 'A')) << word << ": " << type;
    }
}

// Liaisons a French speaker always makes, read with the whole dictionary: the next word's first
// syllable opens with the linking consonant.
TEST(FrRealDictionary, ObligatoryLiaisons) {
    FrDict d;
    ASSERT_TRUE(d.open(ZV_DICTFR));
    struct Row {
        const char* first;
        const char* line;
        const char* consonant;
    } rows[] = {
        {"beaux", "beaux enfants", "z"},
        {"premier", "premier \xC3\xA9tage", "R"},
        {"vieux", "vieux amis", "z"},
        {"mauvais", "mauvais \xC3\xA9l\xC3\xA8ve", "z"},
        {"tr\xC3\xA8s", "tr\xC3\xA8s heureux", "z"},
        {"petit", "petit ami", "t"},
        {"ils", "ils aiment", "z"},
        {"nous", "nous avons", "z"},
        {"elles", "elles ont", "z"},
        {"quand", "quand il", "t"},
        {"quand", "quand on", "t"},
        {"dix", "dix amis", "z"},
        {"deux", "deux heures", "z"},
        {"neuf", "neuf heures", "v"},
        {"vingt", "vingt ans", "t"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables first, line;
        d.parseLine(r.first, first, nullptr, nullptr);
        d.parseLine(r.line, line, nullptr, nullptr);
        ASSERT_GT(line.size(), first.size()) << r.line;
        ASSERT_FALSE(line[first.size()].empty()) << r.line;
        EXPECT_EQ(phonemeCodeToString(line[first.size()][0].code), r.consonant)
            << r.line << ": " << frtest::show(line);
    }
}

#endif

} // namespace
} // namespace zelvar
