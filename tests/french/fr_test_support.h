// Helpers of the French reader's tests: phonemes written as text, a throwaway dictionary file,
// and plain letter-to-sound rules that do not move when the trained trees are regenerated.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict.h"

namespace zelvar::frtest {

// Syllables as "a|m i" with nasal vowels as "A~".
inline std::string show(const PhonemeSyllables& s, size_t from = 0) {
    std::string out;
    for (size_t k = from; k < s.size(); ++k) {
        if (k > from)
            out += "|";
        for (size_t i = 0; i < s[k].size(); ++i) {
            if (i > 0)
                out += " ";
            out += phonemeCodeToString(s[k][i].code);
            if (s[k][i].subtype == 8)
                out += "~";
        }
    }
    return out;
}

// One phoneme per letter: vowels as themselves (u as y, é as e, è and ê as E), c and q as k,
// x as KS, h silent, r as R, j as Z, other letters as themselves.
inline int plainLetterSounds(const FrLts& w) {
    switch (w.ltr) {
    case 'u':
        return 'y';
    case 'y':
        return 'i';
    case 'c':
    case 'q':
        return 'k';
    case 'x':
        return KS;
    case 'h':
        return kFrLtsSilent;
    case 'r':
        return 'R';
    case 'j':
        return 'Z';
    case 0xE9:
        return 'e';
    case 0xE8:
    case 0xEA:
        return 'E';
    default:
        return w.ltr >= 'a' && w.ltr <= 'z' ? w.ltr : kFrLtsSilent;
    }
}

class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& ext = ".dictfr") {
        static int n = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("frtest_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ext))
                    .string();
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The hand-made dictionary made at build time, with the plain rules for missing words.
inline void openFixture(FrDict& d) {
    d.setLetterSounds(plainLetterSounds);
    d.open(ZV_DICTFR_FIXTURE);
}

} // namespace zelvar::frtest
