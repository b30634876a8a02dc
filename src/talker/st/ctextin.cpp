/*
 * Turns text into a phoneme string by matching ordered spelling rules word by word. convstring
 * copies each run between spaces, upper-cased and filtered, into a local buffer behind a leading
 * space, and convword scans it from that space onwards. At each position the rules of the
 * character's group are tried in order, and the first whose match string and both contexts hold
 * appends its output and moves the scan past the match.
 */
#include "talker/st/ctextin.h"

#include <cstring>

namespace acme::tos {
namespace {

constexpr bool in_set(const char* set, int c) {
    for (; *set != 0; ++set)
        if (*set == c)
            return true;
    return false;
}

// A character can carry several bits: 'D' is a letter, a consonant, voiced and class 6. Y counts
// as a vowel, not a consonant. Characters left with no bits, such as parentheses, tabs and bytes
// from 128 up, are dropped by convstring.
constexpr std::uint8_t class_of(int c) {
    std::uint8_t t = 0;
    if (c >= 'A' && c <= 'Z') {
        t |= kLetter;
        const bool vowel = in_set("AEIOUY", c);
        t |= vowel ? kVowel : kConsonant;
        if (in_set("CGJSXZ", c))
            t |= kSibilant;
        if (in_set("BDGJMNRVWZ", c))
            t |= kVoiced;
        if (in_set("DJLNRSTZ", c))
            t |= kClass6;
    } else if (c >= '0' && c <= '9') {
        t |= kDigit;
    } else if (c != 0 && c < 128 && in_set(" !\"#$%&'*+,-./:;<=>?@", c)) {
        t |= kPunctuation;
    }
    return t;
}

struct ClassTable {
    std::uint8_t v[256];
    constexpr ClassTable() : v() {
        for (int c = 0; c < 256; ++c)
            v[c] = class_of(c);
    }
};
constexpr ClassTable kClasses;

inline std::uint8_t cls(char c) {
    return Typetab[static_cast<unsigned char>(c)];
}
inline bool is(char c, std::uint8_t bits) {
    return (cls(c) & bits) != 0;
}

// Small enough that a consonant run stays below 256, a count that the & 0xFF in the context walks
// would turn into 0.
constexpr int kWordChars = 125;

} // namespace

const std::uint8_t Typetab[256] = {
#define ZV_T(i) kClasses.v[i]
#define ZV_T8(i)                                                                                   \
    ZV_T(i), ZV_T(i + 1), ZV_T(i + 2), ZV_T(i + 3), ZV_T(i + 4), ZV_T(i + 5), ZV_T(i + 6),         \
        ZV_T(i + 7)
#define ZV_T64(i)                                                                                  \
    ZV_T8(i), ZV_T8(i + 8), ZV_T8(i + 16), ZV_T8(i + 24), ZV_T8(i + 32), ZV_T8(i + 40),            \
        ZV_T8(i + 48), ZV_T8(i + 56)
    ZV_T64(0), ZV_T64(64), ZV_T64(128), ZV_T64(192)
#undef ZV_T64
#undef ZV_T8
#undef ZV_T
};

// Looks leftwards from p, the nearest character, so a digraph is met at its H and its first letter
// is at p[-1].
int pchkspec(const char* p, char code) {
    const char c = *p;
    switch (code) {
    case 1:
        return is(c, kLetter) ? 0 : 1;
    case 2:
        return is(c, kVowel) ? 1 : 0;
    case 3:
        return is(c, kConsonant) ? 1 : 0;
    case 4:
        return is(c, kVoiced) ? 1 : 0;
    case 5:
        if (c == 'H' && (p[-1] == 'C' || p[-1] == 'S'))
            return 2;
        return is(c, kSibilant) ? 1 : 0;
    case 6:
        if (c == 'H' && (p[-1] == 'C' || p[-1] == 'S' || p[-1] == 'T'))
            return 2;
        return is(c, kClass6) ? 1 : 0;
    case 7:
        return (c == 'E' || c == 'I' || c == 'Y') ? 1 : 0;
    case 8: {
        int n = 0;
        while (is(p[-n], kConsonant))
            ++n;
        // 4096 is non-zero, so an empty run still counts as a match, but its low eight bits are 0
        // and the caller does not move.
        return n == 0 ? 4096 : n;
    }
    default:
        return 0; // suffixes never match on the left
    }
}

int schkspec(const char* p, char code) {
    const char c = *p;
    switch (code) {
    case 1:
        return is(c, kLetter) ? 0 : 1;
    case 2:
        return is(c, kVowel) ? 1 : 0;
    case 3:
        return is(c, kConsonant) ? 1 : 0;
    case 4:
        return is(c, kVoiced) ? 1 : 0;
    case 5:
        if ((c == 'C' || c == 'S') && p[1] == 'H')
            return 2;
        return is(c, kSibilant) ? 1 : 0;
    case 6:
        if ((c == 'C' || c == 'S' || c == 'T') && p[1] == 'H')
            return 2;
        return is(c, kClass6) ? 1 : 0;
    case 7:
        return (c == 'E' || c == 'I' || c == 'Y') ? 1 : 0;
    case 8: {
        int n = 0;
        while (is(p[n], kConsonant))
            ++n;
        return n == 0 ? 4096 : n;
    }
    // Suffixes: ELY gives 3 and EFUL 4. ER, ES and ED match whatever follows, so ERA gives 2,
    // while a bare E needs a nonletter after it.
    case 9:
        if (std::strncmp(p, "ING", 3) == 0)
            return 3;
        if (c != 'E')
            return 0;
        if (p[1] == 'L' && p[2] == 'Y')
            return 3;
        if (std::strncmp(p + 1, "FUL", 3) == 0)
            return 4;
        if (p[1] == 'R' || p[1] == 'S' || p[1] == 'D')
            return 2;
        return is(p[1], kLetter) ? 0 : 1;
    default:
        return 0;
    }
}

namespace {

// Left context, walking backwards from the character before the match. The word buffer starts
// with a space and every left context ends at a nonletter item, so the walk stays inside it.
bool left_holds(const char* before, const char* ctx) {
    const char* p = before;
    for (; *ctx != 0; ++ctx) {
        const char k = *ctx;
        if (k >= 1 && k <= 9) {
            const int r = pchkspec(p, k);
            if (r == 0)
                return false;
            p -= r & 0xFF;
        } else {
            if (*p != k)
                return false;
            --p;
        }
    }
    return true;
}

// Right context in reading order. Past the word's NUL nothing more can match.
bool right_holds(const char* after, const char* ctx) {
    const char* p = after;
    bool past_end = false;
    for (; *ctx != 0; ++ctx) {
        const char k = *ctx;
        // Tested before past_end, so a context with 8 as its last item can still hold after an
        // earlier item has used up the word.
        if (k == 8 && (past_end || *p == 0))
            continue; // an empty run of consonants
        if (past_end)
            return false;
        if (k >= 1 && k <= 9) {
            const int r = schkspec(p, k);
            if (r == 0)
                return false;
            const int n = r & 0xFF;
            // Code 1 reports one character even at the NUL, which is a nonletter. The walk then
            // sets past_end and leaves p on the NUL, so the word's end satisfies code 1 just once.
            for (int i = 0; i < n; ++i, ++p) {
                if (*p == 0) {
                    past_end = true;
                    break;
                }
            }
        } else {
            if (*p != k)
                return false; // a literal never matches the NUL
            ++p;
        }
    }
    return true;
}

} // namespace

int convword(const char* word, char* out, const char* limit, const char* end) {
    char* o = out;
    const char* pos = word;
    while (*pos != 0) {
        const unsigned char c = static_cast<unsigned char>(*pos);
        const int group = (c >= 'A' && c <= 'Z') ? c - 64 : 0;
        const int first = Hashtable[group];
        const int last = Hashtable[group + 1];
        bool applied = false;
        for (int i = first; i < last; ++i) {
            if (i > first && o >= limit)
                break;
            const Rule& r = rules[i];
            const std::size_t n = std::strlen(r.match);
            if (std::strncmp(pos, r.match, n) != 0)
                continue;
            // At the first character pos - 1 lies before the word, so the caller must own a
            // readable byte there; convstring supplies its guard byte.
            if (!left_holds(pos - 1, r.left))
                continue;
            if (!right_holds(pos + n, r.right))
                continue;
            for (const char* s = r.out; *s != 0 && o < end; ++s)
                *o++ = *s;
            // Match strings must not be empty, or pos would stay where it is and the outer loop
            // would not end.
            pos += n;
            applied = true;
            break;
        }
        if (!applied)
            ++pos;
    }
    *o = 0;
    return static_cast<int>(o - out);
}

int convstring(const char* text, char* out, int size) {
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = 0;
    if (text == nullptr || *text == 0)
        return 0;
    char* const last = out + size - 1; // room for the terminating NUL
    // A rule outputs at most 23 characters, so one started below limit fits whole: with size 100,
    // a rule starting at offset 65 ends by 88, short of last at 99. With size 34 or less, limit is
    // out itself and just the first rule of each group is tried.
    const char* const limit = out + (size > 34 ? size - 34 : 0);
    char* o = out;
    // One guard byte before the word buffer keeps every left-context walk in bounds.
    char buffer[1 + 1 + kWordChars + 1];
    char* const word = buffer + 1;
    buffer[0] = 0;
    const char* p = text;
    for (;;) {
        word[0] = ' ';
        int kept = 0;
        // Only a space or the NUL ends a word here; a tab or newline is dropped and its neighbours
        // are joined.
        while (*p != 0 && *p != ' ') {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 'a' && c <= 'z')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            if ((Typetab[c] & (kLetter | kDigit | kPunctuation)) != 0) {
                // p stays on this character, so it opens the next word and sees a leading space as
                // its left context.
                if (kept == kWordChars)
                    break; // the rest is the next word
                word[1 + kept++] = static_cast<char>(c);
            }
            ++p;
        }
        word[1 + kept] = 0;
        o += convword(word, o, limit, last);
        // Once the output is full, o stays at last, which is kept for the NUL, while the rest of
        // the text is still read.
        if (o < last)
            *o++ = ' ';
        if (*p == ' ') {
            while (*p == ' ')
                ++p;
        }
        if (*p == 0)
            break;
    }
    *o = 0;
    return static_cast<int>(o - out);
}

} // namespace acme::tos
