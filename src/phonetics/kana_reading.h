// Hiragana read as Japanese syllables of phonemes, with small kana, gemination and the z to dz
// rules. The English and French readers share it.
#pragma once

#include <cstddef>

#include "phonetics/phoneme.h"

namespace zelvar {

inline constexpr int kFirstHiragana = 0x3041;
inline constexpr int kLastHiragana = 0x3096;

// Phonetic text of the hiragana c (U+3041 to U+3096); a leading "*" marks a small kana that
// changes the syllable before it. Null outside the range.
const char* hiraganaText(int c);

// Reads one hiragana into syllables. geminate: a small tsu came just before. lineStart: index of
// the current line's first syllable; syllables before it belong to earlier lines and are never
// changed.
void readHiragana(int c, PhonemeSyllables& syllables, bool geminate, size_t lineStart);

} // namespace zelvar
