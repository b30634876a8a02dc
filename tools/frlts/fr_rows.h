// Letters whose codes training must take as given: one line per letter, "word letter n code"
// (the n-th letter of the word, counted from 1, is given code), in UTF-8. Their words are always
// trained and never set aside, and the given codes stand over the aligner's.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace frlts {

struct GivenCode {
    size_t position; // in the Latin-1 word, from 0
    int code;
};

// Latin-1 lower-case letters of a UTF-8 word ("oe" and "ae" for the ligatures); false when it
// holds anything but letters.
bool latin1Word(std::string_view utf8, std::string& out);

// Words (Latin-1) and their given codes. False with error ("line N: ...") on a line it cannot
// read or a letter the word does not hold.
bool parseGivenCodes(std::string_view text, std::map<std::string, std::vector<GivenCode>>& out,
                     std::string& error);
bool loadGivenCodes(const std::string& path, std::map<std::string, std::vector<GivenCode>>& out,
                    std::string& error);

} // namespace frlts
