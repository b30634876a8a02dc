// Reader for pronouncing dictionaries in the CMU layout: one "WORD  PH PH ..." line per
// pronunciation, ARPAbet phones with optional stress digits, ";;;" comment lines, and further
// pronunciations of a word marked "WORD(1)", "WORD(2)"... Both the CMU dictionary itself and the
// lower-case copy that speech recognisers ship use it.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "tools/lts/arpabet_classes.h"

namespace ltstool {

struct DictEntry {
    std::string word; // lower case, letters and apostrophes only
    std::vector<Phone> phones;
};

struct DictStats {
    size_t lines = 0;      // lines that are neither blank nor comments
    size_t alternates = 0; // further pronunciations, skipped
    size_t skipped = 0;    // words with characters other than letters and apostrophes
    size_t malformed = 0;  // no phones, or a phone that is not ARPAbet
};

// Appends the first pronunciation of every word made of letters and apostrophes, in file order.
void readPronouncingDict(std::istream& in, std::vector<DictEntry>& out, DictStats& stats);

// The same from a file; false with a message when the file cannot be read.
bool loadPronouncingDict(const std::string& path, std::vector<DictEntry>& out, DictStats& stats,
                         std::string& error);

} // namespace ltstool
