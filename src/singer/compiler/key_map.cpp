/*
 * Turns lines such as "C4=a" into a table of phoneme groups indexed by key, and answers lookups
 * from it with a fallback for empty entries. load cuts the text into lines, keyOfName turns the
 * left side into the index, and parseTextPhoneme reads the right side through a pointer it moves
 * forward, so successive calls yield successive phonemes.
 */
#include "singer/compiler/key_map.h"

#include "base/whole_file.h"

#include <cctype>
#include <climits>

namespace acme {

using zelvar::phoneme_t;

phoneme_t WhackAMoleKeyMap::parseTextPhoneme(const char*& s) {
    while (*s == ' ')
        ++s;
    phoneme_t p;
    if (*s == '\0' || *s == '\n' || *s == '\r' || *s == '_')
        return p;
    // The code is made from four characters padded with spaces. At most two marks are read after
    // the first, so the last one stays a space, and "tS" is two phonemes.
    char symbol[4] = {*s++, ' ', ' ', ' '};
    if (*s == '\\' || *s == '`') {
        symbol[1] = *s++;
        if (*s == '\\' || *s == '`')
            symbol[2] = *s++;
    }
    p.code = zelvar::makePhonemeCode(std::string_view(symbol, 4));
    if (*s == '*') {
        ++s;
        if (*s >= '0' && *s <= '8')
            p.subtype = static_cast<uint8_t>(*s++ - '0');
    }
    if (*s == '$') {
        ++s;
        if (*s >= '0' && *s <= '8') {
            const int d = *s++ - '0';
            // Digit 5 gives 256, which wraps to 0; digit 0 gives -128, 4 gives 230 and so -26, and
            // 8 gives 76.
            p.accent = static_cast<int8_t>(static_cast<uint8_t>((128 + 128 * d / 5) % 256));
        }
    }
    return p;
}

long WhackAMoleKeyMap::keyOfName(const std::string& name) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    int letter = -1, accidental = 0;
    long octave = 0;
    for (char c : name) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == 'b' && letter < 0) {
            accidental = -1;
        } else if (lower >= 'a' && lower <= 'g') {
            letter = kSemitone[lower - 'a'];
        } else if (c == '#') {
            accidental = 1;
        } else if (c >= '0' && c <= '9') {
            // Enough digits to leave every key behind; more cannot bring it back.
            if (octave < 1000000)
                octave = octave * 10 + (c - '0');
        }
    }
    // "D#3" gives 12 * 3 + 1 + 2 = 39.
    return 12 * octave + accidental + (letter < 0 ? 0 : letter);
}

void WhackAMoleKeyMap::load(const std::string& path) {
    unsigned long size = 0, slack = 1;
    unsigned char* block = zelvar::binFileInternalize(path, size, slack);
    if (block == nullptr)
        return;
    const std::string text(reinterpret_cast<const char*>(block), size);
    zelvar::binFileFree(block);
    size_t at = 0;
    // The last line needs no newline: end then becomes the text size and at moves past it, which
    // ends the loop.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const size_t eq2 = line.find('=', eq + 1);
        const std::string group =
            line.substr(eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1);
        const long key = keyOfName(line.substr(0, eq));
        if (group.empty() || key < 0 || key > 127)
            continue;
        const char* s = group.c_str();
        WhackAMoleOverride entry{};
        const phoneme_t a = parseTextPhoneme(s);
        const phoneme_t b = parseTextPhoneme(s);
        // "a" is a main phoneme alone, while "tS_m" gives leading t, main S and trailing m.
        if (b.code == 0) {
            entry.main = a;
        } else {
            entry.leading = a;
            entry.main = b;
        }
        while (*s == ' ')
            ++s;
        if (*s == '_') {
            ++s;
            entry.trailing = parseTextPhoneme(s);
        }
        table_[key] = entry;
    }
}

void WhackAMoleKeyMap::getWhackPhoneme(int key, WhackAMoleOverride& out) const {
    out = WhackAMoleOverride{};
    // A main code of 0 marks a key without an entry. out was cleared first, so the fallbacks below
    // carry no leading or trailing phoneme.
    if (key >= 0 && key <= 127 && table_[key].main.code != 0) {
        out = table_[key];
        return;
    }
    if (key >= 37 && key <= 72)
        out.main.code = zelvar::ID2xsampa(static_cast<unsigned>(key - 37));
    else
        out.main.code = zelvar::makePhonemeCode("#");
}

} // namespace acme
