// A small hand-made English dictionary and deterministic letter-to-sound rules for the reader's
// tests, so that their expectations do not move when the trained rules are regenerated.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "phonetics/cmu_dict_reader.h"
#include "phonetics/phoneme.h"

namespace zelvar::testing {

// Line 1 of the file; the reader never finds it.
inline const char* kFirstLine = "AAA T R IH1 - P AH0 - L EY1";

inline std::vector<std::string> fixtureEntries() {
    return {
        "A AH0",
        "AB EY1 - B IY1",
        "ABC EY1 - B IY1 - S IY1",
        "BOY B OY1",
        "BOYS B OY1 Z",
        "DOLLARS D AA1 - L ER0 Z",
        "DON'T D OW1 N T",
        "EIGHT EY1 T",
        "EMPTY ",
        "EQUALS IY1 - K W AH0 L Z",
        "FIVE F AY1 V",
        "FOUR F AO1 R",
        "HASH#TAG HH AE1 SH",
        "HELLO HH AH0 - L OW1",
        "HI HH AY1",
        "HUNDRED HH AH1 N - D R AH0 D",
        "LONG " +
            [] {
                std::string p;
                while (p.size() < 300)
                    p += "L AO1 NG ";
                return p;
            }(),
        "LOVE L AH1 V",
        "MINUS M AY1 - N AH0 S",
        "NOPE ",
        "ONE W AH1 N",
        "PLUS P L AH1 S",
        "POINT P OY1 N T",
        "SEVEN S EH1 - V AH0 N",
        "THE DH AH0",
        "THIS DH IH1 S",
        "THOUSAND TH AW1 - Z AH0 N D",
        "THREE TH R IY1",
        "TWO T UW1",
        "WATER W AO1 - T ER0",
        "YOU Y UW1",
        "ZERO Z IH1 - R OW0",
    };
}

// Writes the fixture, byte-sorted after its first line, with the given line end.
// Each test runs in a process of its own, many at once: names carry the process id so that no
// test reads a file another one is rewriting.
inline std::string scratchPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zv-phon-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

inline std::string writeFixtureDictionary(const std::string& name, const std::string& eol = "\n") {
    std::vector<std::string> lines = fixtureEntries();
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
    });
    const std::string path = scratchPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kFirstLine << eol;
    for (const std::string& l : lines)
        out << l << eol;
    return path;
}

inline std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = scratchPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
}

// One phoneme per letter (j and x two), final e after a consonant silent, apostrophes silent.
inline void stubLetterSounds(const std::string& w, PhonemeSyllable& out) {
    for (size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        const char* sym = nullptr;
        switch (c) {
        case 'a':
            sym = "{";
            break;
        case 'e':
            sym = (i + 1 == w.size() && i > 0 &&
                   std::string("aeiouy").find(w[i - 1]) == std::string::npos)
                      ? nullptr
                      : "E";
            break;
        case 'i':
            sym = "I";
            break;
        case 'o':
            sym = "A";
            break;
        case 'u':
            sym = "V";
            break;
        case 'y':
            sym = "i";
            break;
        case 'c':
        case 'q':
            sym = "k";
            break;
        case 'r':
            sym = "r\\";
            break;
        case 'j':
            out.emplace_back(makePhonemeCode("d"));
            sym = "Z";
            break;
        case 'x':
            out.emplace_back(makePhonemeCode("k"));
            sym = "s";
            break;
        default:
            if (c >= 'a' && c <= 'z') {
                const char s[2] = {c, 0};
                out.emplace_back(makePhonemeCode(s));
            }
            break;
        }
        if (sym)
            out.emplace_back(makePhonemeCode(sym));
    }
}

// Syllables as text: phoneme symbols joined by "." inside a syllable, syllables by " | ".
inline std::string show(const PhonemeSyllables& syllables, size_t from = 0) {
    std::string s;
    for (size_t k = from; k < syllables.size(); ++k) {
        if (k > from)
            s += " | ";
        for (size_t i = 0; i < syllables[k].size(); ++i) {
            if (i)
                s += '.';
            s += phonemeCodeToString(syllables[k][i].code);
        }
    }
    return s;
}

} // namespace zelvar::testing
