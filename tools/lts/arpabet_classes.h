// ARPAbet phones as the pronouncing dictionary writes them, and the ARPAbet sound of every
// English phoneme class, which the aligner matches against dictionary pronunciations.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ltstool {

inline constexpr int kArpabetCount = 39;

struct Phone {
    int8_t base = -1;   // index of the ARPAbet symbol
    int8_t stress = -1; // 0, 1, 2 on vowels when the dictionary marks it, -1 otherwise
    bool operator==(const Phone&) const = default;
};

int arpabetIndex(std::string_view symbol); // -1 when unknown
const char* arpabetName(int base);
bool isVowelBase(int base);

// "AH0", "K", "ER": false for an unknown symbol, a digit on a consonant or a bad stress.
bool parsePhone(std::string_view token, Phone& out);

// The ARPAbet of one class: its symbols and, for the vowel among them, which stress marks it
// stands for (bit s for stress s). The first of a pair of equal classes is the stressed one.
struct ClassSound {
    std::vector<int8_t> bases;
    int stressMask = 0;
};
inline constexpr int kClassesUsed = 76;
const ClassSound& classSound(int cls);

} // namespace ltstool
