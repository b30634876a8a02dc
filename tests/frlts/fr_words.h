// Words for the French tree tests: UTF-8 text to the trees' Latin-1 lower-case letters, and the
// window of one letter of a word as the reader slides it.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_stats.h"

namespace frtreetest {

// Latin-1 letters of a UTF-8 word, lower case, "oe" and "ae" for the ligatures; empty when the
// word holds anything else than letters.
inline std::string latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            if (i + 1 >= utf8.size())
                return {};
            const unsigned d = static_cast<unsigned char>(utf8[++i]);
            if (c == 0xC3)
                c = 0xC0 | (d & 0x3F);
            else if (c == 0xC5 && (d == 0x93 || d == 0x92)) {
                out += "oe";
                continue;
            } else
                return {};
            if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
                c += 0x20;
            if (c == 0xE6) {
                out += "ae";
                continue;
            }
            if (c < 0xE0 || c == 0xF7)
                return {};
        } else if (c >= 'A' && c <= 'Z') {
            c += 0x20;
        } else if (c < 'a' || c > 'z') {
            return {};
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

inline std::vector<std::string> wordList(const std::string& path) {
    std::vector<std::string> words;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string w = latin1(line);
        if (!w.empty())
            words.push_back(w);
    }
    return words;
}

inline zelvar::FrLts window(const std::string& word, size_t i) {
    zelvar::FrLts w;
    int* slots[9] = {&w.pl4, &w.pl3, &w.pl2, &w.pl1, &w.ltr, &w.nl1, &w.nl2, &w.nl3, &w.nl4};
    for (int k = 0; k < 9; ++k) {
        const long j = static_cast<long>(i) + k - 4;
        *slots[k] = j >= 0 && j < static_cast<long>(word.size())
                        ? static_cast<unsigned char>(word[static_cast<size_t>(j)])
                        : zelvar::kFrLtsSilent;
    }
    return w;
}

inline ltsStatLine statLine(const zelvar::FrLts& w) {
    return {w.pl4, w.pl3, w.pl2, w.pl1, w.ltr, w.nl1, w.nl2, w.nl3, w.nl4, 0};
}

} // namespace frtreetest
