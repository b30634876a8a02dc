/*
 * Maps a letter to up to three packed X-SAMPA phonemes in two steps. The letter in `ltr` selects a
 * decision tree, which returns a class number, and a constant table then turns that number into
 * phonemes. Class 0 means silence and is also the answer for anything but a lower-case letter, so
 * callers need no separate error path. The table's order is a contract with the trees: moving a
 * row changes what their class numbers sound like.
 */
#include "lts/cmu_lts.h"

#include <array>
#include <string_view>

namespace acme {
namespace {

// An X-SAMPA symbol packed with its first character in the most significant byte, blanks after.
constexpr int code(std::string_view s) {
    // Shifting in four characters gives "i" the value 0x69202020. A shorter symbol is filled up
    // with blanks, and characters after the fourth are ignored.
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(i < s.size() ? s[i] : ' ');
    return static_cast<int>(v);
}

// Slots fill from the left and unused ones are 0, so "t", "S" is stored as t, S, 0.
struct ClassRow {
    int p1, p2, p3;
};

// An empty argument has to be caught here, because code() would turn it into four blanks,
// 0x20202020, and not into the 0 that marks an unused slot.
constexpr ClassRow row(std::string_view a = {}, std::string_view b = {}, std::string_view c = {}) {
    return {a.empty() ? 0 : code(a), b.empty() ? 0 : code(b), c.empty() ? 0 : code(c)};
}

// Pairs of equal rows (1 and 2, 3 and 4, ...) are distinct classes: the trees use the first of a
// pair for a stressed vowel and the second for an unstressed one.
// clang-format off
constexpr std::array<ClassRow, cmuLts::kClassCount> kClasses = {
    row(),               // 0 silent
    row("i"),            // 1
    row("i"),            // 2
    row("I"),            // 3
    row("I"),            // 4
    row("A", "I"),       // 5
    row("A", "I"),       // 6
    row("e", "I"),       // 7
    row("e", "I"),       // 8
    row("E"),            // 9
    row("E"),            // 10
    row("{"),            // 11
    row("{"),            // 12
    row("A"),            // 13
    row("A"),            // 14
    row("O"),            // 15
    row("O"),            // 16
    row("{", "U"),       // 17
    row("{", "U"),       // 18
    row("V"),            // 19
    row("V"),            // 20
    row("@"),            // 21
    row("@`"),           // 22
    row("@`"),           // 23
    row("o", "U"),       // 24
    row("o", "U"),       // 25
    row("O", "I"),       // 26
    row("O", "I"),       // 27
    row("u"),            // 28
    row("u"),            // 29
    row("U"),            // 30
    row("U"),            // 31
    row("w", "{", "U"),  // 32 (no tree returns it)
    row("w", "V"),       // 33
    row("w", "@"),       // 34
    row("w", "e", "I"),  // 35
    row("j", "@"),       // 36
    row("j", "u"),       // 37
    row("j", "u"),       // 38
    row("j", "U"),       // 39
    row("j", "@`"),      // 40
    row("j", "@`"),      // 41
    row("@", "l"),       // 42
    row("@", "m"),       // 43
    row("m", "{"),       // 44
    row("m", "@"),       // 45
    row("p"),            // 46
    row("b"),            // 47
    row("t"),            // 48
    row("d"),            // 49
    row("k"),            // 50
    row("g"),            // 51
    row("f"),            // 52
    row("v"),            // 53
    row("T"),            // 54
    row("D"),            // 55
    row("s"),            // 56
    row("z"),            // 57
    row("t", "S"),       // 58
    row("d", "Z"),       // 59
    row("S"),            // 60
    row("Z"),            // 61
    row("h"),            // 62
    row("m"),            // 63
    row("n"),            // 64
    row("n", "j"),       // 65
    row("N"),            // 66
    row("l"),            // 67
    row("r\\"),          // 68
    row("j"),            // 69
    row("w"),            // 70
    row("k", "s"),       // 71
    row("g", "z"),       // 72
    row("k", "S"),       // 73
    row("g", "Z"),       // 74
    row("t", "s"),       // 75
    row(),               // 76 to 79: spare, silent
    row(),
    row(),
    row(),
};
// clang-format on
static_assert(kClasses[68].p1 == static_cast<int>(0x725C2020));
// '@' is 0x40 and '`' is 0x60, so a change to the packing order or the blank filling stops the
// build here.
static_assert(kClasses[22].p1 == static_cast<int>(0x40602020));

} // namespace

// Returns a class number for classPhonemes(), not a phoneme. Capitals count as non-letters: 'A'
// minus 'a' wraps to a huge unsigned value and gives class 0.
int cmuLts::getLtsPhonemes() const {
    // One unsigned comparison keeps out negative values and everything but 'a' to 'z'.
    if (static_cast<uint32_t>(ltr) - uint32_t{'a'} > 25u)
        return 0;
    switch (ltr) {
    case 'a':
        return treeA();
    case 'b':
        return treeB();
    case 'c':
        return treeC();
    case 'd':
        return treeD();
    case 'e':
        return treeE();
    case 'f':
        return treeF();
    case 'g':
        return treeG();
    case 'h':
        return treeH();
    case 'i':
        return treeI();
    case 'j':
        return treeJ();
    case 'k':
        return treeK();
    case 'l':
        return treeL();
    case 'm':
        return treeM();
    case 'n':
        return treeN();
    case 'o':
        return treeO();
    case 'p':
        return treeP();
    case 'q':
        return treeQ();
    case 'r':
        return treeR();
    case 's':
        return treeS();
    case 't':
        return treeT();
    case 'u':
        return treeU();
    case 'v':
        return treeV();
    case 'w':
        return treeW();
    case 'x':
        return treeX();
    case 'y':
        return treeY();
    // Only 'z' can arrive here, since the range check has already turned away everything outside
    // 'a' to 'z'.
    default:
        return treeZ();
    }
}

// All three outputs are written on every path, so callers need not preset them. Class 58 gives t,
// S and 0, and a class outside the table gives three zeros.
void cmuLts::classPhonemes(int cls, int& p1, int& p2, int& p3) {
    if (cls < 0 || cls >= kClassCount) {
        p1 = p2 = p3 = 0;
        return;
    }
    // The range check has to come first, as a negative class would become a very large index in
    // this cast.
    const ClassRow& r = kClasses[static_cast<size_t>(cls)];
    p1 = r.p1;
    p2 = r.p2;
    p3 = r.p3;
}

// Runs the letter's tree anew on each call, as no result is stored.
void cmuLts::getPhonemes(int& p1, int& p2, int& p3) const {
    classPhonemes(getLtsPhonemes(), p1, p2, p3);
}

} // namespace acme
