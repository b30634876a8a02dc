/*
 * Turns a hand-written UTF-8 list of words, letters and codes into a map from Latin-1 word to
 * letter positions and codes. The loader reads the whole file into memory and hands it to the
 * parser, which brings word and letter to lower-case Latin-1 before it looks for the letter, so
 * positions count Latin-1 bytes. The first bad line ends the parse with its number in the message;
 * what earlier lines stored stays in the map, so it counts only after true.
 */
#include "tools/frlts/fr_rows.h"

#include <fstream>
#include <sstream>

#include "base/open_input_file.h"
#include "tools/frlts/fr_skeleton.h"

namespace frlts {

bool latin1Word(std::string_view utf8, std::string& out) {
    out.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            if (i + 1 >= utf8.size())
                return false;
            const unsigned d = static_cast<unsigned char>(utf8[++i]);
            // The ligature is not in Latin-1 and becomes two letters, which moves later positions
            // up by one: in "cœur", read as "coeur", u is at 3.
            if (c == 0xC5 && (d == 0x93 || d == 0x92)) {
                out += "oe";
                continue;
            }
            if (c != 0xC3)
                return false;
            // C3 89 (É) gives C9 here, and the case shift makes it E9 (é). D7 is a sign and not a
            // letter: it skips the shift and fails the range check.
            c = 0xC0 | (d & 0x3F);
            if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
                c += 0x20;
            if (c == 0xE6) {
                out += "ae";
                continue;
            }
            if (c < 0xE0 || c == 0xF7)
                return false;
        } else if (c >= 'A' && c <= 'Z') {
            c += 0x20;
        } else if (c < 'a' || c > 'z') {
            return false;
        }
        out.push_back(static_cast<char>(c));
    }
    return !out.empty();
}

bool parseGivenCodes(std::string_view text, std::map<std::string, std::vector<GivenCode>>& out,
                     std::string& error) {
    out.clear();
    std::istringstream in{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string word, letter, codeText, extra;
        int n = 0;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!(fields >> word >> letter >> n >> codeText) || (fields >> extra) || n < 1) {
            error = where + "expected \"word letter n code\"";
            return false;
        }
        std::string w, l;
        // A ligature given as the letter comes out two bytes long and is refused; the line must
        // name its o or e.
        if (!latin1Word(word, w) || !latin1Word(letter, l) || l.size() != 1) {
            error = where + "not a French word and one of its letters";
            return false;
        }
        const int code = FrSkeleton::parseCode(codeText);
        if (code < 0) {
            error = where + "unknown code \"" + codeText + "\"";
            return false;
        }
        size_t at = w.size();
        // k goes up only on a match, so "été é 2" passes index 0 and stores 2; at keeps w.size()
        // when the word has fewer than n.
        for (size_t i = 0, k = 0; i < w.size(); ++i)
            if (w[i] == l[0] && ++k == static_cast<size_t>(n))
                at = i;
        if (at == w.size()) {
            error =
                where + "\"" + word + "\" has no letter " + letter + " number " + std::to_string(n);
            return false;
        }
        out[w].push_back({at, code});
    }
    return true;
}

bool loadGivenCodes(const std::string& path, std::map<std::string, std::vector<GivenCode>>& out,
                    std::string& error) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    return parseGivenCodes(text, out, error);
}

} // namespace frlts
