// The French pronunciation reader: a sorted Latin-1 "dictfr" dictionary (word, type,
// pronunciation) searched in place, letter-to-sound trees for missing words, liaison, elision,
// h aspiré, numbers and symbols as French words, kana and bracketed X-SAMPA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "phonetics/dict_reader.h"
#include "phonetics/phoneme.h"

namespace zelvar {

class FrLts;

// Gives the result code of the window's middle letter; the default runs the generated trees.
using FrLtsFn = int (*)(const FrLts& window);

class FrDict : public DictReader {
public:
    // Character range of one syllable within its line (end exclusive).
    struct FrDictSylHighlight {
        int32_t start = 0;
        int32_t end = 0;
    };
    // What reading one word gives the joining step.
    struct FrDictMergeFlags {
        bool mergeNext = false;     // the next word's first syllable joins this word's last
        int32_t liaisonPhoneme = 0; // consonant offered to the next word, 0 for none
        std::string type;
        bool startsWithVowel = false; // a liaison consonant may open this word
        // The offered consonant takes the place of the word's own last one (dix amis, neuf ans).
        bool liaisonReplacesLast = false;
        bool hourOrYear = false; // an, ans, heure, heures: the only words neuf gives its v to
    };
    // Carried from word to word within one line.
    struct FrDictMergeState {
        std::vector<FrDictSylHighlight> highlights;
        int32_t position = 0;
        bool mergePending = false;
        int32_t liaisonPhoneme = 0;
        bool liaisonReplacesLast = false;
        std::string prevType;
        std::string prevPrevType;
    };

    FrDict() = default;
    ~FrDict() override;
    FrDict(const FrDict&) = delete;
    FrDict& operator=(const FrDict&) = delete;

    bool open(const std::string& path) override;
    bool parseLine(const char* line, PhonemeSyllables& syllables,
                   std::vector<int>* wordSyllableCounts, LineSyllableInfo* positions) override;

    // Lookup of a prepared word (Latin-1, lower case); missing words get type "Ncms" and the
    // letter-to-sound rules.
    bool getEntry(const std::string& word, PhonemeSyllables& syllables, std::string& type,
                  const char* prevType, const char* prevPrevType);
    static bool getMatchesAltPronunciation(const char* condition, const char* prevType,
                                           const char* prevPrevType);
    static bool matchWordType(const char* type, const char* pattern);
    static bool hasWordType(const char* type, char letter);
    // Letter-to-sound reading of a word, syllabified; an empty word appends nothing.
    bool getEntryLts(const std::string& word, PhonemeSyllables& syllables) const;

    // Line reading.
    static void splitWordsFromUtf8(const char* text, std::vector<std::wstring>& tokens);
    static int grabUtf8(const char*& cursor);
    static bool isFrLetter(int c);
    static void procXSampa(const std::wstring& token, uint64_t from, uint64_t to,
                           PhonemeSyllables& syllables);
    static void procKana(const std::wstring& token, PhonemeSyllables& syllables,
                         std::vector<int>& boundaries);
    static bool getHiragana(int c, PhonemeSyllables& syllables, bool geminate);
    static void mergeWordSyllablesFlagsSeparators(
        const PhonemeSyllables& word, PhonemeSyllables& line, int length, FrDictMergeState& state,
        const FrDictMergeFlags* flags, const std::vector<int>* boundaries, bool adjacent);
    static void mergeWordSyllables(const PhonemeSyllables& word, PhonemeSyllables& line, int length,
                                   FrDictMergeState& state);
    static void trimWordNbSyllables(std::vector<int>* counts);

    // Word reading, liaison and elision.
    void procFrench(const std::wstring& token, PhonemeSyllables& syllables, FrDictMergeFlags& flags,
                    std::vector<int>& boundaries, const char* prevType, const char* prevPrevType);
    // Letter boundaries of the word's syllables (in lookup-text letters) and hyphen doubling;
    // letterChars maps each letter of the text to the token character it came from, so that the
    // boundaries come out in token characters.
    bool applySyllableDoubling(const std::string& text, PhonemeSyllables& syllables,
                               const std::vector<int>& repeats, std::vector<int>& boundaries,
                               const std::vector<int>& letterChars, int tokenLength) const;
    static bool getStartsWithVowel(const std::string& text, const PhonemeSyllable& first);
    static bool isHAspire(const std::string& text);
    static int32_t getLiaisonPh(int letter);
    // A subject pronoun (il, ils, elle, on, nous...): a tag Pp with the subject mark.
    static bool isSubjectPronoun(const char* type);
    static bool getPossibleLiaison(const char* prevType, const char* type);
    static bool isVowel(int c);
    static bool isAccentedLetter(int c);

    // Numbers and symbols.
    static bool getDigit(int value, bool shortForm, PhonemeSyllables& syllables);
    static void procNumber(const std::wstring& digits, PhonemeSyllables& syllables);
    static void procDigits(const std::wstring& digits, PhonemeSyllables& syllables);
    static void procPunctuation(const std::wstring& token, PhonemeSyllables& syllables);

    // Replaces the letter-to-sound trees (tests).
    void setLetterSounds(FrLtsFn fn) { letterSounds_ = fn; }

    std::string path;
    unsigned char* image = nullptr;
    unsigned long size = 0;

    // Words longer than this many letters are read up to it: a lyric line is at most a few
    // hundred characters in practice, and the letter ranges cost the square of a word's length.
    static constexpr size_t kMaxWordLetters = 128;

private:
    FrLtsFn letterSounds_ = nullptr;
};

// Splits a flat letter-to-sound phoneme string into syllables by sonority and appends them
// (one syllable, possibly empty, when no vowel follows another).
void syllabifyFrench(const PhonemeSyllable& phonemes, PhonemeSyllables& syllables);
// Sonority class of a phoneme code: 5 glides, 4 liquids, 3 nasals, 2 fricatives, 1 stops and
// the pause, 6 everything else.
int frenchSonorityClass(int32_t code);
// Appends the phonemes of one tree result code.
void appendFrLtsCode(int code, PhonemeSyllable& phonemes);

} // namespace zelvar
