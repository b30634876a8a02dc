// Prints the syllables a pronunciation reader makes of lyric lines, with the characters each
// syllable came from: a quick way to see what the sequencer will sing.
//
// usage: syllables [--prosody] DICTIONARY [LINE ...]   (no LINE: one line per line of stdin)
#include <stdio.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "phonetics/cmu_dict_reader.h"
#include "phonetics/dict_reader.h"

namespace {

// Standard output, written in large blocks: a long input prints many lines per write.
class Output {
public:
    ~Output() { flush(); }
    std::string& text() { return buffer; }
    void lineDone() {
        if (buffer.size() >= kBlock)
            flush();
    }
    void flush() {
        if (!buffer.empty())
            std::fwrite(buffer.data(), 1, buffer.size(), stdout);
        buffer.clear();
        std::fflush(stdout);
    }

private:
    static constexpr size_t kBlock = 1 << 16;
    std::string buffer;
};

// text, then blanks up to width bytes (as printf's %-*s pads).
void appendPadded(std::string& out, const char* text, size_t size, size_t width) {
    out.append(text, size);
    if (size < width)
        out.append(width - size, ' ');
}

// value in decimal, right-aligned in width characters (as printf's %*ld).
void appendNumber(std::string& out, long value, size_t width = 0) {
    char digits[24];
    char* at = digits + sizeof digits;
    unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--at = '-';
    const size_t n = static_cast<size_t>(digits + sizeof digits - at);
    if (n < width)
        out.append(width - n, ' ');
    out.append(at, n);
}

void appendPhoneme(std::string& out, const zelvar::phoneme_t& p) {
    // The code's characters up to the first NUL, without trailing blanks.
    size_t end = out.size();
    for (int i = 0; i < 4; ++i) {
        const char c = zelvar::phonemeCodeChar(p.code, i);
        if (c == '\0')
            break;
        out.push_back(c);
        if (c != ' ')
            end = out.size();
    }
    out.resize(end);
    if (p.subtype != 0) {
        static const char hex[] = "0123456789abcdef";
        const char text[] = {'(', hex[p.subtype >> 4], hex[p.subtype & 15], ')'};
        out.append(text, sizeof text);
    }
}

// What one line prints: the line, then per syllable its index, character range, the characters
// it came from and its phonemes, then the syllables of each word.
struct LinePrinter {
    zelvar::PhonemeSyllables syllables;
    std::vector<int> words;
    zelvar::LineSyllableInfo info;
    std::string where;
    std::vector<size_t> charStart; // byte offset of each character of the line, then its size

    // Byte offset of character position pos (the line's size past its last character).
    size_t byteOf(int pos) const {
        return pos >= 0 && static_cast<size_t>(pos) < charStart.size() ? charStart[pos]
                                                                       : charStart.back();
    }

    void print(zelvar::DictReader& reader, const std::string& line, std::string& out) {
        syllables.clear();
        words.clear();
        info = zelvar::LineSyllableInfo();
        reader.parseLine(line.c_str(), syllables, &words, &info);
        out += line;
        out += '\n';
        // Continuation bytes do not count as characters.
        charStart.clear();
        for (size_t b = 0; b < line.size(); ++b) {
            const unsigned char c = static_cast<unsigned char>(line[b]);
            if (c < 0x80 || c > 0xBF)
                charStart.push_back(b);
        }
        charStart.push_back(line.size());
        for (size_t k = 0; k < syllables.size(); ++k) {
            out += "  ";
            appendNumber(out, static_cast<long>(k), 3);
            out += "  ";
            size_t from = 0, to = 0;
            if (k < 127 && info.end[k] >= info.start[k]) {
                where = '[';
                appendNumber(where, info.start[k]);
                where += ',';
                appendNumber(where, info.end[k]);
                where += ')';
                from = byteOf(info.start[k]);
                to = byteOf(info.end[k]);
                if (to < from)
                    to = from;
            } else {
                where.assign(7, ' ');
            }
            appendPadded(out, where.data(), where.size(), 10);
            out += " \"";
            out.append(line, from, to - from);
            out += '"';
            const size_t quoted = to - from + 2;
            if (quoted < 16)
                out.append(16 - quoted, ' ');
            out += ' ';
            bool first = true;
            for (const zelvar::phoneme_t& p : syllables[k]) {
                if (!first)
                    out += ' ';
                first = false;
                appendPhoneme(out, p);
            }
            out += '\n';
        }
        out += "  syllables per word:";
        for (int w : words) {
            out += ' ';
            appendNumber(out, w);
        }
        out += '\n';
    }
};

// A line longer than the lyric block holds could never reach a reader from the sequencer.
constexpr size_t kMaxLineBytes = 32255;

// One line of standard input, ended as lyric lines are (LF, CR or CR LF), holding at most
// kMaxLineBytes: the rest of a longer line is read past, not kept, and cut is set.
bool readLine(FILE* in, std::string& line, bool& cut) {
    line.clear();
    cut = false;
    int c = getc_unlocked(in); // standard input is read by this loop alone
    if (c == EOF)
        return false;
    for (; c != EOF; c = getc_unlocked(in)) {
        if (c == '\n')
            break;
        if (c == '\r') {
            const int next = getc_unlocked(in);
            if (next != '\n' && next != EOF)
                ungetc(next, in);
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
                  << zelvar::dictionaryProblem(path) << "\n";
        return 1;
    }
    size_t lineNumber = 0;
    Output output;
    LinePrinter printer;
    auto one = [&](std::string& line, bool cut) {
        ++lineNumber;
        if (line.size() > kMaxLineBytes) {
            line.resize(kMaxLineBytes);
            cut = true;
        }
        if (cut) {
            output.flush(); // the warning comes after the lines before it
            std::cerr << "syllables: warning: line " << lineNumber << " is longer than "
                      << kMaxLineBytes << " bytes; only those are read\n";
        }
        printer.print(*reader, line, output.text());
        output.lineDone();
    };
    if (i < args.size()) {
        for (; i < args.size(); ++i)
            one(args[i], false);
    } else {
        std::string line;
        bool cut = false;
        while (readLine(stdin, line, cut))
            one(line, cut);
    }
    return 0;
}
