// The English pronunciation reader: a sorted ARPAbet dictionary searched in place, letter-to-sound
// rules for missing words, numbers as number words, kana, bracketed X-SAMPA and a few symbols.
#pragma once

#include <string>
#include <vector>

#include "phonetics/dict_reader.h"
#include "phonetics/phoneme.h"

namespace zelvar {

// The largest file open takes as a dictionary: the CMU dictionary is about 3.5 MB, so this is far
// past any real one, and a larger file is refused before it is read.
constexpr unsigned long kMaxDictionaryBytes = 64ul << 20;
// The longest line a dictionary may hold (a word, a blank and a pronunciation of at most 254
// bytes fit many times over). A file with a longer line is refused: every lookup step scans a
// line, and a file without line ends would make each lookup read the whole file.
constexpr unsigned long kMaxDictionaryLine = 4096;

// Why the file at path cannot be opened as an English dictionary, or "" when it can.
std::string dictionaryFileProblem(const std::string& path);

// Appends the letter-to-sound phonemes of a lower-cased word, in reading order, unsyllabified.
using LetterSoundFn = void (*)(const std::string& lowerWord, PhonemeSyllable& phonemes);

class CMUDictReader : public DictReader {
public:
    CMUDictReader() = default;
    ~CMUDictReader() override;
    CMUDictReader(const CMUDictReader&) = delete;
    CMUDictReader& operator=(const CMUDictReader&) = delete;

    // Lone CR line ends (old Mac files) are read as LF in the image, as the lyric line splitter
    // reads them; a file dictionaryFileProblem refuses is not loaded.
    bool open(const std::string& path) override;
    bool parseLine(const char* line, PhonemeSyllables& syllables,
                   std::vector<int>* wordSyllableCounts, LineSyllableInfo* positions) override;

    // Dictionary first, then letter-to-sound rules.
    bool getEntry(const std::string& word, PhonemeSyllables& syllables);
    // One hiragana (U+3041 to U+3096).
    bool getHiragana(int c, PhonemeSyllables& syllables, bool geminate, bool lineHasNoSyllable);
    // In the last count syllables, "O" before "I" or "r\" becomes "o".
    bool applyAccent(int count, PhonemeSyllables& syllables);
    // Hyphen repeats ("lo-o-ove") and the letter ranges of the word's syllables.
    bool applySyllableDoubling(const std::string& word, int count, const std::vector<int>& repeats,
                               PhonemeSyllables& syllables, std::vector<int>& starts,
                               std::vector<int>& ends);
    // Prosody mode: a function word's last syllable is marked unstressed.
    void checkForAccentDemotion(const std::string& upperWord, PhonemeSyllables& syllables);

    // Digits as an integer in words, digit by digit, and one number word.
    bool getNumber(const std::string& digits, PhonemeSyllables& syllables);
    bool getDecimals(const std::string& digits, PhonemeSyllables& syllables);
    bool getDigit(int value, PhonemeSyllables& syllables);
    // Letter-to-sound reading of a word of any case, syllabified.
    bool getEntryLts(const std::string& word, PhonemeSyllables& syllables);

    // Replaces the letter-to-sound rules (the default drives acme::cmuLts).
    void setLetterSounds(LetterSoundFn fn) { letterSounds_ = fn; }
    // Number of syllables getEntryLts gives for a lower-case word.
    int ltsSyllableCount(const std::string& lowerWord) const;

    bool keepStress = false; // prosody mode
    std::string path;
    unsigned char* image = nullptr;
    unsigned long size = 0;

private:
    // getNumber and getDecimals that stop once the list holds stopAt syllables: parseLine cuts a
    // line's syllables past 127 anyway, and a line-long number would otherwise read every group.
    bool readNumber(const std::string& digits, PhonemeSyllables& syllables, size_t stopAt);
    bool readDecimals(const std::string& digits, PhonemeSyllables& syllables, size_t stopAt);

    // The part of a word longer than any dictionary line that decides its first needed syllables
    // by rule (the whole word when no shorter part does).
    std::string decidedPrefix(const std::string& word, size_t needed) const;

    LetterSoundFn letterSounds_ = nullptr;
};

// The letter-to-sound rules the reader uses by default.
void englishLetterSounds(const std::string& lowerWord, PhonemeSyllable& phonemes);
// Syllable counts (as ltsSyllableCount gives them under the default rules) of every suffix of a
// lower-case word: counts[i] for the word from letter i on. Linear in the word's length.
std::vector<int> suffixSyllableCounts(const std::string& lowerWord);

// Splits a letter-to-sound phoneme string into syllables and appends them (at least one, possibly
// empty): consonants between vowels go with the next vowel one at a time, or two for a stop
// before a liquid or glide, "t S" and "d Z"; vowel pairs split unless they form a diphthong.
void syllabifyLtsPhonemes(const PhonemeSyllable& phonemes, PhonemeSyllables& syllables);
// How many syllables syllabifyLtsPhonemes makes of the string, without making them.
int countLtsSyllables(const PhonemeSyllable& phonemes);

} // namespace zelvar
