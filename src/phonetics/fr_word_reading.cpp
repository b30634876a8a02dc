// One French word of a lyric line: the lookup text, the syllables' letter ranges, hyphen
// doubling, and what the word gives the joining step for elision and liaison.
#include <algorithm>
#include <cstring>

#include "phonetics/fr_dict.h"
#include "phonetics/fr_h_aspire.h"

namespace zelvar {

namespace {

bool isLigature(int c) {
    return c == 0xC6 || c == 0xE6 || c == 0x152 || c == 0x153;
}

int32_t code(const char* s) {
    return makePhonemeCode(s);
}

} // namespace

// Tests Latin-1 codes in either case by adding 32 to capitals, as 0xC9 becomes 0xE9. The
// multiplication and division signs lie in the range too, but are not in the list.
bool FrDict::isAccentedLetter(int c) {
    if (c < 192 || c > 255)
        return false;
    const int lower = c >= 224 ? c : c + 32;
    switch (lower) {
    case 0xE0:
    case 0xE2:
    case 0xE4:
    case 0xE7:
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
    case 0xEE:
    case 0xEF:
    case 0xF4:
    case 0xF6:
    case 0xF9:
    case 0xFB:
    case 0xFC:
        return true;
    default:
        return false;
    }
}

// Plain letters match in lower case only, so text is lowered first. The two cedilla codes count as
// accented letters but are consonants, hence their exclusion.
bool FrDict::isVowel(int c) {
    switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
        return true;
    default:
        return isAccentedLetter(c) && c != 0xE7 && c != 0xC7;
    }
}

// Takes the last written letter, not the last sound; 0 means that the letter lends nothing to the
// next word.
int32_t FrDict::getLiaisonPh(int letter) {
    switch (letter) {
    case 'd':
    case 't':
        return code("t");
    case 'f':
        return code("v");
    case 'g':
        return code("g");
    case 'l':
        return code("j");
    case 'n':
        return code("n");
    case 'p':
        return code("p");
    case 'r':
        return code("R");
    case 's':
    case 'x':
    case 'z':
        return code("z");
    default:
        return 0;
    }
}

// The order of the two words matters: 'A' before 'N' qualifies, 'N' before 'A' does not. One
// matching pair is enough.
bool FrDict::getPossibleLiaison(const char* prevType, const char* type) {
    auto p = [&](char c) { return hasWordType(prevType, c); };
    auto t = [&](char c) { return hasWordType(type, c); };
    return (p('D') && (t('N') || t('A') || t('V'))) ||
           (p('S') && (t('D') || t('N') || t('A') || t('V'))) || (p('A') && t('N')) ||
           (p('P') && (t('P') || t('V'))) || (p('V') && t('P')) ||
           (p('R') && (t('A') || t('R') || t('V'))) ||
           // A number before its noun (vingt ans, dix amis); quand before il, elle, on.
           (p('M') && t('N')) || (matchWordType(prevType, "Cs") && isSubjectPronoun(type));
}

bool FrDict::isSubjectPronoun(const char* type) {
    return matchWordType(type, "Pp???n");
}

bool FrDict::isHAspire(const std::string& text) {
    static const char* const kWhole[] = {"has", "hi",  "hip",  "hit", "hoc",
                                         "hot", "hun", "huns", "huro"};
    // These short words must match in full: taken as beginnings, "hi" would also catch "hiver",
    // whose h is mute.
    for (const char* w : kWhole)
        if (text == w)
            return true;
    // Any entry that begins the text counts, also one that a longer entry next to it would hide
    // from a plain halving search (hachis begins with hach, not with hachich).
    for (int i = 0; i < hAspirWordNb; ++i) {
        const char* entry = hAspirWordStart[i];
        const size_t n = std::strlen(entry);
        if (text.size() >= n && text.compare(0, n, entry) == 0)
            return true;
    }
    return false;
}

// Judges by spelling and first sound together, because neither settles the cases of y, h and w
// alone. Expects lower-case text.
bool FrDict::getStartsWithVowel(const std::string& text, const PhonemeSyllable& first) {
    if (first.empty() || text.empty())
        return false;
    const int c = static_cast<unsigned char>(text[0]);
    // An initial y counts when it is read i; read as a glide it falls into the v to z range below
    // and is refused.
    if (c == 'y' && first[0].code == code("i"))
        return true;
    if (c == 'b' || c == 'c' || c == 0xE7 || c == 'd' || c == 'f' || c == 'g' ||
        (c >= 'j' && c <= 'n') || (c >= 'p' && c <= 't') || (c >= 'v' && c <= 'z'))
        return false;
    if (c == 'h')
        return !isHAspire(text); // an h muet lets the liaison through, an h aspiré stops it
    // A vowel spelling that sounds w is refused, as in "oui", unless it starts with "oi", as in
    // "oiseau".
    return !(first[0].code == code("w") && text.compare(0, 2, "oi") != 0);
}

