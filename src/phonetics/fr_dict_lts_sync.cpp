/*
 * Walks the letters of a word and the phonemes of its pronunciation with one cursor each, and lets
 * a fixed rule set decide at every step how far both move. getWordLtsOut owns the cursors;
 * getLetterOut settles the t-as-s case itself, hands other letters to letterRule and turns the
 * result into an output code. The first rule that matches wins and nothing is retried, so the
 * order of tests within a letter carries meaning: a letter group has to be tested before the plain
 * reading that would otherwise take its first letter alone. A rejected pairing ends the word with
 * false.
 */
#include "phonetics/fr_dict_lts_sync.h"

#include <cstdio>
#include <initializer_list>

#include "lts/fr_lts.h"

using namespace zelvar;
using namespace zelvar::accentLetters;

namespace {

// This constant is not the character 'H', which the rules below compare with P and N1 as a phoneme
// of its own.
constexpr int H = kFrLtsSilent; // '#': beyond the word or the pronunciation

bool in(int c, std::initializer_list<int> set) {
    for (int s : set)
        if (c == s)
            return true;
    return false;
}

bool mn(int c) {
    return c == 'm' || c == 'n';
}

// One letter's rules. Returns true when a rule applied; k and m are the letters and phonemes it
// consumes, fail marks a rule that rejects the pairing.
bool letterRule(int ltr, int nl1, int nl2, int nl3, int pl1, int pl2, int P, int N1, int& k, int& m,
                bool& fail) {
    // Sets the counts and returns true, so that a rule can be written as a single return
    // statement.
    auto take = [&](int letters, int phonemes) {
        k = letters;
        m = phonemes;
        return true;
    };
    // A rejection also returns true: a rule was found and it said no. False is kept for letters
    // that have no case in the switch.
    auto reject = [&] {
        fail = true;
        return true;
    };
    // A silent consonant at the end of the word: the pronunciation must be used up, and the letter
    // must be the last one or be followed by a final s, which is consumed with it. In "petits" the
    // second t takes "ts" with no phoneme.
    auto final = [&] {
        if (P == H && nl1 == H)
            return take(1, 0);
        if (P == H && nl1 == 's' && nl2 == H)
            return take(2, 0);
        return reject();
    };
    // For u, û and ü read as a glide: accepted when a vowel letter follows to carry the syllable,
    // rejected otherwise.
    auto vowelNext = [&] { return isVowelLetter(nl1) ? take(1, 1) : reject(); };
    const bool Pee = P == 'E' || P == 'e';

    switch (ltr) {
    case 'a':
        // A double a with one phoneme is consumed as a pair, and the first letter carries the
        // code. When the next phoneme is an a as well, the pair is left alone and each letter
        // takes its own.
        if (P == 'a' && nl1 == 'a' && !in(N1, {'a', 'A'}))
            return take(2, 1);
        if (P == 'A' && nl1 == 'a' && !in(N1, {'a', 'A'}))
            return take(2, 1);
        if (in(P, {'a', 'A'}))
            return take(1, 1);
        if (in(P, {'o', 'O'}) && nl1 == 'u')
            return take(2, 1);
        if (Pee && nl1 == 'i')
            return take(2, 1);
        // The y is swallowed unless the next phoneme is i or j, which it has to supply itself. For
        // "pays" with the phonemes e and i this test fails, the later "ay" rule takes the a alone,
        // and y then matches i.
        if (Pee && nl1 == 'y' && !in(N1, {'i', 'j'}))
            return take(2, 1);
        if (Pee && nl1 == ICI)
            return take(2, 1);
        if (Pee && nl1 == 'y')
            return take(1, 1);
        if (P == AN && mn(nl1))
            return take(2, 1);
        if (P == ON && nl1 == 'o' && mn(nl2))
            return take(3, 1);
        if (P == IN && nl1 == 'e' && mn(nl2))
            return take(3, 1);
        if (P == AN && nl1 == 'e' && mn(nl2))
            return take(3, 1);
        if (P == IN && nl1 == 'i' && mn(nl2))
            return take(3, 1);
        // "août": three letters for one u, leaving the t to its own rules.
        if (P == 'u' && nl1 == 'o' && nl2 == UCI)
            return take(3, 1);
        if (Pee)
            return take(1, 1);
        return reject();
    case 'b':
        // Double consonants work the other way round from double vowels: the first letter is
        // silent and the second takes the phoneme, here and in the similar tests for the
        // consonants below. In "abbé" the codes of the two letters are 35 and b.
        if (P == 'b' && nl1 == 'b')
            return take(1, 0);
        if (P == 'b')
            return take(1, 1);
        if (P == 'p' && in(nl1, {'t', 'k', 'c', 'q', 'p', 's', 'f'}))
            return take(1, 1);
        if (P == 'p')
            return reject();
        // A final b is silent after m, as in "plomb", where o has already consumed the m as part
        // of its nasal.
        if (P == H && nl1 == H && pl1 == 'm')
            return take(1, 0);
        if (P == H && nl1 == 's' && nl2 == H && pl1 == 'm')
            return take(2, 0);
        return reject();
    case 'c':
        if (P == 'k' && nl1 == 'k')
            return take(1, 0);
        if (P == 'k' && nl1 == 'q' && nl2 == 'u')
            return take(1, 0);
        // A double c is one k unless a softening letter follows. "accord" makes the first c
        // silent; in "accent" this test fails, the first c takes k through the plain rule and the
        // second takes s before e.
        if (P == 'k' && nl1 == 'c' && !isSofteningLetter(nl2))
            return take(1, 0);
        if (P == 'k' && nl1 == 'h')
            return take(2, 1);
        if (P == 'k' && !isSofteningLetter(nl1))
            return take(1, 1);
        if (P == 'k')
            return reject();
        if (P == 's' && isSofteningLetter(nl1))
            return take(1, 1);
        if (P == 's' && nl1 == 'c' && isSofteningLetter(nl2) &&
            in(N1, {'i', 'e', 'E', 'a', 'A', 'O', 'o', 'u', 'y', '2', '9', '@', AN, IN, ON, UN}))
            return take(2, 1);
        if (P == 's')
            return reject();
        if (P == 'S' && nl1 == 'h')
            return take(2, 1);
        // Two phonemes for two letters. getLetterOut merges t and S into the single code TCH,
        // since a letter can hold one code.
        if (P == 't' && N1 == 'S' && nl1 == 'h')
            return take(2, 2);
        return final();
    case 'd':
        if (P == 'd' && nl1 == 'd')
            return take(1, 0);
        if (P == 'd')
            return take(1, 1);
        return final();
    case 'e':
        // The endings -et, -es, -er and -ez come first, because the plain e rules further down
        // would take the e alone and leave the silent consonant without a rule that fits.
        if (Pee && nl1 == 't' && nl2 == H)
            return take(2, 1);
        if (Pee && nl1 == 's' && nl2 == H && N1 == H)
            return take(2, 1);
        // The next phoneme decides whether the r is heard: "parler" ends in e and consumes "er",
        // while a following R leaves the r for its own case.
        if (P == 'e' && nl1 == 'r' && N1 != 'R')
            return take(2, 1);
        if (P == 'e' && nl1 == 'z' && nl2 == H)
            return take(2, 1);
        // The e is dropped here and the a that follows takes "ai" with the phoneme, as in "geai".
        if (Pee && nl1 == 'a' && nl2 == 'i')
            return take(1, 0);
        if (Pee && in(nl1, {'y', 'i'}) && !in(N1, {'i', 'j'}))
            return take(2, 1);
        if (P == 'E')
            return take(1, 1);
        if (P == '2' && nl1 == 'u')
            return take(2, 1);
        if (P == '9' && nl1 == 'u')
            return take(2, 1);
        if (P == '9')
            return take(1, 1);
        if (P == 'o' && nl1 == 'a' && nl2 == 'u')
            return take(3, 1);
        if (P == IN && mn(nl1))
            return take(2, 1);
        if (P == IN && nl1 == 'i' && mn(nl2))
            return take(3, 1);
        if (P == AN && mn(nl1))
            return take(2, 1);
        if (P == '@' && nl1 == 'u' && !in(N1, {'y', 'u', 'w', 'H'}))
            return take(2, 1);
        if (P == '@')
            return take(1, 1);
        if (P == 'e')
            return take(1, 1);
        // From here to the w test, an e that merely softens the g before it is silent and leaves
        // the phoneme to the next letter. In "mangeons" the g takes Z, this e takes nothing, "on"
        // takes the nasal and the final s is silent.
        if (in(P, {'a', 'A'}) && in(nl1, {'a', ACI}))
            return take(1, 0);
        if (in(P, {'O', 'o'}) && nl1 == 'o')
            return take(1, 0);
        if (P == AN && nl1 == 'a' && mn(nl2))
            return take(1, 0);
        if (P == ON && nl1 == 'o' && mn(nl2))
            return take(1, 0);
        if (P == 'w' && nl1 == 'o' && nl2 == 'i')
            return take(1, 0);
        // Mute endings once the pronunciation is used up: -e, -es and the verb ending -ent, so
        // "parlent" consumes its last three letters together.
        if (P == H && nl1 == H)
            return take(1, 0);
        if (P == H && nl1 == 's' && nl2 == H)
            return take(2, 0);
        if (P == H && nl1 == 'n' && nl2 == 't' && nl3 == H)
            return take(3, 0);
        if (P == 'i' && nl1 == 'e')
            return take(2, 1);
        if (nl1 == 'a')
            return P == 'i' ? take(2, 1) : reject();
        // What remains can be a mute e inside a word, as in "samedi", where P is already d. Before
        // a vowel letter, or while a vowel phoneme still waits, silence would put the two cursors
        // out of step, so the pairing is rejected.
        if ((isVowelLetter(nl1) && nl1 != 'a') ||
            in(P, {'i', 'a', 'A', 'O', 'o', 'u', '2', 'y', IN, AN, ON, UN}))
            return reject();
        return take(1, 0);
    case 'f':
        if (P == 'f' && nl1 == 'f')
            return take(1, 0);
        if (P == 'f')
            return take(1, 1);
        return reject();
    case 'g':
        if (P == 'g' && nl1 == 'g' && !isSofteningLetter(nl2))
            return take(1, 0);
        if (P == 'g' && nl1 == UTR)
            return take(2, 1);
        // The u is a mere spelling aid unless the next phoneme belongs to it. "guerre" consumes
        // "gu"; in "aiguille" the next phoneme is H, so g takes one letter and u takes the glide.
        if (P == 'g' && nl1 == 'u' && !in(N1, {'H', 'w', 'y', 'u'}))
            return take(2, 1);
        if (P == 'g' && nl1 == 'h')
            return take(2, 1);
        if (P == 'g' && !isSofteningLetter(nl1))
            return take(1, 1);
        if (P == 'g')
            return reject();
        if (P == 'Z' && isSofteningLetter(nl1))
            return take(1, 1);
        if (P == 'Z')
            return reject();
        // An i after "gn" is swallowed when no i or j phoneme follows for it: "compagnie" consumes
        // two letters, "châtaignier" three.
        if (P == 'J' && nl1 == 'n')
            return nl2 != 'i' || in(N1, {'j', 'i'}) ? take(2, 1) : take(3, 1);
        return reject();
    case 'h':
        // Silent whatever the phoneme is. An h in ch, ph, th and similar groups does not get here,
        // because the letter before has consumed it.
        return take(1, 0);
    case 'i':
        // One letter for two phonemes, as in "crier", which gives the merged code IY.
        if (P == 'i' && N1 == 'j' && isVowelLetter(nl1) && !in(nl1, {'i', ICI, ITR, 'y'}))
            return take(1, 2);
        if (P == 'i')
            return take(1, 1);
        // The groups il, ill and illi read as one j: "travail" consumes two letters, "travaille"
        // three and "joaillier" four, the last because no i or j phoneme follows for the second i.
        if (P == 'j' && nl1 == 'l') {
            if (nl2 != 'l')
                return take(2, 1);
            if (nl3 != 'i' || in(N1, {'i', 'j'}))
                return take(3, 1);
            return take(4, 1);
        }
        if (P == 'j' && isVowelLetter(nl1))
            return take(1, 1);
        if (in(P, {'a', 'A'}) && pl1 == 'o')
            return take(1, 1);
        if (P == IN && mn(nl1))
            return take(2, 1);
        if (P == UN && nl1 == 'n' && pl1 == 'u')
            return take(2, 1);
        return reject();
    case 'j':
        if (P == 'Z' || P == 'j')
            return take(1, 1);
        if (P == 'd')
            return take(2, 1);
        return reject();
    case 'k':
        if (P == 'k' && nl1 == 'k')
            return take(1, 0);
        if (P == 'k')
            return take(1, 1);
        return reject();
    case 'l':
        if (P == 'l' && nl1 == 'l')
            return take(1, 0);
        if (P == 'l')
            return take(1, 1);
        if (nl1 == 'l')
            return P == 'j' ? take(1, 0) : reject();
        // Second l of "ill" when the i was already read as a vowel. In "famille" the i takes i,
        // the first l is silent and this one takes j.
        if (P == 'j' && pl1 == 'l' && pl2 == 'i')
            return nl1 != 'i' || in(N1, {'i', 'j'}) ? take(1, 1) : take(2, 1);
        return reject();
    case 'm':
        if (P == 'm' && nl1 == 'm')
            return take(1, 0);
        if (P == 'm')
            return take(1, 1);
        return reject();
    case 'n':
        if (P == 'n' && nl1 == 'n')
            return take(1, 0);
        if (P == 'n')
            return take(1, 1);
        if (P == 'J' && in(nl1, {'h', 'g'}))
            return take(2, 1);
        if (P == 'N' && nl1 == 'g')
            return take(2, 1);
        return reject();
    case 'o':
        // "oa" counts as one sound unless an a phoneme follows: "coach" consumes both letters,
        // while "boa" leaves the a to its own rule.
        if (in(P, {'o', 'O'}))
            return nl1 == 'a' && !in(N1, {'a', 'A'}) ? take(2, 1) : take(1, 1);
        if (P == 'u' && in(nl1, {'u', UGR, UCI}))
            return take(2, 1);
        if (P == ON && mn(nl1))
            return take(2, 1);
        // "oi" is shared out: o takes w, and the i case accepts the a because it finds an o before
        // it.
        if (P == 'w' && in(nl1, {'i', ICI}) && in(N1, {'a', 'A'}))
            return take(1, 1);
        if (P == 'w' && nl1 == 'i' && nl2 == 'n' && N1 == IN)
            return take(1, 1);
        if (P == 'w' && nl1 == 'u' && isVowelLetter(nl2))
            return take(2, 1);
        if (P == 'w' && in(nl1, {EAG, EGR}))
            return take(1, 1);
        // Before y the o takes both w and a, since in "voyage" the y is needed for the j that
        // follows.
        if (P == 'w' && nl1 == 'y' && in(N1, {'a', 'A'}))
            return take(1, 2);
        if (in(P, {'2', '9'}) && nl1 == 'e' && nl2 == 'u')
            return take(1, 0);
        if (P == 'u' && nl1 == 'o')
            return take(2, 1);
        return reject();
    case 'p':
        if (P == 'f' && nl1 == 'h')
            return take(2, 1);
        if (P == 'p' && nl1 == 'p')
            return take(1, 0);
        if (P == 'p')
            return take(1, 1);
        if (P == H && nl1 == H)
            return take(1, 0);
        if (P == H && nl1 == 's' && nl2 == H)
            return take(1, 0);
        return reject();
    case 'q':
        if (P == 'k') {
            if (nl1 != 'u')
                return take(1, 1);
            // In "quoi" the w belongs to "oi", so the u must be consumed with the q before the
            // next test looks for a glide. In "équateur" the w is the u's own, and q takes one
            // letter.
            if (nl2 == 'o' || nl3 == 'i')
                return take(2, 1);
            if (in(N1, {'w', 'H'}))
                return take(1, 1);
            return take(2, 1);
        }
        return reject();
    case 'r':
        if (P != 'R')
            return reject();
        if (nl1 == 'h')
            return take(2, 1);
        // Usually one R for the pair, with the first r silent. When the pronunciation has two, as
        // "mourrai" may, the first r takes one and leaves the other to the second.
        if (nl1 == 'r')
            return N1 == 'R' ? take(1, 1) : take(1, 0);
        return take(1, 1);
    case 's':
        if (P == 's' && nl1 == 's')
            return take(1, 0);
        if (P == 'S' && nl1 == 'h')
            return take(2, 1);
        if (P == 'z' && isVowelLetter(nl1) && isVowelLetter(pl1))
            return take(1, 1);
        if (P == H && nl1 == H)
            return take(1, 0);
        if (P != 's')
            return reject();
        if (nl1 == 'c' && isSofteningLetter(nl2))
            return take(2, 1);
        if (nl1 == CCE)
            return take(2, 1);
        return take(1, 1);
    case 't':
        if (P == 't' && nl1 == 'h')
            return take(2, 1);
        if (P == 't' && nl1 == 't')
            return take(1, 0);
        if (P == 't')
            return take(1, 1);
        // (t read as s before i is decided in getLetterOut, which sees two phonemes ahead.)
        return final();
    case 'u':
        if (P == 'y')
            return take(1, 1);
        if (P == 'O' && nl1 == 'm' && N1 == 'm')
            return take(1, 1);
        if (P == 'H')
            return vowelNext();
        if (P == UN && mn(nl1))
            return take(2, 1);
        if (P == 'u')
            return take(1, 1);
        if (P == 'w')
            return vowelNext();
        // In "accueil" this takes "ue" with the vowel and leaves "il" for the j.
        if (in(P, {'9', '2'}) && nl1 == 'e' && nl2 == 'i' && nl3 == 'l')
            return take(2, 1);
        if (P == '9' && !isVowelLetter(nl1))
            return take(1, 1);
        return reject();
    case 'v':
        return P == 'v' ? take(1, 1) : reject();
    case 'w':
        return in(P, {'w', 'v'}) ? take(1, 1) : reject();
    case 'x':
        // Both phonemes must be there, because x is one letter and getLetterOut merges them into
        // KS or GZ.
        if (P == 'k')
            return N1 == 's' ? take(1, 2) : reject();
        if (P == 'g')
            return N1 == 'z' ? take(1, 2) : reject();
        if (P == H)
            return nl1 == H ? take(1, 0) : reject();
        if (P == 's')
            return take(1, 1);
        return reject();
    case 'y':
        if (P == 'j' && nl1 == 'i' && !in(N1, {'i', 'j'}))
            return take(2, 1);
        if (in(P, {'j', 'i'}))
            return take(1, 1);
        if (P == IN && mn(nl1))
            return take(2, 1);
        return reject();
    case 'z':
        if (P == 'z' && nl1 == 'z')
            return take(1, 0);
        if (P == 'z')
            return take(1, 1);
        if (P == 's' && pl1 == 't')
            return take(1, 1);
        if (P == 'Z' && nl1 == 'h')
            return take(2, 1);
        // "pizza" read with d and z gives one phoneme to each z.
        if (P == 'd' && nl1 == 'z')
            return take(1, 1);
        if (P == 't' && N1 == 's')
            return take(1, 2);
        return reject();
    case AGR:
    case ACI:
        return in(P, {'a', 'A'}) ? take(1, 1) : reject();
    case ATR:
        return in(P, {'a', 'A', 'E', 'e'}) ? take(1, 1) : reject();
    case CCE:
        return P == 's' ? take(1, 1) : reject();
    case EGR:
    case ETR:
        return P == 'E' ? take(1, 1) : reject();
    case EAG:
    case ECI:
        return in(P, {'e', 'E'}) ? take(1, 1) : reject();
    case ICI:
        if (P == 'i')
            return take(1, 1);
        if (in(P, {'a', 'A'}) && pl1 == 'o')
            return take(1, 1);
        if (P == IN && mn(nl1))
            return take(2, 1);
        return reject();
    case ITR:
        return in(P, {'i', 'j'}) ? take(1, 1) : reject();
    case OCI:
        return in(P, {'o', 'O'}) ? take(1, 1) : reject();
    case OTR:
        return in(P, {'O', 'o', '2', '9', '@'}) ? take(1, 1) : reject();
    case UGR:
        return P == 'y' ? take(1, 1) : reject();
    case UCI:
        if (P == 'y')
            return take(1, 1);
        if (P == 'H')
            return vowelNext();
        if (P == UN && mn(nl1))
            return take(2, 1);
        return reject();
    case UTR:
        if (P == 'y')
            return take(1, 1);
        if (P == 'H')
            return vowelNext();
        return reject();
    default:
        // No rule and no rejection: getLetterOut reports zero letters and zero phonemes, which
        // stops getWordLtsOut.
        return false;
    }
}

} // namespace

