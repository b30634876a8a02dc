// ARPAbet pronunciations (as in the English pronouncing dictionary) to syllables of X-SAMPA
// phonemes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "phonetics/phoneme.h"

namespace zelvar {

// One ARPAbet symbol: one or two phoneme codes and its stress digit (-1 when it carries none).
struct ARPAPhone {
    int32_t _x0 = 0;
    int32_t _x1 = 0;
    int32_t _stress = -1;

    ARPAPhone() = default;
    explicit ARPAPhone(int32_t a) : _x0(a) {}
    ARPAPhone(int32_t a, int32_t b) : _x0(a), _x1(b) {}
    ARPAPhone(int32_t a, int32_t b, int32_t stress) : _x0(a), _x1(b), _stress(stress) {}
    bool operator==(const ARPAPhone&) const = default;
};

// The fixed symbol table: 15 vowels bare and with each stress digit, and 24 consonants.
class ARPAConv {
public:
    ARPAConv();
    // The entry of a symbol, or (0, 0, -1) when the symbol is unknown.
    ARPAPhone get(const std::string& symbol) const;
    const std::map<std::string, ARPAPhone>& entries() const { return table_; }

private:
    std::map<std::string, ARPAPhone> table_;
};

extern const ARPAConv g_arpa;

// Appends one syllable per " - "-separated part of the pronunciation, also for an empty part.
// Unknown symbols are skipped. With keepStress, the top two bits of every phoneme's subtype carry
// the syllable's stress + 1 (the last stressed symbol of the syllable decides).
void arpa2xsampa(const std::string& pronunciation, PhonemeSyllables& syllables, bool keepStress);

} // namespace zelvar