// Finds where each syllable starts in the token, then expands hyphen repeats. A list of n
// syllables gets n - 1 boundaries, boundaries[j] being the start of syllable j + 1; both steps
// keep that count and the ascending order.
bool FrDict::applySyllableDoubling(const std::string& text, PhonemeSyllables& syllables,
                                   const std::vector<int>& repeats, std::vector<int>& boundaries,
                                   const std::vector<int>& letterChars, int tokenLength) const {
    const int len = static_cast<int>(text.size());
    const size_t n = syllables.size();
    std::vector<int> b;
    if (n >= 2) {
        // Where the letter-to-sound syllable count of the rest of the word drops, a syllable
        // begins.
        size_t remaining = n;
        PhonemeSyllables scratch;
        // Counts the syllables of each suffix. If "papa" and "apa" give 2 and "pa" gives 1, the
        // drop at index 2 makes b {2} and the ranges "pa" and "pa".
        for (int i = 0; i < len && b.size() < n - 1; ++i) {
            scratch.clear();
            getEntryLts(text.substr(static_cast<size_t>(i)), scratch);
            const size_t m = scratch.size();
            while (m < remaining && b.size() < n - 1) {
                b.push_back(i);
                --remaining;
            }
            remaining = std::min(remaining, m);
        }
        // The given syllables need not match the letter-to-sound count, so cuts that were not
        // found are put at the end, for the vowel pass to move.
        while (b.size() < n - 1)
            b.push_back(len);
        // Every range must hold a vowel letter.
        const int nb = static_cast<int>(b.size());
        auto rangeStart = [&](int j) { return j > 0 ? b[static_cast<size_t>(j - 1)] : 0; };
        auto rangeEnd = [&](int j) { return j < nb ? b[static_cast<size_t>(j)] : len; };
        auto letter = [&](int i) {
            return static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        };
        for (int j = 0; j <= nb; ++j) {
            const int s = std::clamp(rangeStart(j), 0, len), e = std::clamp(rangeEnd(j), 0, len);
            bool hasVowel = false;
            for (int i = s; i < e && !hasVowel; ++i)
                hasVowel = isVowel(letter(i));
            if (hasVowel)
                continue;
            // A last range without a vowel moves its start back to the nearest one: in "table"
            // with a cut at 5, the start goes to 4 and the range becomes "e".
            if (j > 0 && e == len) {
                int start = s;
                while (start > 0 && !(start < len && isVowel(letter(start))))
                    --start;
                b[static_cast<size_t>(j - 1)] = start;
                // Earlier cuts at or past the moved one are pulled left in turn, one letter
                // further each while k + 1 letters remain before them.
                for (int k = j - 2;
                     k >= 0 && b[static_cast<size_t>(k)] >= b[static_cast<size_t>(k + 1)]; --k) {
                    int v = b[static_cast<size_t>(k + 1)];
                    if (v - 1 >= k + 1)
                        --v;
                    b[static_cast<size_t>(k)] = v;
                }
            } else if (j < nb) {
                // Another range without a vowel is extended through the next one: "st" at the
                // start of "stabi" becomes "sta", its cut going from 2 to 3.
                int end = e;
                while (end < len && !isVowel(letter(end)))
                    ++end;
                b[static_cast<size_t>(j)] = std::min(end + 1, len);
                // Later cuts that were overtaken are pushed right in turn, one letter further each
                // while the ranges after them can still have a letter.
                for (int k = j + 1;
                     k < nb && b[static_cast<size_t>(k - 1)] >= b[static_cast<size_t>(k)]; ++k) {
                    int v = b[static_cast<size_t>(k - 1)];
                    if (v + 1 <= len + k - nb)
                        ++v;
                    b[static_cast<size_t>(k)] = std::min(v, len);
                }
            }
        }
    }
    // From letters of the lookup text to characters of the token.
    boundaries.clear();
    // Letters and token characters differ by hyphens, repeated letters and ligatures, so each cut
    // goes through letterChars. A cut at the end becomes tokenLength, and the running maximum
    // keeps the list from decreasing.
    for (int x : b) {
        const int v = x >= 0 && x < len && static_cast<size_t>(x) < letterChars.size()
                          ? letterChars[static_cast<size_t>(x)]
                          : tokenLength;
        boundaries.push_back(boundaries.empty() ? v : std::max(v, boundaries.back()));
    }

    // Hyphen doubling ("lo-o-ove"): the syllable holding the letter is cut after its vowel and
    // repeated once per repetition; each repetition covers its hyphen and its letter.
    for (size_t i = 0; i < repeats.size() && i < letterChars.size(); ++i) {
        const int r = repeats[i];
        if (r <= 0 || syllables.empty())
            continue;
        const int p = letterChars[i];
        size_t s = 0;
        // The number of boundaries at or before p is the index of the syllable holding the letter.
        // Cuts inserted for earlier letters are in the list already and are counted too.
        while (s < boundaries.size() && boundaries[s] <= p)
            ++s;
        s = std::min(s, syllables.size() - 1);
        PhonemeSyllable whole = syllables[s];
        long f = -1;
        // The last phoneme is not tested, because it is the fallback anyway: p a gives the head p
        // a and the rest a.
        for (size_t k = 0; k + 1 < whole.size(); ++k) {
            if (isAVowel(whole[k])) {
                f = static_cast<long>(k);
                break;
            }
        }
        if (f < 0)
            f = static_cast<long>(whole.size()) - 1;
        PhonemeSyllable head, vowelOnly, rest;
        if (f >= 0) {
            head.assign(whole.begin(), whole.begin() + f + 1);
            rest.assign(whole.begin() + f, whole.end());
            vowelOnly.assign(whole.begin() + f, whole.begin() + f + 1);
        }
        // syllable s, then r - 1 copies holding the vowel, then the vowel with the rest.
        syllables[s] = head;
        PhonemeSyllables added(static_cast<size_t>(r), vowelOnly);
        added.back() = rest;
        syllables.insert(syllables.begin() + static_cast<long>(s) + 1, added.begin(), added.end());
        std::vector<int> cuts;
        for (int t = 0; t < r; ++t)
            cuts.push_back(p + 1 + 2 * t);
        // r syllables were added, so r cuts go in as well, ahead of the old end of syllable s.
        boundaries.insert(boundaries.begin() + static_cast<long>(s), cuts.begin(), cuts.end());
        for (size_t k = 1; k < boundaries.size(); ++k)
            boundaries[k] = std::max(boundaries[k], boundaries[k - 1]);
    }
    return true;
}

