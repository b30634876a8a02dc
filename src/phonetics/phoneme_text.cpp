// The phonetic text form: reading a line into syllables and finding its syllables' ranges.
#include "phonetics/phoneme.h"

namespace zelvar {

LineSyllableInfo::LineSyllableInfo() {
    for (int i = 0; i < kMaxSyllables; ++i)
        start[i] = end[i] = 0;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code of a single character followed by three blanks.
int32_t singleCharCode(char c) {
    // The character sits in the top byte, so 'r' (0x72) becomes 0x72202020. The shift is done
    // unsigned because a byte of 0x80 or more reaches the sign bit.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24) | 0x202020u);
}

} // namespace

// Appends to out without clearing it and numbers syllables from 0 on each call. The line must come
// without its line break, which would be added as a phoneme.
void AppendPhonemeString(const char* line, PhonemeSyllables& out) {
    if (line == nullptr)
        return;
    PhonemeSyllable current;
    uint8_t syllableIndex = 0;
    auto add = [&](int32_t code) {
        phoneme_t p(code);
        p.syllable = syllableIndex;
        current.push_back(p);
    };
    const char* s = line;
    while (*s != '\0') {
        const char c = *s++;
        switch (c) {
        case ' ':
        case '\t':
            if (!current.empty()) {
                // Only a syllable with phonemes closes, so leading or doubled blanks use up no
                // number.
                out.push_back(std::move(current));
                current.clear();
                ++syllableIndex;
            }
            break;
        case 'r':
            if (*s == '\\') {
                ++s;
                add(makePhonemeCode("r\\"));
            } else {
                add(singleCharCode('r'));
            }
            break;
        case '@':
            if (*s == '`') {
                ++s;
                add(makePhonemeCode("@`"));
            } else {
                add(singleCharCode('@'));
            }
            break;
        case '~':
            // Adds to the subtype where '*' replaces it, so order counts: "a*1~" ends at 9, "a~*1"
            // at 1.
            if (!current.empty())
                current.back().subtype = static_cast<uint8_t>(current.back().subtype + 8);
            break;
        case '*':
            if (isDigit(*s)) {
                const int d = *s++ - '0';
                if (!current.empty())
                    current.back().subtype = static_cast<uint8_t>(d);
            }
            break;
        case '$':
            if (isDigit(*s)) {
                const int d = *s++ - '0';
                // Digit 5 is neutral: 256 * 5 / 10 - 128 = 0. Digit 0 gives -128 and 9 gives 102,
                // so the result fits int8_t. With no phoneme before it, the digit is still
                // consumed.
                if (!current.empty())
                    current.back().accent = static_cast<int8_t>(256 * d / 10 - 128);
            }
            break;
        default:
            add(singleCharCode(c));
            break;
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
}

// Positions count characters from the start of the line, blanks included, and end is one past the
// syllable: " la mi" gives 1-3 and 4-6 and returns 2. Entries from the returned count on are left
// untouched.
int getXsampaSyllableSeparations(const char* line, LineSyllableInfo* info) {
    if (line == nullptr || info == nullptr)
        return 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isLineEnd = [](char c) { return c == '\0' || c == '\n' || c == '\r'; };
    // UTF-8 continuation bytes (10xxxxxx) do not count, so a two-byte letter moves the position by
    // one.
    auto counts = [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; };
    const char* s = line;
    int pos = 0;
    auto skipBlanks = [&] {
        while (isBlank(*s)) {
            ++s;
            ++pos;
        }
    };
    skipBlanks();
    int k = 0;
    while (!isLineEnd(*s) && k < LineSyllableInfo::kMaxSyllables - 1) {
        info->start[k] = static_cast<int16_t>(pos);
        while (!isLineEnd(*s) && !isBlank(*s)) {
            if (counts(*s))
                ++pos;
            ++s;
        }
        info->end[k] = static_cast<int16_t>(pos);
        ++k;
        skipBlanks();
    }
    return k;
}

} // namespace zelvar
