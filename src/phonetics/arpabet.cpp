/*
 * Turns pronunciations in ARPAbet symbols into syllables of X-SAMPA phoneme codes. Two constant
 * tables give one or two sounds per symbol, and the ARPAConv constructor expands them into a map
 * that also holds the vowels with their stress digits. arpa2xsampa splits the text into syllables
 * and symbols, looks these up in the shared g_arpa and appends the codes. Because g_arpa is built
 * during static initialisation, arpa2xsampa must not be called from static initialisers in other
 * source files.
 */
#include "phonetics/arpabet.h"

#include <vector>

#include "base/string_utils.h"

namespace zelvar {

namespace {

// A null second marks a single sound; a diphthong such as EY uses both fields, e and I.
struct VowelRow {
    const char* symbol;
    const char* first;
    const char* second;
};

constexpr VowelRow kVowels[] = {
    {"AO", "O", nullptr}, {"AA", "A", nullptr}, {"IY", "i", nullptr},  {"UW", "u", nullptr},
    {"EH", "E", nullptr}, {"IH", "I", nullptr}, {"UH", "U", nullptr},  {"AH", "@", nullptr},
    {"AE", "{", nullptr}, {"EY", "e", "I"},     {"AY", "A", "I"},      {"OW", "o", "U"},
    {"AW", "{", "U"},     {"OY", "O", "I"},     {"ER", "@`", nullptr},
};

struct ConsonantRow {
    const char* symbol;
    const char* first;
    const char* second;
};

constexpr ConsonantRow kConsonants[] = {
    {"P", "p", nullptr},  {"B", "b", nullptr},   {"T", "t", nullptr},  {"D", "d", nullptr},
    {"K", "k", nullptr},  {"G", "g", nullptr},   {"CH", "t", "S"},     {"JH", "d", "Z"},
    {"F", "f", nullptr},  {"V", "v", nullptr},   {"TH", "T", nullptr}, {"DH", "D", nullptr},
    {"S", "s", nullptr},  {"Z", "z", nullptr},   {"SH", "S", nullptr}, {"ZH", "Z", nullptr},
    {"HH", "h", nullptr}, {"M", "m", nullptr},   {"N", "n", nullptr},  {"NG", "N", nullptr},
    {"L", "l", nullptr},  {"R", "r\\", nullptr}, {"Y", "j", nullptr},  {"W", "w", nullptr},
};

int32_t codeOrZero(const char* s) {
    return s ? makePhonemeCode(s) : 0;
}

} // namespace

// Each vowel gets four keys, such as EY, EY0, EY1 and EY2, where the bare one carries stress -1
// for "not given". The entries for AH1 and AH2 must follow the loop, as they replace what it
// stored.
ARPAConv::ARPAConv() {
    for (const VowelRow& v : kVowels) {
        const std::string base = v.symbol;
        const int32_t a = codeOrZero(v.first), b = codeOrZero(v.second);
        table_[base] = ARPAPhone(a, b, -1);
        for (int stress = 0; stress <= 2; ++stress)
            table_[base + char('0' + stress)] = ARPAPhone(a, b, stress);
    }
    // Stressed AH is the open-mid back vowel, unstressed AH the schwa.
    table_["AH1"] = ARPAPhone(makePhonemeCode("V"), 0, 1);
    table_["AH2"] = ARPAPhone(makePhonemeCode("V"), 0, 2);
    for (const ConsonantRow& c : kConsonants)
        table_[c.symbol] = ARPAPhone(codeOrZero(c.first), codeOrZero(c.second));
}

ARPAPhone ARPAConv::get(const std::string& symbol) const {
    auto it = table_.find(symbol);
    return it == table_.end() ? ARPAPhone() : it->second;
}

const ARPAConv g_arpa;

// Appends to syllables without clearing it. "HH AH0 - L OW1" adds two syllables: h @ and l o U.
void arpa2xsampa(const std::string& pronunciation, PhonemeSyllables& syllables, bool keepStress) {
    // Fresh vectors each time: the tokenizer appends nothing to a non-empty vector when the text
    // holds no separator.
    std::vector<std::string> parts;
    PSimpleStringTokenizer(pronunciation, " - ", parts);
    for (const std::string& part : parts) {
        std::vector<std::string> symbols;
        PSimpleStringTokenizer(part, " ", symbols);
        PhonemeSyllable syllable;
        int stress = -1;
        for (const std::string& symbol : symbols) {
            if (symbol.empty())
                continue;
            const ARPAPhone phone = g_arpa.get(symbol);
            // A symbol without a first code is skipped, and the rest of its syllable still counts.
            if (phone._x0 == 0)
                continue;
            syllable.emplace_back(phone._x0);
            if (phone._x1 != 0)
                syllable.emplace_back(phone._x1);
            // If several symbols in a syllable carry a stress, the last one wins.
            if (phone._stress != -1)
                stress = phone._stress;
        }
        if (keepStress && stress >= 0) {
            // Stress 0, 1 and 2 become 64, 128 and 192 in the top two bits, on every phoneme of
            // the syllable. Zero there is left to mean that no stress is recorded.
            for (phoneme_t& p : syllable)
                p.subtype = static_cast<uint8_t>(p.subtype | ((stress + 1) * 64));
        }
        // A syllable is added even if none of its symbols was known, so the number of syllables
        // still matches the parts of the text.
        syllables.push_back(std::move(syllable));
    }
}

} // namespace zelvar