bool isSofteningLetter(int c) {
    return in(c, {'e', EGR, EAG, ECI, ETR, 'i', ICI, ITR, 'y'});
}

bool isVowelLetter(int c) {
    return in(c, {'a', 'e', 'i', 'o', 'u', 'y', AGR, ACI, ATR, EGR,
                  EAG, ECI, ETR, ICI, ITR, OCI, OTR, UGR, UCI, UTR});
}

bool isVowelPhoneme(int c) {
    // The nasal test is a range, so it relies on the nasal codes being contiguous with AN lowest
    // and UN highest.
    return in(c, {'2', '9', '@', 'A', 'E', 'O', 'a', 'e', 'i', 'o', 'u', 'y'}) ||
           (c >= AN && c <= UN);
}

// error is 0 on success, 1 for a rejected pairing and -1 for two phonemes that have no merged
// code. A letter without rules leaves error at 0 with both counts zero, so a caller must check the
// counts too.
int getLetterOut(int ltr, int nl1, int nl2, int nl3, int /*nl4*/, int pl1, int pl2, int P, int N1,
                 int N2, int /*prevPhoneme*/, int& letters, int& phonemes, int& error) {
    letters = 0;
    phonemes = 0;
    error = 0;
    int k = 0, m = 0;
    bool fail = false;
    bool applied = false;
    // t read as s before i ("nation", "patient", "démocratie"): the only rule that looks two
    // phonemes ahead.
    if (ltr == 't' && P == 's' && nl1 == 'i' &&
        ((nl2 == 'o' && nl3 == 'n' && N1 == 'j' && N2 == ON) ||
         (nl2 == 'e' && nl3 == 'n' && N1 == 'j' && N2 == IN) ||
         (nl2 == 'a' && N1 == 'j' && in(N2, {'a', 'o'})) ||
         (nl2 == 'o' && N1 == 'j' && in(N2, {'o', 'O'})) || (in(nl2, {'e', 'u'}) && N1 == 'j') ||
         (nl2 == 'e' && N1 == 'i'))) {
        // The t takes the s alone. In "nation" the i then takes j and "on" takes the nasal.
        k = 1;
        m = 1;
        applied = true;
    } else {
        applied = letterRule(ltr, nl1, nl2, nl3, pl1, pl2, P, N1, k, m, fail);
    }
    if (!applied)
        return kFrLtsSilent; // a letter without rules: nothing consumed
    if (fail) {
        error = 1;
        return kFrLtsSilent;
    }
    letters = k;
    phonemes = m;
    if (m == 0)
        return kFrLtsSilent;
    // For a single phoneme the output code is the phoneme's own value.
    if (m == 1)
        return P;
    if (m == 2) {
        // pairs and codes are parallel arrays, and the loop below has their length written out.
        // The two-phoneme rules in letterRule all have their pair here; a new one needs an entry
        // in both, or it ends in the mismatch message.
        const std::pair<int, int> pairs[] = {{'t', 'S'}, {'t', 's'}, {'k', 's'}, {'g', 'z'},
                                             {'i', 'j'}, {'w', 'a'}, {'w', 'A'}};
        const int codes[] = {TCH, TS, KS, GZ, IY, WA, WA2};
        for (int i = 0; i < 7; ++i)
            if (P == pairs[i].first && N1 == pairs[i].second)
                return codes[i];
    }
    std::printf("Mismatched letter sync! \n");
    error = -1;
    return kFrLtsSilent;
}

