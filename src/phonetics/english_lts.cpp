// Letter-to-sound fallback of the English reader: the rules' phonemes for a word, syllabified.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/string_utils.h"
#include "phonetics/cmu_dict_reader.h"

#include "lts/cmu_lts.h"

namespace zelvar {

namespace {

constexpr int32_t kCodeS = makePhonemeCode("S");
constexpr int32_t kCodeZ = makePhonemeCode("Z");
constexpr int32_t kCodeT = makePhonemeCode("t");
constexpr int32_t kCodeD = makePhonemeCode("d");

bool isStop(int32_t c) {
    for (const char* s : {"p", "t", "k", "b", "d", "g"})
        if (c == makePhonemeCode(s))
            return true;
    return false;
}

bool isLiquidOrGlide(int32_t c) {
    for (const char* s : {"l", "r\\", "j", "w"})
        if (c == makePhonemeCode(s))
            return true;
    return false;
}

// d and c stay together at the start of a syllable.
bool isOnsetPair(int32_t d, int32_t c) {
    return (isLiquidOrGlide(c) && isStop(d)) || (c == kCodeS && d == kCodeT) ||
           (c == kCodeZ && d == kCodeD);
}

bool isDiphthong(int32_t a, int32_t b) {
    static constexpr const char* kPairs[][2] = {{"e", "I"}, {"o", "U"}, {"A", "I"},
                                                {"{", "U"}, {"o", "I"}, {"O", "I"}};
    for (const auto& pair : kPairs)
        if (a == makePhonemeCode(pair[0]) && b == makePhonemeCode(pair[1]))
            return true;
    return false;
}

// Slides the rules' window over a framed text ("#" + letters + the three characters that follow
// them) and appends the phonemes of each letter; letterStarts, when given, gets the index in out
// where each letter's phonemes begin.
void readFramed(const std::string& text, PhonemeSyllable& out, std::vector<size_t>* letterStarts) {
    acme::cmuLts window;
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        window.shiftIn(static_cast<signed char>(text[i]));
    for (size_t i = 4; i < text.size(); ++i) {
        if (letterStarts)
            letterStarts->push_back(out.size());
        window.shiftIn(static_cast<signed char>(text[i]));
        int p[3] = {0, 0, 0};
        window.getPhonemes(p[0], p[1], p[2]);
        for (int code : p)
            if (code != 0)
                out.emplace_back(code);
    }
}

} // namespace

void englishLetterSounds(const std::string& lowerWord, PhonemeSyllable& phonemes) {
    readFramed("#" + lowerWord + "#00", phonemes, nullptr);
}

void syllabifyLtsPhonemes(const PhonemeSyllable& phonemes, PhonemeSyllables& syllables) {
    PhonemeSyllable cur;
    bool previousWasVowel = false;
    bool vowelSeen = false;
    for (const phoneme_t& x : phonemes) {
        const bool vowel = isAVowel(x);
        if (vowel && !previousWasVowel && vowelSeen && !cur.empty()) {
            PhonemeSyllable moved;
            const phoneme_t c = cur.back();
            cur.pop_back();
            if (!cur.empty() && isOnsetPair(cur.back().code, c.code)) {
                moved.push_back(cur.back());
                cur.pop_back();
            }
            moved.push_back(c);
            syllables.push_back(std::move(cur));
            cur = std::move(moved);
        } else if (vowel && previousWasVowel && !cur.empty() &&
                   !isDiphthong(cur.back().code, x.code)) {
            syllables.push_back(std::move(cur));
            cur.clear();
        }
        cur.push_back(x);
        if (vowel)
            vowelSeen = true;
        previousWasVowel = vowel;
    }
    syllables.push_back(std::move(cur));
}

int countLtsSyllables(const PhonemeSyllable& phonemes) {
    // Each syllable but the last is closed by a vowel: after a consonant once a vowel was seen, or
    // right after a vowel it does not form a diphthong with.
    int count = 1;
    bool vowelSeen = false, previousWasVowel = false;
    int32_t previous = 0;
    for (const phoneme_t& x : phonemes) {
        const bool vowel = isAVowel(x);
        if (vowel && ((!previousWasVowel && vowelSeen) ||
                      (previousWasVowel && !isDiphthong(previous, x.code))))
            ++count;
        vowelSeen = vowelSeen || vowel;
        previousWasVowel = vowel;
        previous = x.code;
    }
    return count;
}

namespace {

// One step of countLtsSyllables: does x, following prev, close a syllable?
bool closesSyllable(bool vowelSeen, bool previousWasVowel, int32_t previous, const phoneme_t& x) {
    if (!isAVowel(x))
        return false;
    return (!previousWasVowel && vowelSeen) || (previousWasVowel && !isDiphthong(previous, x.code));
}

} // namespace

std::vector<int> suffixSyllableCounts(const std::string& lowerWord) {
    // A letter's phonemes depend only on the three letters either side of it, so every suffix
    // reads as the whole word from its fourth letter on: read the word once, read only the first
    // three letters of each suffix afresh, and count the rest from a table built backwards. This
    // keeps a word of thousands of letters linear instead of quadratic.
    const size_t n = lowerWord.size();
    std::vector<int> counts(n, 1);
    if (n == 0)
        return counts;
    const std::string framed = lowerWord + "#00";
    auto readLetters = [&](size_t from, size_t letters, PhonemeSyllable& out,
                           std::vector<size_t>* letterStarts) {
        // Appended, not "#" + substr: GCC 12 at -O3 mistakes that for an overlapping copy.
        std::string text = "#";
        text.append(framed, from, letters + 3);
        readFramed(text, out, letterStarts);
    };
    PhonemeSyllable whole;
    std::vector<size_t> letterStart;
    readLetters(0, n, whole, &letterStart);
    letterStart.push_back(whole.size());

    // after[t][seen]: syllables closed after phoneme t, given that t was read and a vowel was
    // (seen = 1) or was not (seen = 0) met up to and including it.
    const size_t total = whole.size();
    std::vector<char> vowel(total); // looked up once: the vowel test searches a table
    for (size_t t = 0; t < total; ++t)
        vowel[t] = isAVowel(whole[t]) ? 1 : 0;
    auto closes = [&](bool seen, bool previousWasVowel, int32_t previous, size_t t) {
        return vowel[t] && ((!previousWasVowel && seen) ||
                            (previousWasVowel && !isDiphthong(previous, whole[t].code)));
    };
    std::vector<std::array<int, 2>> after(total, {0, 0});
    for (size_t t = total; t-- > 1;) {
        for (int seen = 0; seen < 2; ++seen) {
            const int nextSeen = seen || vowel[t];
            const int tail = t + 1 < total ? after[t][nextSeen] : 0;
            after[t - 1][seen] = (closes(seen, vowel[t - 1], whole[t - 1].code, t) ? 1 : 0) + tail;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t headLetters = std::min<size_t>(3, n - i);
        PhonemeSyllable head;
        readLetters(i, headLetters, head, nullptr);
        int count = 1;
        bool seen = false, previousWasVowel = false;
        int32_t previous = 0;
        for (const phoneme_t& x : head) {
            count += closesSyllable(seen, previousWasVowel, previous, x) ? 1 : 0;
            seen = seen || isAVowel(x);
            previousWasVowel = isAVowel(x);
            previous = x.code;
        }
        const size_t t0 = letterStart[i + headLetters];
        if (t0 < total) {
            count += closes(seen, previousWasVowel, previous, t0) ? 1 : 0;
            count += after[t0][seen || vowel[t0]];
        }
        counts[i] = count;
    }
    return counts;
}

int CMUDictReader::ltsSyllableCount(const std::string& lowerWord) const {
    PhonemeSyllable phonemes;
    (letterSounds_ ? letterSounds_ : englishLetterSounds)(lowerWord, phonemes);
    return countLtsSyllables(phonemes);
}

bool CMUDictReader::getEntryLts(const std::string& word, PhonemeSyllables& syllables) {
    const size_t first = syllables.size();
    std::string lower;
    lowercase(word, lower);
    PhonemeSyllable phonemes;
    (letterSounds_ ? letterSounds_ : englishLetterSounds)(lower, phonemes);
    syllabifyLtsPhonemes(phonemes, syllables);
    if (keepStress && syllables.size() - first >= 2) {
        for (phoneme_t& p : syllables[first])
            p.subtype = static_cast<uint8_t>(p.subtype | 0x80);
    }
    return true;
}

} // namespace zelvar
