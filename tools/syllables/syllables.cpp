// Prints the syllables a pronunciation reader makes of lyric lines, with the characters each
// syllable came from: a quick way to see what the sequencer will sing.
//
// usage: syllables [--prosody] DICTIONARY [LINE ...]   (no LINE: one line per line of stdin)
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/whole_file.h"
#include "phonetics/cmu_dict_reader.h"
#include "phonetics/dict_reader.h"

namespace {

// Byte offset of character position pos (continuation bytes do not count as characters).
size_t byteOfChar(const std::string& line, int pos) {
    size_t b = 0;
    for (int chars = 0; b < line.size(); ++b) {
        const unsigned char c = static_cast<unsigned char>(line[b]);
        if (c >= 0x80 && c <= 0xBF)
            continue;
        if (chars++ == pos)
            return b;
    }
    return line.size();
}

std::string phonemeText(const zelvar::phoneme_t& p) {
    std::string s = zelvar::phonemeCodeToString(p.code);
    if (p.subtype != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "(%02x)", p.subtype);
        s += buf;
    }
    return s;
}

void printLine(zelvar::DictReader& reader, const std::string& line) {
    zelvar::PhonemeSyllables syllables;
    std::vector<int> words;
    zelvar::LineSyllableInfo info;
    reader.parseLine(line.c_str(), syllables, &words, &info);
    std::cout << line << "\n";
    for (size_t k = 0; k < syllables.size(); ++k) {
        std::string where = "       ", slice;
        if (k < 127 && info.end[k] >= info.start[k]) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "[%d,%d)", info.start[k], info.end[k]);
            where = buf;
            const size_t from = byteOfChar(line, info.start[k]), to = byteOfChar(line, info.end[k]);
            slice = line.substr(from, to > from ? to - from : 0);
        }
        std::string phonemes;
        for (const zelvar::phoneme_t& p : syllables[k])
            phonemes += (phonemes.empty() ? "" : " ") + phonemeText(p);
        std::printf("  %3zu  %-10s %-16s %s\n", k, where.c_str(), ("\"" + slice + "\"").c_str(),
                    phonemes.c_str());
    }
    std::cout << "  syllables per word:";
    for (int n : words)
        std::cout << ' ' << n;
    std::cout << "\n";
}

} // namespace

int main(int argc, char** argv) {
    int i = 1;
    bool prosody = false;
    if (i < argc && std::string(argv[i]) == "--prosody") {
        prosody = true;
        ++i;
    }
    if (i >= argc || std::string(argv[i]) == "--help") {
        std::cerr
            << "usage: syllables [--prosody] DICTIONARY [LINE ...]\n"
               "Reads each LINE (or each line of standard input) with the reader the dictionary's\n"
               "extension selects and prints its syllables, their character ranges and phonemes.\n";
        return i >= argc ? 1 : 0;
    }
    const std::string path = argv[i++];
    std::unique_ptr<zelvar::DictReader> reader = zelvar::makeReader(path);
    if (!reader) {
        std::cerr << "syllables: no reader for " << path << " in this build\n";
        return 1;
    }
    if (auto* english = dynamic_cast<zelvar::CMUDictReader*>(reader.get()))
        english->keepStress = prosody;
    if (!reader->open(path)) {
        std::cerr << "syllables: cannot read dictionary " << path << "\n";
        return 1;
    }
    if (i < argc) {
        for (; i < argc; ++i)
            printLine(*reader, argv[i]);
    } else {
        std::string line;
        while (zelvar::getLine(std::cin, line))
            printLine(*reader, line);
    }
    return 0;
}
