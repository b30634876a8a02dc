// Hiragana read as Japanese syllables of phonemes, with small kana, gemination and the z to dz
// rules. The English and French readers share it.
#pragma once

#include "phonetics/phoneme.h"

namespace zelvar {

inline constexpr int kFirstHiragana = 0x3041;
inline constexpr int kLastHiragana = 0x3096;

// Phonetic text of the hiragana c (U+3041 to U+3096); a leading "*" marks a small kana that
// changes the syllable before it. Null outside the range.
const char* hiraganaText(int c);

// Reads one hiragana into syllables. geminate: a small tsu came just before. lineHasNoSyllable:
// the current line has not appended a syllable yet, so nothing before belongs to it.
void readHiragana(int c, PhonemeSyllables& syllables, bool geminate, bool lineHasNoSyllable);

}  // namespace zelvar
