// A small Japanese dictionary set for tests: the Shift-JIS grammar, forms, table and matrix of
// data/mini, plus a compiled dictionary (trie, records, texts) built from a list of entries.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "phonetics/ja/chasen_reader.h"

namespace japanese_test {

// Parts of speech of data/mini/grammar.cha (preorder) and rows of its table.cha.
enum MiniPos { kNoun = 2, kSahen = 3, kPlace = 5, kVerb = 7, kParticle = 9, kKanou = 10 };
enum MiniRow {
    kRowNoun = 1,
    kRowSahen = 2,
    kRowPlace = 3,
    kRowVerb = 4,
    kRowParticle = 5,
    kRowKanou = 6
};

struct MiniEntry {
    std::string key; // UTF-8
    int pos = kNoun;
    int row = kRowNoun;
    int weight = 10;
    std::string pron; // UTF-8 kana
    int ctype = 0, cform = 0;
    int stemChars = -1; // characters of the key that are the stem (conjugated words)
};

// Entries used by most tests.
const std::vector<MiniEntry>& miniEntries();

// UTF-8 to Shift-JIS through glibc's iconv (an outside reference for the tests).
std::string toSjis(const std::string& utf8);

std::filesystem::path fixtureDir();
// A fresh folder under the temporary folder, removed by the caller.
std::filesystem::path scratchDir(const std::string& name);
// Copies the four text files of data/mini into dir and writes dir/chadic.{da,lex,dat}; returns
// the path of the .da file.
std::string writeMiniDictionary(const std::filesystem::path& dir,
                                const std::vector<MiniEntry>& entries = miniEntries());

// A reader opened over a mini dictionary written to its own scratch folder.
struct MiniReader {
    MiniReader();
    ~MiniReader();
    std::filesystem::path dir;
    std::unique_ptr<zelvar::chaSenCpp> reader;
};

// Phonemes of syllables as text: phonemes separated by blanks, syllables by " | ".
std::string describe(const zelvar::PhonemeSyllables& syllables);
std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& text);

} // namespace japanese_test