bool getWordLtsOut(std::wstring& word, std::wstring& pron, std::wstring& out, const char*,
                   const char*) {
    const long nw = static_cast<long>(word.size()), np = static_cast<long>(pron.size());
    // Prefilling with the silent code lets a group write its first letter only: "eau" read as o
    // becomes o, 35, 35.
    out.assign(word.size(), static_cast<wchar_t>(kFrLtsSilent));
    // Positions outside the word or the pronunciation read as H, which is how the rules recognize
    // a word's start and end.
    auto letter = [&](long i) {
        return i >= 0 && i < nw ? static_cast<int>(word[static_cast<size_t>(i)]) : H;
    };
    auto phoneme = [&](long i) {
        return i >= 0 && i < np ? static_cast<int>(pron[static_cast<size_t>(i)]) : H;
    };
    long li = 0, pi = 0;
    while (li < nw) {
        int letters = 0, phonemes = 0, error = 0;
        const int code =
            getLetterOut(letter(li), letter(li + 1), letter(li + 2), letter(li + 3), letter(li + 4),
                         letter(li - 1), letter(li - 2), phoneme(pi), phoneme(pi + 1),
                         phoneme(pi + 2), phoneme(pi - 1), letters, phonemes, error);
        if (code < 0 || code > 255)
            std::printf("Illegal pout?\n");
        out[static_cast<size_t>(li)] = static_cast<wchar_t>(code);
        // The second condition also prevents an endless loop, since neither cursor would move. On
        // failure out keeps the codes found so far.
        if (error != 0 || (letters == 0 && phonemes == 0))
            return false;
        li += letters;
        pi += phonemes;
    }
    // Phonemes left over after the last letter mean that the two do not match. An empty word
    // therefore succeeds only with an empty pronunciation.
    return pi >= np;
}
