// Letter-to-sound fallback of the English reader: the rules' phonemes for a word, syllabified.
#include <string>

#include "base/string_utils.h"
#include "phonetics/cmu_dict_reader.h"

#ifdef ZV_HAVE_CMU_LTS
#include "lts/cmu_lts.h"
#endif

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

} // namespace

void englishLetterSounds(const std::string& lowerWord, PhonemeSyllable& phonemes) {
#ifdef ZV_HAVE_CMU_LTS
    const std::string text = "#" + lowerWord + "#00";
    acme::cmuLts window;
    for (size_t i = 0; i < 4; ++i)
        window.shiftIn(static_cast<signed char>(text[i]));
    for (size_t i = 4; i < text.size(); ++i) {
        window.shiftIn(static_cast<signed char>(text[i]));
        int p[3] = {0, 0, 0};
        window.getPhonemes(p[0], p[1], p[2]);
        for (int code : p)
            if (code != 0)
                phonemes.emplace_back(code);
    }
#else
    // Built without the letter-to-sound rules: every letter reads as silent.
    (void)lowerWord;
    (void)phonemes;
#endif
}

bool englishLetterSoundsAvailable() {
#ifdef ZV_HAVE_CMU_LTS
    return true;
#else
    return false;
#endif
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
