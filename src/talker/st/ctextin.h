#pragma once

// Letter-to-sound rules of the Atari ST voice: English text to a string of phoneme codes with
// stress digits. Pure functions over fixed buffers: safe on the audio thread.

#include <cstdint>

namespace acme::tos {

// Character classes, one byte per character value.
enum : std::uint8_t {
    kLetter = 0x01,
    kVowel = 0x02,
    kConsonant = 0x04,
    kSibilant = 0x08,
    kVoiced = 0x10,
    kClass6 = 0x20,
    kPunctuation = 0x40,
    kDigit = 0x80,
};
extern const std::uint8_t Typetab[256];

// One rule: match string, left context (nearest character first), right context, output.
// Context bytes 1 to 9 are class codes, anything else a literal character.
struct Rule {
    char match[8];
    char left[8];
    char right[8];
    char out[24];
};

inline constexpr int kRuleCount = 527;
extern const Rule rules[kRuleCount];
// Index of each group's first rule (0: non-letters, 1..26: A..Z); entry 27 is the total.
extern const int Hashtable[28];

// Converts a NUL-terminated text into a NUL-terminated phoneme string in out[0 .. size-1];
// returns the string's length. size must be at least 1.
int convstring(const char* text, char* out, int size);

// Converts one word buffer (a space, the word, a NUL) by appending to out; returns the bytes
// appended. Beyond `limit` only the first rule of a group is tried; nothing is written at or
// past `end` except the terminating NUL, which goes at most at end.
int convword(const char* word, char* out, const char* limit, const char* end);

// Context class tests for codes 1 to 9: 0 for no match, else the low eight bits give the
// characters consumed (code 8 gives 4096 when it matches nothing).
int pchkspec(const char* p, char code);
int schkspec(const char* p, char code);

} // namespace acme::tos
