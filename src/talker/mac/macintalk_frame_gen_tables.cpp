// Tables of the native frame source.
//
// How the per-phoneme rows were made: formant targets are typical adult-male formant frequencies
// of each English sound converted to the render loop's units (F1 and F2 in steps of
// 11025/1024 Hz, F3 in steps of twice that) and rounded; amplitudes 0 to 31 were set by ear so
// that vowels are loudest, glides and nasals softer and voiceless sounds silent with a noise
// byte (bits 4 to 6 the noise table, bits 0 to 3 its level). Lengths are typical durations in
// frames of about 8 ms. Stops and their release rows are "closed" (bit 12), vowels fade at
// closures (bit 2). Rows 9, 12, 43 and 48 are the fixed reference rows of this voice. Rows 96
// and above hold zeros, so no phoneme carries the nasal-murmur bit 16 (its murmur row, number +
// 54, would be silent); nasals lower the pitch through bit 11 instead. The V0 twins are the same
// rows: no second voicing was tuned.
#include "talker/mac/macintalk_frame_gen.h"

#include <array>
#include <iterator>

namespace acme {
namespace {

constexpr uint32_t kVowel = 1u | 4u; // vowel, fades at closures
constexpr uint32_t kStop = 1u << 12; // closed, lowers the pitch
constexpr uint32_t kNasal = 1u << 11;
constexpr uint32_t kRaise = 1u << 10;

struct Row {
    uint8_t n, f1, f2, f3, a1, a2, a3, len, prio, noise;
    uint32_t props;
};

// number, F1, F2, F3, A1, A2, A3, standard length, priority, noise byte, properties
constexpr Row kRows[] = {
    {0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0}, // silence
    {9, 25, 203, 138, 25, 9, 7, 19, 2, 0, kVowel},
    {10, 37, 176, 119, 26, 14, 10, 14, 2, 0, kVowel},
    {11, 51, 164, 116, 27, 15, 10, 15, 2, 0, kVowel},
    {12, 61, 149, 109, 26, 17, 12, 25, 2, 0, kVowel},
    {13, 68, 101, 113, 28, 18, 9, 20, 2, 0, kVowel},
    {14, 59, 110, 111, 27, 16, 9, 14, 2, 0, kVowel},
    {15, 53, 78, 112, 28, 15, 7, 20, 2, 0, kVowel},
    {16, 41, 95, 104, 26, 14, 8, 14, 2, 0, kVowel},
    {17, 46, 139, 116, 24, 12, 8, 10, 1, 0, kVowel},
    {19, 45, 125, 79, 26, 15, 10, 18, 2, 0, kVowel},
    {20, 30, 121, 105, 25, 11, 6, 18, 2, 0, kVowel},
    {22, 46, 84, 112, 27, 14, 7, 18, 2, 0, kVowel},
    {23, 37, 102, 70, 22, 12, 8, 10, 6, 0, 0},
    {24, 37, 74, 121, 23, 8, 4, 10, 6, 0, 0},
    {25, 45, 186, 121, 27, 14, 10, 18, 2, 0, kVowel},
    {26, 37, 176, 119, 25, 13, 9, 12, 2, 0, kVowel},
    {27, 68, 101, 113, 28, 18, 9, 14, 2, 0, kVowel},
    {28, 37, 176, 119, 25, 13, 9, 12, 2, 0, kVowel},
    {29, 53, 78, 112, 28, 15, 7, 14, 2, 0, kVowel},
    {30, 37, 176, 119, 25, 13, 9, 12, 2, 0, kVowel},
    {31, 61, 149, 109, 26, 17, 12, 14, 2, 0, kVowel},
    {32, 41, 95, 104, 25, 13, 8, 12, 2, 0, kVowel},
    {33, 46, 84, 112, 27, 14, 7, 14, 2, 0, kVowel},
    {34, 35, 80, 104, 25, 12, 6, 12, 2, 0, kVowel},
    {35, 28, 81, 104, 25, 10, 5, 18, 2, 0, kVowel | kRaise},
    {36, 28, 70, 100, 22, 8, 4, 4, 3, 0, 0},
    {38, 37, 102, 70, 22, 12, 8, 8, 6, 0, 0},
    {39, 35, 90, 121, 23, 10, 5, 8, 6, 0, 0},
    {40, 28, 70, 100, 22, 8, 4, 8, 6, 0, 0},
    {41, 26, 200, 140, 22, 10, 6, 8, 6, 0, 0},
    {42, 25, 110, 115, 20, 6, 3, 10, 8, 0, kNasal},
    {43, 44, 148, 120, 27, 6, 1, 8, 8, 0, kNasal},
    {44, 25, 190, 120, 20, 6, 3, 10, 8, 0, kNasal},
    {46, 40, 150, 120, 18, 8, 4, 3, 4, 0, 0},
    {47, 40, 140, 120, 0, 0, 0, 4, 3, 0, 0},
    {48, 29, 129, 117, 0, 0, 0, 15, 18, 0x27, 0},
    {49, 30, 160, 110, 0, 0, 0, 15, 18, 0x37, 0},
    {50, 30, 120, 110, 0, 0, 0, 12, 16, 0x13, 0},
    {51, 30, 140, 115, 0, 0, 0, 12, 16, 0x13, 0},
    {52, 25, 129, 117, 14, 4, 2, 12, 16, 0x24, 0},
    {53, 25, 160, 110, 14, 4, 2, 12, 16, 0x34, 0},
    {54, 25, 110, 110, 16, 4, 2, 10, 14, 0x12, 0},
    {55, 25, 140, 115, 16, 5, 2, 8, 14, 0x12, 0},
    {56, 30, 160, 115, 0, 0, 0, 6, 20, 0, kStop},
    {57, 30, 160, 110, 0, 0, 0, 10, 18, 0x37, 0},
    {59, 25, 160, 115, 10, 2, 0, 6, 20, 0, kStop},
    {60, 25, 160, 110, 14, 4, 2, 8, 16, 0x34, 0},
    {61, 40, 140, 120, 0, 0, 0, 8, 1, 0x03, 0},
    {65, 30, 100, 110, 0, 0, 0, 10, 16, 0x45, 0},
    {66, 20, 90, 110, 10, 0, 0, 8, 20, 0, kStop},
    {69, 25, 150, 120, 10, 0, 0, 8, 20, 0, kStop},
    {72, 25, 170, 110, 10, 0, 0, 8, 20, 0, kStop},
    {81, 30, 90, 110, 0, 0, 0, 8, 20, 0, kStop},
    {80, 30, 90, 110, 0, 0, 0, 8, 20, 0, kStop},
    {82, 30, 90, 110, 0, 0, 0, 4, 20, 0x16, kStop},
    {83, 30, 160, 120, 0, 0, 0, 8, 20, 0, kStop},
    {84, 30, 160, 120, 0, 0, 0, 8, 20, 0, kStop},
    {85, 30, 160, 120, 0, 0, 0, 4, 20, 0x26, kStop},
    {87, 30, 170, 110, 0, 0, 0, 8, 20, 0, kStop},
    {86, 30, 170, 110, 0, 0, 0, 8, 20, 0, kStop},
    {88, 30, 170, 110, 0, 0, 0, 4, 20, 0x36, kStop},
};

struct Tables {
    std::array<uint32_t, 128> properties{};
    std::array<uint8_t, 384> formants{};
    std::array<uint8_t, 384> amplitudes{};
    std::array<uint8_t, 128> lengthStandard{};
    std::array<uint8_t, 128> lengthMin{};
    std::array<uint8_t, 128> lengthUnder{};
    std::array<uint8_t, 128> lengthSelec{};
    std::array<uint8_t, 128> noise{};
    std::array<uint8_t, 128> priority{};
    std::array<uint8_t, 128> midpoint{};
};

constexpr Tables makeTables() {
    Tables t{};
    // Rows without a sound of their own: a neutral vocal-tract shape, silent, of average length.
    for (int n = 0; n < 96; ++n) {
        t.formants[n] = 46;
        t.formants[128 + n] = 139;
        t.formants[256 + n] = 116;
        t.lengthStandard[n] = 8;
        t.lengthMin[n] = 4;
        t.lengthUnder[n] = 4;
        t.lengthSelec[n] = 6;
        t.priority[n] = 4;
        t.midpoint[n] = 16;
    }
    for (const Row& r : kRows) {
        t.properties[r.n] = r.props;
        t.formants[r.n] = r.f1;
        t.formants[128 + r.n] = r.f2;
        t.formants[256 + r.n] = r.f3;
        t.amplitudes[r.n] = r.a1;
        t.amplitudes[128 + r.n] = r.a2;
        t.amplitudes[256 + r.n] = r.a3;
        t.lengthStandard[r.n] = r.len;
        t.lengthMin[r.n] = static_cast<uint8_t>(r.len / 2);
        // A dominant sound claims most of the transition; short sounds move fast.
        t.lengthSelec[r.n] = static_cast<uint8_t>(r.len < 8 ? 2 : r.len / 2);
        t.lengthUnder[r.n] = static_cast<uint8_t>(r.len < 8 ? 2 : r.len / 3);
        t.noise[r.n] = r.noise;
        t.priority[r.n] = r.prio;
        t.midpoint[r.n] = static_cast<uint8_t>(r.prio >= 16 ? 24 : 16);
    }
    return t;
}

constexpr Tables kTables = makeTables();

// Condition bytes: bit 7 last, bit 6 tests a class, bit 5 the answer wanted, bits 0-4 the class.
constexpr uint8_t kAlways = 0xDF; // class 31 never holds, answer 0: always true
constexpr uint8_t in(int cls) {
    return static_cast<uint8_t>(0xE0 | cls);
}
constexpr uint8_t notIn(int cls) {
    return static_cast<uint8_t>(0xC0 | cls);
}

struct Rule {
    uint8_t phoneme, afterS, replace, append, self, before, after;
};

// Rule 0 is the voice's own (an offglide after "u"); the others were made by us: "p", "t", "k"
// after "s" are unaspirated (their own rows, so the burst rules below no longer match them),
// stops gain a release burst ("t" not before a pause), "h" before "u" or "w" is rounded and
// "l" between a back sound and a stop darkens. Unused records are inert: phoneme 127 never
// occurs.
constexpr Rule kRuleRows[] = {
    {35, 255, 255, 36, kAlways, kAlways, kAlways}, {81, '0', 80, 255, kAlways, kAlways, kAlways},
    {84, '0', 83, 255, kAlways, kAlways, kAlways}, {87, '0', 86, 255, kAlways, kAlways, kAlways},
    {81, 255, 255, 82, kAlways, kAlways, kAlways}, {84, 255, 255, 85, kAlways, kAlways, notIn(19)},
    {87, 255, 255, 88, kAlways, kAlways, kAlways}, {61, 255, 36, 255, kAlways, kAlways, in(6)},
    {39, 255, 24, 255, kAlways, in(5), in(8)},
};

struct RuleBytes {
    uint8_t b[MacintalkFrameGen::kRuleCount][24];
};

constexpr RuleBytes makeRules() {
    RuleBytes out{};
    for (int i = 0; i < MacintalkFrameGen::kRuleCount; ++i) {
        uint8_t* r = out.b[i];
        Rule rule{127, 255, 255, 255, kAlways, kAlways, kAlways};
        if (i < static_cast<int>(std::size(kRuleRows)))
            rule = kRuleRows[i];
        r[0] = rule.phoneme;
        r[1] = rule.afterS;
        r[3] = i + 1 < MacintalkFrameGen::kRuleCount ? 1 : 0;
        r[4] = rule.replace;
        r[6] = rule.append;
        r[8] = rule.self;
        r[12] = rule.before;
        r[16] = rule.after;
    }
    return out;
}

constexpr RuleBytes kRules = makeRules();

} // namespace

const uint8_t MacintalkFrameGen::expTable[32] = {0,  1,  1,  1,  1,  2,  2,  2,  3,  3, 3,
                                                 3,  4,  4,  5,  5,  6,  7,  7,  8,  9, 10,
                                                 11, 13, 14, 16, 18, 20, 23, 25, 28, 31};

const uint8_t (*const MacintalkFrameGen::cSubstitutionRules)[24] = kRules.b;

const uint32_t* const MacintalkFrameGen::cPhonemeProperties = kTables.properties.data();
const uint8_t* const MacintalkFrameGen::cPhonemeFormants = kTables.formants.data();
const uint8_t* const MacintalkFrameGen::cPhonemeAmplitudes = kTables.amplitudes.data();
const uint8_t* const MacintalkFrameGen::cPhonemeLengthStandard = kTables.lengthStandard.data();
const uint8_t* const MacintalkFrameGen::cPhonemeLengthMin = kTables.lengthMin.data();
const uint8_t* const MacintalkFrameGen::cPhonemeInterpLenUnder = kTables.lengthUnder.data();
const uint8_t* const MacintalkFrameGen::cPhonemeInterpLenSelec = kTables.lengthSelec.data();
const uint8_t* const MacintalkFrameGen::cPhonemeNoise = kTables.noise.data();
const uint8_t* const MacintalkFrameGen::cPhonemePriority = kTables.priority.data();
const uint8_t* const MacintalkFrameGen::cPhonemeInterpMidpoint = kTables.midpoint.data();
const uint32_t* const MacintalkFrameGen::cV0PhonemeProperties = kTables.properties.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeFormants = kTables.formants.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeAmplitudes = kTables.amplitudes.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeLengthStandard = kTables.lengthStandard.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeLengthMin = kTables.lengthMin.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeInterpLenUnder = kTables.lengthUnder.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeInterpLenSelec = kTables.lengthSelec.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeNoise = kTables.noise.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemePriority = kTables.priority.data();
const uint8_t* const MacintalkFrameGen::cV0PhonemeInterpMidpoint = kTables.midpoint.data();

} // namespace acme
