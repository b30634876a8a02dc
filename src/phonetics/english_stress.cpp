// The vowel rule after a word is read, and function-word demotion in prosody mode.
#include <algorithm>
#include <string>

#include "phonetics/cmu_dict_reader.h"

namespace zelvar {

namespace {

// Searched in order; "THIS" is in twice, as it always was.
constexpr const char* kFunctionWords[] = {
    "A",    "AN",    "AND",   "ARE",    "AS",    "AT",     "BE",     "BIT",    "BUT",
    "BY",   "CAN'T", "DON'T", "FOR",    "FROM",  "HAS",    "HAVE",   "HE",     "HE'LL",
    "HE'S", "HER",   "HIM",   "HIS",    "I",     "I'LL",   "I'M",    "I'VE",   "IN",
    "IS",   "IT",    "IT'S",  "ITS",    "ME",    "MY",     "NOT",    "OF",     "ON",
    "OR",   "OUR",   "SHE",   "SHE'LL", "SHE'S", "THAN",   "THAT",   "THE",    "THEIR",
    "THEM", "THESE", "THEY",  "THIS",   "THOSE", "THIS",   "TO",     "UPON",   "US",
    "WE",   "WHAT",  "WHICH", "WITH",   "YOU",   "YOU'LL", "YOU'RE", "YOU'VE", "YOUR"};
// The repeated entry counts towards the 63, so adding or removing a word means changing this
// number too.
static_assert(sizeof(kFunctionWords) / sizeof(kFunctionWords[0]) == 63);

// Sits in the top two bits of a phoneme's subtype, apart from the low six bits that demotion
// keeps.
constexpr uint8_t kUnstressedMark = 0x40;

} // namespace

// Works on the last count syllables, so a caller passes the number the word has just appended.
// Zero or a negative count changes nothing, and a count above the list's size covers the whole
// list. With 5 syllables and a count of 2, indices 3 and 4 are visited.
bool CMUDictReader::applyAccent(int count, PhonemeSyllables& syllables) {
    const int32_t bigO = makePhonemeCode("O"), smallO = makePhonemeCode("o");
    const int32_t i = makePhonemeCode("I"), r = makePhonemeCode("r\\");
    const size_t n = count > 0 ? std::min(static_cast<size_t>(count), syllables.size()) : 0;
    for (size_t s = syllables.size() - n; s < syllables.size(); ++s) {
        PhonemeSyllable& syllable = syllables[s];
        // Writing the bound as k + 1 keeps an empty syllable from wrapping below zero. The two
        // codes must be in the same syllable for the change to happen.
        for (size_t k = 0; k + 1 < syllable.size(); ++k) {
            if (syllable[k].code == bigO &&
                (syllable[k + 1].code == i || syllable[k + 1].code == r))
                syllable[k].code = smallO;
        }
    }
    return true;
}

// The comparison is exact, so the word must come in upper case with its apostrophe.
void CMUDictReader::checkForAccentDemotion(const std::string& upperWord,
                                           PhonemeSyllables& syllables) {
    if (syllables.empty())
        return;
    for (const char* word : kFunctionWords) {
        if (upperWord == word) {
            // Only the last syllable is marked. Clearing the top two bits first replaces an
            // earlier mark: 0x85 becomes 0x05, then 0x45.
            for (phoneme_t& p : syllables.back())
                p.subtype = static_cast<uint8_t>((p.subtype & 0x3F) | kUnstressedMark);
            return;
        }
    }
}

} // namespace zelvar
