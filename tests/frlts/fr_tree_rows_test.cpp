// Words and windows whose letters the committed French trees must give particular codes: the
// dispatch's own cases, rows inside the fixed upper levels, and rows of words the training
// dictionary holds, which the trained branches below those levels must keep.
#include <gtest/gtest.h>

#include "fr_words.h"

namespace {

using namespace zelvar;

// One value plays two parts: the code of a letter that is not sounded, and the mark a window slot
// holds for a place outside the word. So S stands below both as an expected answer and as a
// neighbour.
constexpr int S = kFrLtsSilent;

// The code the trees give the n-th (from 1) occurrence of letter in word (both UTF-8).
int codeOf(const std::string& word, const std::string& letter, int n) {
    // latin1 leaves one byte per letter, so an index into w is the letter position window() needs.
    // A ligature counts as two letters.
    const std::string w = frtreetest::latin1(word), l = frtreetest::latin1(letter);
    // The test goes on after a failure here. If latin1 refused the letter, l[0] is the null
    // character, which no converted word holds, so the result is -1.
    EXPECT_EQ(l.size(), 1u) << letter;
    size_t at = std::string::npos;
    // n falls only on a match, and the loop ends once it reaches 0. For the second e of "femme",
    // index 1 takes n from 2 to 1 and index 4 takes it to 0, so at is 4.
    for (size_t i = 0; i < w.size() && n > 0; ++i)
        if (w[i] == l[0] && --n == 0)
            at = i;
    EXPECT_NE(at, std::string::npos) << word << " " << letter;
    return at == std::string::npos ? -1 : frtreetest::window(w, at).getLts();
}

// occurrence counts equal letters from 1 and is no position in the word: 2 for the g of "suggère"
// means the g at index 3.
struct Row {
    const char* word;
    const char* letter;
    int occurrence;
    int code;
};

void checkRows(const std::vector<Row>& rows) {
    for (const Row& r : rows)
        EXPECT_EQ(codeOf(r.word, r.letter, r.occurrence), r.code)
            << "letter " << r.occurrence << " '" << r.letter << "' of " << r.word;
}

TEST(FrTreeRows, LettersWithoutATreeAndTheEmptyWindowGiveSilence) {
    // 96 and 123 lie just outside 'a' (97) to 'z' (122), and -1, -300 and 256 are no byte values,
    // so the dispatch has to answer for numbers that no letter can have.
    for (int ltr : std::initializer_list<int>{'A',  0xC9, 0xE1, 0xE3, 0xE5, 0xE6, 0xEC, 0xED,
                                              0xF1, 0xF2, 0xF3, 0xF5, 0xF8, 0xFA, 0xFD, 0xFF,
                                              96,   123,  -1,   -300, 256,  S}) {
        FrLts w;
        w.ltr = ltr;
        EXPECT_EQ(w.getLts(), S) << ltr;
    }
}

TEST(FrTreeRows, ConstantTreesAnswerAlikeWhateverTheirNeighbours) {
    const struct {
        int ltr, code;
    } trees[] = {{accentLetters::EGR, 'E'},
                 {accentLetters::ETR, 'E'},
                 {accentLetters::ATR, 'E'},
                 {accentLetters::AGR, 'a'},
                 {accentLetters::UTR, 'y'},
                 {'q', 'k'},
                 {'v', 'v'},
                 {'h', S}};
    for (const auto& t : trees) {
        // other stands for different kinds of neighbour in turn: the outside of the word, vowels
        // with and without an accent, consonants and a digit.
        for (int other : std::initializer_list<int>{S, 'a', 'h', 'z', accentLetters::EAG, '7'}) {
            FrLts w;
            // The changing value and 'e' alternate on each side, so both sides hold both. 'e'
            // touches the letter on the left and other touches it on the right.
            w.pl4 = w.pl2 = w.nl1 = w.nl3 = other;
            w.pl3 = w.pl1 = w.nl2 = w.nl4 = 'e';
            w.ltr = t.ltr;
            EXPECT_EQ(w.getLts(), t.code) << t.ltr << " " << other;
        }
    }
}

TEST(FrTreeRows, VowelSets) {
    const std::string vowels = frtreetest::latin1("aeiouyàâäéèêëîïôöùûü");
    const std::string soft = frtreetest::latin1("eiyéèêëîï");
    // latin1 answers text it cannot convert with an empty string, and the loop would then expect
    // false for every letter. The two counts stop the test before that.
    ASSERT_EQ(vowels.size(), 20u);
    ASSERT_EQ(soft.size(), 9u);
    // The range adds -1, which is no letter, to all byte values. c >= 0 is tested before the cast,
    // which would turn -1 into the byte 0xFF.
    for (int c = -1; c < 256; ++c) {
        const bool v = c >= 0 && vowels.find(static_cast<char>(c)) != std::string::npos;
        const bool s = c >= 0 && soft.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(FrLts::isVowel(c), v) << c;
        EXPECT_EQ(FrLts::isSoftVowel(c), s) << c;
    }
}

// Rows that end inside the fixed upper levels.
TEST(FrTreeRows, RowsInsideTheFixedLevels) {
    // Several rows differ from another in a neighbour only. The first d of "addition" stands
    // before a d and is silent, yet both g's of "suggère" are sounded, as 'g' and 'Z'. The ù of
    // "où" is silent after o, while the lone "ù", whose eight neighbours are all S, gives 'y'.
    checkRows({
        {"eau", "a", 1, S},       {"abbé", "b", 1, S},       {"maître", "î", 1, S},
        {"boîte", "î", 1, 'a'},   {"dîner", "î", 1, 'i'},    {"vînt", "î", 1, IN},
        {"hôtel", "ô", 1, 'o'},   {"hôpital", "ô", 1, 'O'},  {"ö", "ö", 1, 'O'},
        {"coût", "û", 1, S},      {"sûr", "û", 1, 'y'},      {"où", "ù", 1, S},
        {"ù", "ù", 1, 'y'},       {"appel", "p", 1, S},      {"appel", "p", 2, 'p'},
        {"parler", "r", 1, 'R'},  {"sous", "s", 1, 's'},     {"trop", "t", 1, 't'},
        {"lux", "x", 1, KS},      {"deux", "x", 1, S},       {"xénon", "x", 1, GZ},
        {"exhibe", "x", 1, GZ},   {"hymne", "y", 1, 'i'},    {"assez", "z", 1, S},
        {"wagon", "w", 1, 'v'},   {"schwa", "w", 1, 'v'},    {"show", "w", 1, 'w'},
        {"trou", "o", 1, 'u'},    {"noël", "ë", 1, 'E'},     {"effet", "f", 1, S},
        {"effet", "f", 2, 'f'},   {"chef", "f", 1, 'f'},     {"suggère", "g", 1, 'g'},
        {"suggère", "g", 2, 'Z'}, {"agglomérer", "g", 1, S}, {"gyroscope", "g", 1, 'Z'},
        {"lit", "i", 1, 'i'},     {"aile", "i", 1, S},       {"plomb", "m", 1, S},
        {"kéfir", "é", 1, 'e'},   {"aïeul", "ï", 1, 'j'},    {"parlez", "e", 1, 'e'},
        {"chez", "e", 1, 'e'},    {"nez", "e", 1, 'e'},      {"assez", "e", 1, 'e'},
        {"fez", "e", 1, 'E'},     {"ça", "ç", 1, 's'},       {"garçon", "ç", 1, 's'},
        {"leçon", "ç", 1, 's'},   {"reçu", "ç", 1, 's'},     {"ç", "ç", 1, 's'},
        {"science", "c", 1, S},   {"ciel", "c", 1, 's'},     {"bâtard", "â", 1, 'a'},
        {"dans", "d", 1, 'd'},    {"deux", "d", 1, 'd'},     {"sud", "d", 1, 'd'},
        {"adresse", "d", 1, 'd'}, {"addition", "d", 1, S},   {"addition", "d", 2, 'd'},
        {"leader", "d", 1, 'd'},  {"sandwich", "d", 1, 'd'}, {"grand", "d", 1, S},
        {"nid", "d", 1, S},       {"pied", "d", 1, S},       {"d", "d", 1, 'd'},
        {"ä", "ä", 1, 'E'},
    });
}

// Windows given slot by slot, 'u' in nl1 before no vowel: 'u' whatever the rest holds, unless
// nl4 is 'n'.
TEST(FrTreeRows, TheOneFixedLeafOfOHoldsForAnyOtherSlots) {
    for (int other : std::initializer_list<int>{S, 'a', 'n', 'z', accentLetters::EAG}) {
        FrLts w;
        w.ltr = 'o';
        w.nl1 = 'u';
        w.nl2 = 'r';
        w.pl4 = w.pl3 = w.pl2 = w.pl1 = w.nl3 = other;
        // 'n' is still tried in the five slots set above, but nl4 then gets 's', because an n
        // there is the exception to the rule.
        w.nl4 = other == 'n' ? 's' : other;
        EXPECT_EQ(w.getLts(), 'u') << other;
    }
}

// Rows below the fixed levels: results of the trained branches, held because the training
// dictionary holds these words with these sounds.
TEST(FrTreeRows, RowsOfTheTrainedBranches) {
    // A change of the training dictionary or of tree growth can move these answers while the fixed
    // rows stay. Like spellings show which slots the branches must ask about: in "théâtre" and
    // "théâtral" the slots pl4 to nl2 agree, so only nl3 ('e' or 'a') and nl4 (S or 'l') can tell
    // 'A' from 'a'. For "de" and "monde" the nearest slot that differs is pl2, S against 'n'.
    checkRows({
        {"a", "a", 1, 'a'},        {"an", "a", 1, AN},        {"lampe", "a", 1, AN},
        {"chant", "a", 1, AN},     {"chat", "a", 1, 'a'},     {"ami", "a", 1, 'a'},
        {"mais", "a", 1, 'E'},     {"pain", "a", 1, IN},      {"faut", "a", 1, 'o'},
        {"abbé", "b", 2, 'b'},     {"plomb", "b", 1, S},      {"obtenir", "b", 1, 'p'},
        {"absurde", "b", 1, 'p'},  {"absent", "b", 1, 'b'},   {"bon", "b", 1, 'b'},
        {"b", "b", 1, 'b'},        {"côte", "ô", 1, 'o'},     {"rôle", "ô", 1, 'o'},
        {"ôter", "ô", 1, 'o'},     {"bonjour", "o", 1, ON},   {"ombre", "o", 1, ON},
        {"bonne", "o", 1, 'O'},    {"porte", "o", 1, 'O'},    {"mot", "o", 1, 'o'},
        {"stylo", "o", 1, 'o'},    {"jouer", "o", 1, 'w'},    {"roi", "o", 1, 'w'},
        {"boîte", "o", 1, 'w'},    {"voyage", "o", 1, WA},    {"coeur", "o", 1, S},
        {"o", "o", 1, 'o'},        {"e", "e", 1, '@'},        {"le", "e", 1, '@'},
        {"je", "e", 1, '@'},       {"ce", "e", 1, '@'},       {"de", "e", 1, '@'},
        {"me", "e", 1, '@'},       {"te", "e", 1, '@'},       {"ne", "e", 1, '@'},
        {"se", "e", 1, '@'},       {"que", "e", 1, '@'},      {"table", "e", 1, S},
        {"code", "e", 1, S},       {"pâte", "e", 1, S},       {"porte", "e", 1, S},
        {"arbre", "e", 1, S},      {"monde", "e", 1, S},      {"femme", "e", 2, S},
        {"femme", "e", 1, 'E'},    {"mer", "e", 1, 'E'},      {"et", "e", 1, 'e'},
        {"enfant", "e", 1, AN},    {"emmener", "e", 1, AN},   {"rien", "e", 1, IN},
        {"examen", "e", 2, IN},    {"pen", "e", 1, 'E'},      {"eau", "e", 1, 'o'},
        {"beau", "e", 1, 'o'},     {"gâteau", "e", 1, 'o'},   {"peu", "e", 1, '2'},
        {"deux", "e", 1, '2'},     {"bleu", "e", 1, '2'},     {"peur", "e", 1, '9'},
        {"neuf", "e", 1, '9'},     {"fleur", "e", 1, '9'},    {"jeep", "e", 1, 'i'},
        {"week", "e", 1, 'i'},     {"meeting", "e", 1, 'i'},  {"leader", "e", 1, 'i'},
        {"jeep", "e", 2, 'E'},     {"week", "e", 2, 'E'},     {"meeting", "e", 2, S},
        {"c", "c", 1, 'k'},        {"cela", "c", 1, 's'},     {"cello", "c", 1, 's'},
        {"ciao", "c", 1, 's'},     {"grâce", "c", 1, 's'},    {"code", "c", 1, 'k'},
        {"coach", "c", 1, 'k'},    {"câble", "c", 1, 'k'},    {"crâne", "c", 1, 'k'},
        {"chaos", "c", 1, 'k'},    {"écho", "c", 1, 'k'},     {"technique", "c", 1, 'k'},
        {"chat", "c", 1, 'S'},     {"chips", "c", 1, 'S'},    {"cheval", "c", 1, 'S'},
        {"château", "c", 1, 'S'},  {"châle", "c", 1, 'S'},    {"match", "c", 1, 'S'},
        {"ketchup", "c", 1, 'S'},  {"tâche", "c", 1, 'S'},    {"tchèque", "c", 1, 'S'},
        {"sandwich", "c", 1, TCH}, {"coach", "c", 2, TCH},    {"science", "c", 2, 's'},
        {"â", "â", 1, 'A'},        {"pâte", "â", 1, 'A'},     {"âme", "â", 1, 'A'},
        {"âge", "â", 1, 'A'},      {"bâton", "â", 1, 'A'},    {"château", "â", 1, 'A'},
        {"grâce", "â", 1, 'A'},    {"théâtre", "â", 1, 'A'},  {"gâteau", "â", 1, 'A'},
        {"mâle", "â", 1, 'A'},     {"crâne", "â", 1, 'A'},    {"appât", "â", 1, 'A'},
        {"dégât", "â", 1, 'a'},    {"tâtonner", "â", 1, 'a'}, {"châtaigne", "â", 1, 'a'},
        {"flâner", "â", 1, 'a'},   {"théâtral", "â", 1, 'a'},
    });
}

} // namespace
