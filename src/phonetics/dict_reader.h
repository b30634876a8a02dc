// The interface shared by the pronunciation readers of the three languages, the choice of
// reader by dictionary file extension, and the splitting of block text into lyric lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "phonetics/phoneme.h"

namespace zelvar {

class DictReader {
public:
    virtual ~DictReader() = default;
    // Loads the dictionary named by path; true when the reader is ready.
    virtual bool open(const std::string& path) = 0;
    // Appends the syllables of one UTF-8 lyric line (no line terminator) behind what syllables
    // already holds: at most 127 for the line. When given, wordSyllableCounts receives one count
    // per word and positions the character range of each syllable appended (k from 0).
    virtual bool parseLine(const char* line, PhonemeSyllables& syllables,
                           std::vector<int>* wordSyllableCounts, LineSyllableInfo* positions) = 0;
};

enum class DictReaderKind { English, French, Japanese };

// The reader a dictionary path asks for, by its extension compared exactly: "dictfr" French,
// "da" Japanese, anything else (no extension included) English.
DictReaderKind dictReaderKindForPath(const std::string& path);

// Creates the reader for the path, unopened.
std::unique_ptr<DictReader> makeReader(const std::string& path);

// Why the reader the path asks for cannot open it ("the .lex file is empty", "is a folder, not a
// file"), or "" when it opens.
std::string dictionaryProblem(const std::string& path);

// Appends the lines of a NUL-terminated text: LF, CR and CR LF end a line, a last line without
// terminator counts, a final terminator adds no empty line. A null text appends nothing.
void UTF8ToStringVec(const char* text, std::vector<std::string>& lines);

} // namespace zelvar