void FrDict::procFrench(const std::wstring& token, PhonemeSyllables& syllables,
                        FrDictMergeFlags& flags, std::vector<int>& boundaries, const char* prevType,
                        const char* prevPrevType) {
    flags = FrDictMergeFlags();
    boundaries.clear();
    // text and letterChars grow together, one token index per letter, so that letter positions can
    // later be mapped back to the token.
    std::string text;
    std::vector<int> letterChars, repeats;
    for (size_t k = 0; k < token.size() && text.size() < kMaxWordLetters; ++k) {
        const int c = static_cast<int>(token[k]);
        const int at = static_cast<int>(k);
        if (c == '-') {
            if (!text.empty()) {
                if (repeats.size() < text.size())
                    repeats.resize(text.size(), 0);
                ++repeats[text.size() - 1];
            }
            ++k; // the repeated letter
            continue;
        }
        if (isLigature(c)) {
            const bool ae = c == 0xC6 || c == 0xE6;
            text += ae ? "ae" : "oe";
            letterChars.push_back(at);
            letterChars.push_back(at);
            continue;
        }
        int b = c;
        if (c >= 'A' && c <= 'Z')
            b = c + 32;
        else if (c >= 192 && c <= 223)
            b = c + 32;
        text.push_back(static_cast<char>(static_cast<unsigned char>(b & 0xFF)));
        letterChars.push_back(at);
    }

    std::string type;
    getEntry(text, syllables, type, prevType, prevPrevType);
    flags.type = type;
    if (!text.empty() && !syllables.empty() && !syllables.back().empty()) {
        const int32_t liaison = getLiaisonPh(static_cast<unsigned char>(text.back()));
        const int32_t last = syllables.back().back().code;
        // When the word ends in a vowel sound its final consonant letter is silent and free for
        // liaison, as the t of "petit". After a consonant sound one of the two exceptions below
        // must apply.
        if (isAVowel(syllables.back().back())) {
            flags.liaisonPhoneme = liaison;
        } else if (isSubjectPronoun(type.c_str()) && text.back() == 's') {
            flags.liaisonPhoneme = liaison; // ils, elles: the silent s after a sounded l
        } else if (hasWordType(type.c_str(), 'M') &&
                   ((liaison == code("z") && last == code("s")) ||
                    (liaison == code("v") && last == code("f")))) {
            flags.liaisonPhoneme = liaison; // dix, six, neuf voice their last consonant
            flags.liaisonReplacesLast = true;
        }
    }
    flags.hourOrYear = text == "an" || text == "ans" || text == "heure" || text == "heures";
    if (!syllables.empty())
        flags.startsWithVowel = getStartsWithVowel(text, syllables.front());
    applySyllableDoubling(text, syllables, repeats, boundaries, letterChars,
                          static_cast<int>(token.size()));

    bool lastHasVowel = false;
    if (!syllables.empty())
        for (const phoneme_t& p : syllables.back())
            lastHasVowel = lastHasVowel || isAVowel(p);
    // An elided word such as "l'" has no vowel to carry a syllable, so it is marked for merging
    // with the next word; with a vowel in its last syllable it is not. A lone "t" is marked
    // whatever its sounds.
    flags.mergeNext =
        (!text.empty() && text.back() == '\'' && !syllables.empty() && !lastHasVowel) ||
        text == "t";
}

} // namespace zelvar
