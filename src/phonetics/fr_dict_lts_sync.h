// Alignment of a French word with its pronunciation for the letter-to-sound trainer: one output
// code per letter (35 silent, a phoneme character, or KS GZ TCH TS IY WA WA2) from a hand-written
// rule base of French letter groups. An offline tool; nothing in the plugins calls it.
#pragma once

#include <string>

// Output codes for every letter of word (Latin-1, lower case) against pron (one element per
// phoneme, nasal vowels as 200 to 203). True when every letter and phoneme was consumed.
bool getWordLtsOut(std::wstring& word, std::wstring& pron, std::wstring& out, const char* unused1,
                   const char* unused2);

// The rule of one letter: its output code, and how many letters and phonemes it consumes.
int getLetterOut(int ltr, int nl1, int nl2, int nl3, int nl4, int pl1, int pl2, int P, int N1,
                 int N2, int prevPhoneme, int& lettersConsumed, int& phonemesConsumed, int& error);

bool isSofteningLetter(int c);
bool isVowelLetter(int c);
bool isVowelPhoneme(int c);
