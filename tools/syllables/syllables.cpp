// Prints the syllables a pronunciation reader makes of lyric lines, with the characters each
// syllable came from: a quick way to see what the sequencer will sing.
//
// usage: syllables [--prosody] DICTIONARY [LINE ...]   (no LINE: one line per line of stdin)
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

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
        for (const zelvar::phoneme_t& p : syllables[k]) {
            if (!phonemes.empty())
                phonemes += ' ';
            phonemes += phonemeText(p);
        }
        std::printf("  %3zu  %-10s %-16s %s\n", k, where.c_str(), ("\"" + slice + "\"").c_str(),
                    phonemes.c_str());
    }
    std::cout << "  syllables per word:";
    for (int n : words)
        std::cout << ' ' << n;
    std::cout << "\n";
}

// A line longer than the lyric block holds could never reach a reader from the sequencer.
constexpr size_t kMaxLineBytes = 32255;

// One line of standard input, ended as lyric lines are (LF, CR or CR LF), holding at most
// kMaxLineBytes: the rest of a longer line is read past, not kept, and cut is set.
bool readLine(std::istream& in, std::string& line, bool& cut) {
    line.clear();
    cut = false;
    std::streambuf* buffer = in.rdbuf();
    using Traits = std::char_traits<char>;
    int c = buffer->sbumpc();
    if (c == Traits::eof())
        return false;
    for (; c != Traits::eof(); c = buffer->sbumpc()) {
        if (c == '\n')
            break;
        if (c == '\r') {
            if (buffer->sgetc() == '\n')
                buffer->sbumpc();
            break;
        }
        if (line.size() < kMaxLineBytes)
            line.push_back(static_cast<char>(c));
        else
            cut = true;
    }
    return true;
}

void usage(std::ostream& out) {
    out << "usage: syllables [--prosody] DICTIONARY [LINE ...]\n"
           "Reads each LINE (or each line of standard input) with the reader the dictionary's\n"
           "extension selects and prints its syllables, their character ranges and phonemes.\n"
           "Lines are read up to "
        << kMaxLineBytes
        << " bytes, what the lyric block holds.\n\n"
           "options:\n"
           "  --prosody   the Talker's prosody mode (stress marks and pauses)\n"
           "  -h, --help  this help\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        }
    }
    size_t i = 0;
    bool prosody = false;
    if (i < args.size() && args[i] == "--prosody") {
        prosody = true;
        ++i;
    }
    if (i >= args.size()) {
        usage(std::cerr);
        return 1;
    }
    const std::string path = args[i++];
    std::unique_ptr<zelvar::DictReader> reader = zelvar::makeReader(path);
    if (!reader) {
        std::cerr << "syllables: no reader for " << path << " in this build\n";
        return 1;
    }
    if (auto* english = dynamic_cast<zelvar::CMUDictReader*>(reader.get()))
        english->keepStress = prosody;
    if (!reader->open(path)) {
        std::cerr << "syllables: cannot read dictionary " << path << ": "
                  << zelvar::dictionaryFileProblem(path) << "\n";
        return 1;
    }
    size_t lineNumber = 0;
    auto one = [&](std::string line, bool cut) {
        ++lineNumber;
        if (line.size() > kMaxLineBytes) {
            line.resize(kMaxLineBytes);
            cut = true;
        }
        if (cut) {
            std::cerr << "syllables: warning: line " << lineNumber << " is longer than "
                      << kMaxLineBytes << " bytes; only those are read\n";
        }
        printLine(*reader, line);
    };
    if (i < args.size()) {
        for (; i < args.size(); ++i)
            one(args[i], false);
    } else {
        std::string line;
        bool cut = false;
        while (readLine(std::cin, line, cut))
            one(line, cut);
    }
    return 0;
}
