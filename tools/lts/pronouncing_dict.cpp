/*
 * Reads dictionary lines into entries in a single pass. Each line that is neither blank nor a
 * comment raises stats.lines and then either adds one entry or raises one of the other three
 * counters, so the four outcomes add up to stats.lines. Loading from a path reads the whole text
 * first and hands it to the same loop.
 */
#include "tools/lts/pronouncing_dict.h"

#include <fstream>
#include <sstream>

#include "base/open_input_file.h"

namespace ltstool {

void readPronouncingDict(std::istream& in, std::vector<DictEntry>& out, DictStats& stats) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(";;;", 0) == 0 || line.find_first_not_of(" \t") == std::string::npos)
            continue;
        ++stats.lines;
        std::istringstream words(line);
        std::string head;
        words >> head;
        // Matches "WORD(1)". This test comes before the letter check, which would count such a
        // line as skipped.
        if (head.size() > 3 && head.back() == ')' && head.find('(') != std::string::npos) {
            ++stats.alternates;
            continue;
        }
        DictEntry e;
        bool plain = !head.empty();
        for (char c : head) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if ((c < 'a' || c > 'z') && c != '\'')
                plain = false;
            e.word.push_back(c);
        }
        if (!plain) {
            ++stats.skipped;
            continue;
        }
        bool good = true;
        // Phones go into e as they are read, but one bad phone discards the whole entry.
        for (std::string token; words >> token;) {
            Phone p;
            if (!parsePhone(token, p)) {
                good = false;
                break;
            }
            e.phones.push_back(p);
        }
        if (!good || e.phones.empty()) {
            ++stats.malformed;
            continue;
        }
        out.push_back(std::move(e));
    }
}

bool loadPronouncingDict(const std::string& path, std::vector<DictEntry>& out, DictStats& stats,
                         std::string& error) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    std::istringstream f(text);
    readPronouncingDict(f, out, stats);
    return true;
}

} // namespace ltstool
