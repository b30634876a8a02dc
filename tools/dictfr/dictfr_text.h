// The pieces of the dictfr maker that tests check on their own: word spelling to Latin-1, espeak-ng
// phonemes to the dictionary's X-SAMPA, hunspell analyses to word types, and dictfr files read,
// sorted and written.
#pragma once

#include <string>
#include <vector>

namespace zelvar::dictfr {

struct Entry {
    std::string word; // Latin-1, lower case
    std::string type;
    std::string pron; // dictfr pronunciation bytes
    bool hasPron = false;
};

// A UTF-8 word as the French reader looks it up: lower case, Latin-1, œ and æ spelt out. False
// for words the reader never looks up whole (hyphens, inner apostrophes, letters that are not
// French) and for malformed UTF-8.
bool wordToLatin1(const std::string& utf8, std::string& latin1);

enum class MapResult { Ok, Foreign, UnknownSymbol };
// One line of "espeak-ng -v fr -x --sep=' '" for one word, as a dictfr pronunciation: symbols
// mapped (r R, Y 2, W 9, W~ 9~, n^ J, a: A, stress and liaison-only consonants dropped), y before
// a vowel read as H, the n j that espeak-ng gives for "gn" read as J, syllables cut by sonority.
MapResult espeakToDictfr(const std::string& line, const std::string& latinWord, std::string& pron);

// Word type tags from the "hunspell -m" analyses of one word; empty when none maps.
std::string hunspellType(const std::vector<std::string>& analyses);
// True when every analysis is a verb form of a tense rare in lyrics (passé simple, imperfect
// subjunctive, first and second plural of the imperfect, future, conditional, subjunctive).
bool onlyRareVerbForms(const std::vector<std::string>& analyses);

// Reads a dictfr file (Latin-1 "word,type[,pronunciation]" lines). False, with a message, for
// NUL bytes or a line without a comma.
bool parseDictfr(const std::string& bytes, std::vector<Entry>& entries, std::string& error);
// Reads the hand-made UTF-8 entries ("#" comments and blank lines skipped).
bool parseFixture(const std::string& utf8, std::vector<Entry>& entries, std::string& error);
bool isSorted(const std::vector<Entry>& entries);
// Orders entries as the reader searches them: by word, unsigned bytes, a prefix first.
void sortEntries(std::vector<Entry>& entries);
bool writeDictfr(const std::string& path, const std::vector<Entry>& entries);

} // namespace zelvar::dictfr
