// Phoneme codes, the 8-byte phoneme record, base phoneme identifiers and the phonetic text form.
//
// A phoneme code is an X-SAMPA symbol of one to four ASCII characters packed into 32 bits: the
// first character in the most significant byte, unused bytes filled with blanks. 0 is "no phoneme".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvar {

// Packs up to four characters of an X-SAMPA symbol into a code (extra characters are ignored).
constexpr int32_t makePhonemeCode(std::string_view symbol) {
    // Read no further than the symbol goes: GCC 12 at -O3 warns of reads past a short literal
    // when the bound is tested inside the loop.
    const size_t n = symbol.size() < 4 ? symbol.size() : 4;
    uint32_t code = 0;
    for (size_t i = 0; i < n; ++i)
        code = (code << 8) | static_cast<uint8_t>(symbol[i]);
    for (size_t i = n; i < 4; ++i)
        code = (code << 8) | 0x20u;
    return static_cast<int32_t>(code);
}

// The symbol of a code: its characters up to the first NUL, trailing blanks removed.
std::string phonemeCodeToString(int32_t code);

// Character n (0 to 3) of a code.
constexpr char phonemeCodeChar(int32_t code, int n) {
    return static_cast<char>((static_cast<uint32_t>(code) >> (24 - 8 * n)) & 0xFF);
}

struct phoneme_t {
    int32_t code = 0;
    uint8_t subtype = 0;  // 0 none, 1 to 9; "~" adds 8, so 8 is a nasal vowel
    int8_t accent = 0;    // 0 neutral, negative weaker, positive stronger
    uint8_t syllable = 0; // index of its syllable in its line, when read from phonetic text
    uint8_t spare = 0;

    constexpr phoneme_t() = default;
    constexpr explicit phoneme_t(int32_t c) : code(c) {}
    bool operator==(const phoneme_t&) const = default;
};
static_assert(sizeof(phoneme_t) == 8);

using PhonemeSyllable = std::vector<phoneme_t>;
using PhonemeSyllables = std::vector<PhonemeSyllable>;

// The 36 base phonemes in identifier order; "r\" (20) and "@`" (35) are two characters each,
// so the list itself holds only their first characters.
inline constexpr char phonemeList[] = "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@@";
inline constexpr unsigned kBasePhonemeCount = 36;
inline constexpr unsigned kLastConsonantId = 22; // identifiers above are vowels

// Base identifier of the symbol at the start of the text; 0 for null, empty or unknown.
unsigned string2id(const char* text);
// Code of a base identifier's symbol; 0 above 35.
int32_t ID2xsampa(unsigned id);
// Base identifier of any code of the three languages, and its subtype number within that base.
// A code outside the fold table gives identifier 0 and subtype 0.
unsigned xsampa2IDVAR(int32_t code, int& subtype);
unsigned xsampa2ID(int32_t code);
bool isAVowel(const phoneme_t& p);

// One fold-table row, exposed so that tools and tests can walk the whole table.
struct PhonemeFold {
    int32_t code;
    uint8_t id;
    uint8_t subtype;
};
std::span<const PhonemeFold> phonemeFoldTable();

// Character ranges of the blank-separated syllables of one text line.
struct LineSyllableInfo {
    static constexpr int kMaxSyllables = 128;
    int16_t start[kMaxSyllables];
    int16_t end[kMaxSyllables];
    LineSyllableInfo();
};
static_assert(sizeof(LineSyllableInfo) == 512);

// Appends the syllables of one line of phonetic text (blank-separated syllables, "r\" and "@`"
// as two-character symbols, "~" nasal, "*d" subtype, "$d" accent). A null line appends nothing.
void AppendPhonemeString(const char* line, PhonemeSyllables& out);

// Fills the ranges of at most 127 syllables of the line and returns how many were filled.
int getXsampaSyllableSeparations(const char* line, LineSyllableInfo* info);

} // namespace zelvar
