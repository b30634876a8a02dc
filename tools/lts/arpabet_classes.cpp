/*
 * Gives dictionary phones and class sounds the same numeric codes, so that they can be compared as
 * integers. A code is a symbol's position in one table, which parsePhone uses for dictionary
 * tokens and buildSounds for the class rows. The class sounds are built once, on the first call of
 * classSound, and shared afterwards.
 */
#include "tools/lts/arpabet_classes.h"

#include <array>
#include <string>

namespace ltstool {
namespace {

// The position is the code stored in Phone::base, and the vowels have to stay together at the
// front because isVowelBase is a plain range test.
constexpr std::array<const char*, kArpabetCount> kSymbols = {
    "AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY",
    "UH", "UW", "B",  "CH", "D",  "DH", "F",  "G",  "HH", "JH", "K",  "L",  "M",
    "N",  "NG", "P",  "R",  "S",  "SH", "T",  "TH", "V",  "W",  "Y",  "Z",  "ZH"};
constexpr int kVowels = 15; // the first fifteen symbols

// Bit s admits stress s: kPrimary is 2, kOther is 1 + 4 = 5 and kAny is 7. A row with kPrimary | 4
// takes stress 1 or 2 but not 0.
constexpr int kPrimary = 1 << 1;
constexpr int kOther = (1 << 0) | (1 << 2);
constexpr int kAny = 7;

// Symbols are separated by one blank. The stress field is a bit mask, not a stress digit, and
// stays 0 for rows without a vowel, where matchClass does not look at it. A row's position in the
// table is its class number.
struct Row {
    const char* sound;
    int stress;
};

// Class by class, in the order of the class table.
// clang-format off
constexpr std::array<Row, kClassesUsed> kRows = {{
    {"", 0},          {"IY", kPrimary}, {"IY", kOther},   {"IH", kPrimary}, {"IH", kOther},
    {"AY", kPrimary}, {"AY", kOther},   {"EY", kPrimary}, {"EY", kOther},   {"EH", kPrimary},
    {"EH", kOther},   {"AE", kPrimary}, {"AE", kOther},   {"AA", kPrimary}, {"AA", kOther},
    {"AO", kPrimary}, {"AO", kOther},   {"AW", kPrimary}, {"AW", kOther},
    // 'V' is a stressed AH, '@' the unstressed one.
    {"AH", 1 << 1},   {"AH", 1 << 2},   {"AH", 1 << 0},   {"ER", kPrimary}, {"ER", kOther},
    {"OW", kPrimary}, {"OW", kOther},   {"OY", kPrimary}, {"OY", kOther},   {"UW", kPrimary},
    {"UW", kOther},   {"UH", kPrimary}, {"UH", kOther},   {"W AW", kAny},   {"W AH", kPrimary | 4},
    {"W AH", 1},      {"W EY", kAny},   {"Y AH", 1},      {"Y UW", kPrimary}, {"Y UW", kOther},
    {"Y UH", kAny},   {"Y ER", kPrimary}, {"Y ER", kOther}, {"AH L", 1},    {"AH M", 1},
    {"M AE", kAny},   {"M AH", 1},      {"P", 0},         {"B", 0},         {"T", 0},
    {"D", 0},         {"K", 0},         {"G", 0},         {"F", 0},         {"V", 0},
    {"TH", 0},        {"DH", 0},        {"S", 0},         {"Z", 0},         {"CH", 0},
    {"JH", 0},        {"SH", 0},        {"ZH", 0},        {"HH", 0},        {"M", 0},
    {"N", 0},         {"N Y", 0},       {"NG", 0},        {"L", 0},         {"R", 0},
    {"Y", 0},         {"W", 0},         {"K S", 0},       {"G Z", 0},       {"K SH", 0},
    {"G ZH", 0},      {"T S", 0},
}};
// clang-format on

std::array<ClassSound, kClassesUsed> buildSounds() {
    std::array<ClassSound, kClassesUsed> out;
    for (size_t c = 0; c < kRows.size(); ++c) {
        std::string_view s = kRows[c].sound;
        // "W AH" yields 35 for W, then 2 for AH. At the last symbol find returns npos, so substr
        // takes the rest and the view becomes empty, ending the loop.
        while (!s.empty()) {
            const auto blank = s.find(' ');
            out[c].bases.push_back(static_cast<int8_t>(arpabetIndex(s.substr(0, blank))));
            s = blank == std::string_view::npos ? std::string_view{} : s.substr(blank + 1);
        }
        out[c].stressMask = kRows[c].stress;
    }
    return out;
}

} // namespace

int arpabetIndex(std::string_view symbol) {
    for (size_t i = 0; i < kSymbols.size(); ++i)
        if (symbol == kSymbols[i])
            return static_cast<int>(i);
    return -1;
}

const char* arpabetName(int base) {
    return base >= 0 && base < kArpabetCount ? kSymbols[static_cast<size_t>(base)] : "?";
}

bool isVowelBase(int base) {
    return base >= 0 && base < kVowels;
}

// "AH0" becomes base 2 with stress 0, and "K" becomes base 23 with stress -1. "K1" and "AH7" are
// refused, and out is written only once all checks have passed.
bool parsePhone(std::string_view token, Phone& out) {
    int stress = -1;
    if (!token.empty() && token.back() >= '0' && token.back() <= '9') {
        stress = token.back() - '0';
        token.remove_suffix(1);
    }
    const int base = arpabetIndex(token);
    if (base < 0 || stress > 2 || (stress >= 0 && !isVowelBase(base)))
        return false;
    out.base = static_cast<int8_t>(base);
    out.stress = static_cast<int8_t>(stress);
    return true;
}

const ClassSound& classSound(int cls) {
    // Initialised on the first call, and safely so with several threads; the returned references
    // stay valid until static objects are destroyed. A class out of range gets an empty sound with
    // mask 0, the same content as class 0.
    static const std::array<ClassSound, kClassesUsed> sounds = buildSounds();
    static const ClassSound none;
    return cls >= 0 && cls < kClassesUsed ? sounds[static_cast<size_t>(cls)] : none;
}

} // namespace ltstool
