/*
 * Turns text into a run of synthesiser frames. stspdata::txt2sp has the text spelled as phonemes,
 * convert reads the spelling into a list of records, and the passes after it rewrite, insert and
 * time those records in place. buildlist then lays the timed records out as frames with blended
 * formants and amplitudes, and txt2sp finishes with noise periods and pitch. The passes share one
 * array closed by records with a negative phoneme, and they must run in the order txt2sp gives,
 * since later ones count on what earlier ones left.
 */
#include "talker/st/cspeech2.h"

#include <algorithm>
#include <cstring>

#include "talker/st/ctextin.h"

namespace acme::tos {

// Columns: code, stressed length, length, F1, F1 locus, F2, F2 locus, F3, F3 locus, dominance,
// F1/F2 share, F3 share, F frames outside, F frames inside, A1, A1 locus, A2, A2 locus, A3,
// A3 locus, noise amplitude, noise locus, amplitude share, A frames outside, A frames inside,
// flags, noise period.
// clang-format off
const Phoneme PhonemeTable[kPhonemeCount] = {
    {{'E', 'Y'}, {0, 0}, 14, 13, 610, 300, 2310, 1150, 2880, 1440, 2, 1, 1, 5, 5, 48, 24, 48, 24, 42, 21, 0, 0, 1, 5, 5, 0x40, 0},  // 0
    {{'A', 'Y'}, {0, 0}, 15, 12, 870, 430, 1250, 620, 2820, 1410, 2, 1, 1, 5, 5, 50, 25, 47, 23, 31, 15, 0, 0, 1, 5, 5, 0x40, 0},  // 1
    {{'O', 'Y'}, {0, 0}, 15, 12, 680, 340, 1000, 500, 2820, 1410, 2, 1, 1, 5, 5, 50, 25, 45, 44, 30, 15, 0, 0, 1, 5, 5, 0x40, 0},  // 2
    {{'A', 'W'}, {0, 0}, 15, 12, 870, 430, 1380, 690, 2820, 1410, 2, 1, 1, 5, 5, 50, 25, 47, 23, 31, 15, 0, 0, 1, 5, 5, 0x40, 0},  // 3
    {{'O', 'W'}, {0, 0}, 14, 14, 580, 290, 960, 480, 2820, 1410, 2, 1, 1, 4, 4, 50, 25, 45, 22, 30, 15, 0, 0, 1, 5, 5, 0x40, 0},  // 4
    {{'U', 'W'}, {0, 0}, 14, 9, 420, 210, 1090, 540, 2630, 1310, 2, 1, 1, 4, 4, 47, 23, 40, 20, 30, 15, 0, 0, 1, 5, 5, 0x40, 0},  // 5
    {{'A', 'R'}, {0, 0}, 15, 15, 790, 410, 880, 470, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 49, 24, 29, 14, 0, 0, 1, 4, 4, 0x40, 0},  // 6
    {{'W', 'X'}, {0, 0}, 8, 8, 420, 210, 930, 460, 2560, 1280, 5, 1, 1, 4, 4, 47, 23, 40, 20, 30, 15, 0, 0, 1, 4, 4, 0x40, 0},  // 7
    {{'Y', 'X'}, {0, 0}, 8, 7, 480, 240, 2210, 1100, 2980, 1490, 5, 1, 1, 4, 4, 48, 24, 45, 22, 39, 19, 0, 0, 1, 4, 4, 0x40, 0},  // 8
    {{'A', 'E'}, {0, 0}, 14, 8, 790, 410, 1780, 950, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 47, 24, 38, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 9
    {{'I', 'Y'}, {0, 0}, 11, 8, 250, 110, 2320, 1190, 3220, 1580, 2, 1, 1, 4, 4, 50, 24, 33, 17, 36, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 10
    {{'E', 'R'}, {0, 0}, 14, 11, 580, 290, 1420, 710, 2500, 1220, 5, 1, 1, 4, 4, 50, 24, 45, 21, 33, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 11
    {{'A', 'O'}, {0, 0}, 16, 12, 490, 230, 820, 470, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 45, 21, 22, 10, 0, 0, 1, 4, 4, 0x40, 0},  // 12
    {{'U', 'X'}, {0, 0}, 12, 10, 450, 220, 1160, 580, 2630, 1310, 2, 1, 1, 4, 4, 50, 24, 38, 17, 17, 7, 0, 0, 1, 4, 4, 0x40, 0},  // 13
    {{'U', 'H'}, {0, 0}, 12, 10, 700, 350, 1360, 710, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 43, 21, 31, 14, 0, 0, 1, 4, 4, 0x40, 0},  // 14
    {{'A', 'H'}, {0, 0}, 11, 6, 740, 370, 1410, 740, 2790, 1340, 2, 1, 1, 4, 4, 50, 24, 45, 22, 31, 14, 0, 0, 1, 4, 4, 0x40, 0},  // 15
    {{'A', 'A'}, {0, 0}, 15, 11, 610, 290, 880, 470, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 47, 24, 22, 10, 0, 0, 1, 4, 4, 0x40, 0},  // 16
    {{'O', 'H'}, {0, 0}, 14, 10, 580, 260, 960, 520, 2820, 1390, 10, 1, 1, 4, 4, 50, 24, 47, 24, 30, 14, 0, 0, 1, 4, 4, 0x40, 0},  // 17
    {{'A', 'X'}, {0, 0}, 6, 5, 490, 230, 1480, 710, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 50, 24, 33, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 18
    {{'I', 'X'}, {0, 0}, 6, 5, 450, 210, 2340, 1120, 2980, 1450, 5, 1, 1, 4, 4, 47, 22, 44, 21, 38, 20, 0, 0, 1, 4, 4, 0x40, 0},  // 19
    {{'I', 'H'}, {0, 0}, 9, 8, 400, 170, 2080, 1070, 2560, 1340, 2, 1, 1, 4, 4, 50, 24, 36, 17, 35, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 20
    {{'E', 'H'}, {0, 0}, 11, 8, 640, 350, 2020, 1070, 2500, 1220, 2, 1, 1, 4, 4, 50, 24, 42, 21, 38, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 21
    {{'D', 'H'}, {0, 0}, 6, 6, 280, 170, 1600, 1190, 2560, 0, 20, 1, 2, 3, 2, 29, 0, 31, 0, 26, 0, 40, 0, 0, 0, 0, 0x60, 16},  // 22
    {{'Z', 'H'}, {0, 0}, 6, 6, 280, 170, 2020, 1190, 2560, 0, 20, 1, 2, 3, 2, 29, 0, 26, 0, 36, 0, 40, 0, 0, 0, 0, 0x60, 16},  // 23
    {{'C', 'H'}, {0, 0}, 6, 6, 190, 110, 1780, 950, 2680, 2680, 23, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0},  // 24
    {{'C', 'H'}, {0, 0}, 7, 7, 400, 170, 2020, 1190, 2560, 0, 22, 1, 2, 3, 1, 0, 0, 31, 0, 42, 0, 44, 0, 0, 0, 0, 0x20, 20},  // 25
    {{'L', 'X'}, {0, 0}, 11, 9, 520, 260, 1190, 590, 3520, 1760, 8, 1, 1, 3, 2, 47, 0, 40, 0, 31, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 26
    {{'R', 'X'}, {0, 0}, 10, 7, 580, 290, 1640, 820, 1990, 990, 2, 1, 1, 3, 3, 47, 0, 45, 0, 39, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 27
    {{'S', 'H'}, {0, 0}, 10, 10, 400, 170, 2020, 1190, 2560, 0, 18, 1, 2, 3, 1, 0, 0, 31, 0, 40, 0, 42, 0, 0, 0, 0, 0x20, 17},  // 28
    {{'N', 'X'}, {0, 0}, 8, 7, 310, 110, 820, 1550, 2800, 1580, 8, 1, 1, 2, 1, 50, 0, 33, 0, 28, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 29
    {{'T', 'H'}, {0, 0}, 10, 10, 400, 170, 1780, 1190, 2680, 2680, 18, 1, 0, 3, 1, 0, 0, 26, 0, 28, 0, 42, 0, 0, 0, 0, 0x20, 16},  // 30
    {{'/', 'H'}, {0, 0}, 7, 7, 490, 0, 1480, 0, 2500, 0, 30, 2, 2, 0, 4, 31, -14, 32, -14, 22, -7, 44, 0, 2, 0, 7, 0x00, 26},  // 31
    {{'V', ' '}, {0, 0}, 8, 7, 280, 170, 1420, 350, 2560, 980, 20, 1, 1, 3, 2, 27, 0, 38, 0, 34, 0, 40, 0, 0, 0, 0, 0x60, 16},  // 32
    {{'Z', ' '}, {0, 0}, 6, 6, 280, 170, 1720, 950, 2560, 0, 20, 1, 2, 3, 2, 29, 0, 24, 0, 24, 0, 44, 0, 0, 0, 0, 0x60, 14},  // 33
    {{'J', ' '}, {0, 0}, 4, 4, 200, 110, 2120, 1100, 3880, 3880, 26, 1, 0, 2, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 34
    {{'J', ' '}, {0, 0}, 6, 6, 160, 110, 2530, 1310, 3240, 0, 25, 1, 2, 3, 1, 44, 0, 36, 0, 31, 0, 43, 0, 0, 0, 0, 0x40, 18},  // 35
    {{'L', ' '}, {0, 0}, 9, 6, 450, 220, 960, 440, 3520, 1700, 9, 1, 1, 3, 2, 47, 0, 40, 0, 31, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 36
    {{'R', ' '}, {0, 0}, 11, 11, 490, 0, 1180, 590, 1600, 740, 10, 1, 1, 3, 2, 42, 21, 35, 17, 35, 17, 0, 0, 1, 5, 5, 0x40, 0},  // 37
    {{'W', ' '}, {0, 0}, 8, 8, 360, 100, 770, 350, 2880, 1380, 8, 1, 1, 3, 2, 47, 23, 40, 20, 40, 20, 0, 0, 1, 2, 3, 0x40, 0},  // 38
    {{'Y', ' '}, {0, 0}, 7, 7, 250, 110, 2500, 1190, 2980, 1460, 10, 1, 1, 4, 4, 50, 24, 33, 17, 38, 17, 0, 0, 1, 4, 4, 0x40, 0},  // 39
    {{'Q', ' '}, {0, 0}, 5, 5, 0, 0, 0, 0, 0, 0, 29, 0, 0, 0, 0, 0, -10, 0, -10, 0, -10, 0, 0, 2, 3, 0, 0x00, 0},  // 40
    {{'P', ' '}, {0, 0}, 8, 8, 190, 110, 760, 350, 2500, 0, 23, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0},  // 41
    {{'P', ' '}, {0, 0}, 1, 1, 190, 0, 760, 0, 2500, 0, 29, 0, 0, 0, 0, 24, 0, 40, 0, 36, 0, 45, 0, 0, 0, 0, 0x80, 20},  // 42
    {{'P', ' '}, {0, 0}, 2, 2, 190, 110, 760, 350, 2500, 0, 23, 1, 2, 2, 2, 21, 0, 35, 0, 30, 0, 43, 0, 0, 0, 0, 0x00, 24},  // 43
    {{'T', ' '}, {0, 0}, 6, 4, 190, 110, 1780, 950, 2680, 2680, 23, 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0},  // 44
    {{'T', ' '}, {0, 0}, 1, 1, 190, 0, 1780, 0, 2680, 0, 29, 0, 0, 0, 0, 0, 0, 0, 0, 38, 0, 45, 0, 0, 0, 0, 0x80, 8},  // 45
    {{'T', ' '}, {0, 0}, 2, 2, 190, 110, 1780, 950, 2680, 2680, 23, 1, 0, 2, 1, 0, 0, 0, 0, 28, 0, 43, 0, 0, 0, 0, 0x00, 10},  // 46
    {{'K', ' '}, {0, 0}, 7, 6, 190, 110, 1480, 1550, 2620, 1580, 23, 1, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0},  // 47
    {{'K', ' '}, {0, 0}, 2, 1, 320, 0, 2760, 0, 3240, 0, 29, 0, 0, 0, 0, 45, 0, 43, 0, 38, 0, 45, 0, 0, 0, 0, 0x80, 8},  // 48
    {{'K', ' '}, {0, 0}, 4, 4, 190, 110, 1480, 1550, 2620, 1580, 23, 1, 1, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0},  // 49
    {{'B', ' '}, {0, 0}, 8, 6, 190, 110, 760, 350, 2500, 0, 26, 1, 2, 2, 2, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 50
    {{'B', ' '}, {0, 0}, 2, 1, 190, 0, 760, 0, 2500, 0, 29, 0, 0, 0, 0, 24, 0, 46, 0, 40, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 51
    {{'B', ' '}, {0, 0}, 1, 1, 190, 110, 760, 350, 2500, 0, 27, 1, 2, 2, 0, 24, 0, 24, 0, 24, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 52
    {{'D', ' '}, {0, 0}, 7, 5, 190, 110, 1780, 950, 2680, 2680, 26, 1, 0, 2, 2, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 53
    {{'D', ' '}, {0, 0}, 2, 1, 190, 0, 1780, 0, 2680, 0, 29, 0, 0, 0, 0, 38, 0, 38, 0, 35, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 54
    {{'D', ' '}, {0, 0}, 1, 1, 190, 110, 1780, 950, 2680, 2680, 27, 1, 0, 3, 1, 38, 0, 28, 0, 24, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 55
    {{'G', ' '}, {0, 0}, 7, 6, 190, 110, 1480, 1550, 2620, 1580, 26, 1, 1, 2, 2, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 56
    {{'G', ' '}, {0, 0}, 2, 1, 190, 0, 1480, 0, 2620, 0, 29, 0, 0, 0, 0, 34, 0, 40, 0, 36, 0, 0, 0, 0, 0, 0, 0xC0, 0},  // 57
    {{'G', ' '}, {0, 0}, 2, 2, 190, 110, 1480, 1550, 2620, 1580, 27, 1, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 58
    {{'M', ' '}, {0, 0}, 8, 7, 190, 110, 1000, 350, 2200, 0, 8, 1, 2, 1, 1, 45, 0, 19, 0, 26, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 59
    {{'N', ' '}, {0, 0}, 8, 7, 190, 110, 1300, 950, 2620, 2680, 8, 1, 0, 2, 1, 45, 0, 19, 0, 26, 0, 0, 0, 0, 0, 0, 0x40, 0},  // 60
    {{'F', ' '}, {0, 0}, 10, 10, 400, 170, 1420, 350, 2560, 980, 18, 1, 1, 3, 1, 0, 0, 32, 0, 30, 0, 42, 0, 0, 0, 0, 0x20, 10},  // 61
    {{'S', ' '}, {0, 0}, 12, 12, 400, 170, 1720, 950, 2620, 0, 18, 1, 2, 3, 1, 0, 0, 28, 0, 28, 0, 44, 0, 0, 0, 0, 0x20, 7},  // 62
    {{'-', ' '}, {0, 0}, 8, 8, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 0, -10, 0, -10, 0, -10, 0, 0, 1, 3, 0, 0x00, 0},  // 63
    {{'.', ' '}, {0, 0}, 18, 18, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 0, -10, 0, -10, 0, -10, 0, 0, 1, 3, 0, 0x00, 0},  // 64
    {{',', ' '}, {0, 0}, 14, 14, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 0, -10, 0, -10, 0, -10, 0, 0, 1, 3, 0, 0x00, 0},  // 65
    {{'?', ' '}, {0, 0}, 18, 18, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 0, -10, 0, -10, 0, -10, 0, 0, 1, 3, 0, 0x00, 0},  // 66
    {{' ', ' '}, {0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 0, -10, 0, -10, 0, -10, 0, 0, 1, 3, 0, 0x00, 0},  // 67
    // Compound codes: the two parts stand in the F1 and F1 locus places.
    {{'U', 'L'}, {0, 0}, 0, 0, 18, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 68
    {{'U', 'M'}, {0, 0}, 0, 0, 18, 59, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 69
    {{'U', 'N'}, {0, 0}, 0, 0, 18, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 70
    {{'I', 'L'}, {0, 0}, 0, 0, 19, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 71
    {{'I', 'M'}, {0, 0}, 0, 0, 19, 59, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 72
    {{'I', 'N'}, {0, 0}, 0, 0, 19, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 73
};
// clang-format on

namespace {

// A negative phoneme closes the list. The passes test for it before they use a record's phoneme as
// a row number, because it would index below PhonemeTable.
bool is_end(const PPL* r) {
    return r->phoneme < 0;
}
// The range tests here rest on the row order of PhonemeTable, so moving or adding a row changes
// what they accept.
bool is_vowel(int p) {
    return p >= 0 && p <= kLastVowel;
}
bool is_consonant(int p) {
    return p >= kFirstConsonant && p <= kLastConsonant;
}
// A word space counts here but not in is_pause: closing consonants are stretched before either,
// while only a pause bends the pitch.
bool is_pause_or_space(int p) {
    return p >= kPhonDash && p <= kPhonSpace;
}
bool is_pause(int p) {
    return p >= kPhonDash && p <= kPhonQuestion;
}
// The phoneme must be a real row, as there is no test for an end record here.
bool voiceless_fricative(int p) {
    const std::uint8_t f = PhonemeTable[p].flags;
    return (f & kFrication) != 0 && (f & kVoicedPhone) == 0;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// Reads a phoneme spelling into records: "AY4" gives row 1 with stress 4, then the closing Q and
// three end records. Characters that match no row are skipped. The list needs room for kMaxRecords
// + 4 records.
void convert(const char* s, PPL* list) {
    int n = static_cast<int>(std::strlen(s));
    while (n > 1 && s[n - 1] == ' ')
        --n; // a string of spaces keeps its first
    int count = 0;
    for (int i = 0; i < n && count < kMaxRecords;) {
        const char c = upper(s[i]);
        // A digit sets the stress of the record just before it; with no record yet it is dropped.
        if (c >= '1' && c <= '9') {
            if (count > 0)
                list[count - 1].stress = static_cast<std::uint8_t>(c - '0');
            ++i;
            continue;
        }
        const char next = (i + 1 < n) ? upper(s[i + 1]) : 0;
        int found = -1;
        int used = 1;
        // The first matching row wins, so a two-letter row must stand above the one-letter row
        // with the same first letter: "TH" finds row 30, while T before another letter goes on to
        // row 44. Of several rows with one code only the first is found here; add_extra can bring
        // in the ones after it.
        for (int e = 0; e < kPhonemeCount; ++e) {
            const Phoneme& ph = PhonemeTable[e];
            if (ph.code[0] != c)
                continue;
            if (ph.code[1] == ' ') {
                found = e;
                break;
            }
            if (ph.code[1] == next && next != 0) {
                found = e;
                used = 2;
                break;
            }
        }
        if (found >= 0)
            list[count++] = PPL{static_cast<std::int16_t>(found), 0, 0};
        i += (found >= 0) ? used : 1;
    }
    // The Q gives the last phoneme a neighbour to blend towards. The end records behind it cover
    // the two places that dotrans looks ahead.
    list[count++] = PPL{kPhonQ, 0, 0};
    for (int k = 0; k < 3; ++k)
        list[count++] = PPL{-1, 0, 0};
}

// Moves the records from at upwards to open a place: a, b, end with x put in b's place becomes a,
// x, b, end. On a full list the record at limit is lost, but an end record remains, at limit + 1
// at the furthest.
void insert(PPL* at, PPL* limit, int phoneme, int stress, int length) {
    PPL* last = at;
    while (last < limit && !is_end(last))
        ++last;
    // The first end record moves on with the others; at the limit the record there is dropped.
    PPL* const top = is_end(last) ? last + 1 : limit;
    for (PPL* p = top; p > at; --p)
        *p = p[-1];
    *at = PPL{static_cast<std::int16_t>(phoneme), static_cast<std::uint8_t>(stress),
              static_cast<std::int8_t>(length)};
}

// Rewrites records by their neighbours in one pass from left to right. An inserted record is the
// next one visited, so the rules apply to it as well; an inserted glide lies outside rows 0 to 5
// and so brings no further insert.
void dotrans(PPL* list, PPL* limit) {
    for (PPL* r = list; !is_end(r); ++r) {
        const int p = r->phoneme;
        if (p == kPhonSpace)
            continue;
        // A compound row has no sound of its own, only two row numbers. UL, row 68, becomes row 18
        // followed by row 36, both with its stress.
        if (p >= 68) {
            const Phoneme& c = PhonemeTable[p];
            r->phoneme = static_cast<std::int16_t>(c.f1);
            if (r + 1 <= limit)
                insert(r + 1, limit, c.f1Locus, r->stress, 0);
        } else if (p <= 5) {
            // EY, AY and OY (rows 0 to 2) end in the glide YX; AW, OW and UW (rows 3 to 5) end in
            // WX.
            const int glide = (p <= 2) ? kPhonYX : kPhonWX;
            if (r + 1 <= limit)
                insert(r + 1, limit, glide, r->stress, 0);
        } else if ((p == kPhonR || p == kPhonL) && r > list && is_vowel(r[-1].phoneme) &&
                   !is_end(r + 1)) {
            r->phoneme = (p == kPhonR) ? kPhonRX : kPhonLX;
        } else if (p == kPhonS) {
            // This has to run before add_extra, while G is still a single record; afterwards a
            // later phase of G could stand before the S and the test would miss it.
            if (r > list && r[-1].phoneme == kPhonG) {
                r->phoneme = kPhonZ;
            } else if (!is_end(r + 1) && !is_end(r + 2) && is_vowel(r[2].phoneme)) {
                const int q = r[1].phoneme;
                // Between S and a vowel, P, T and K (rows 41, 44, 47) become B, D and G (rows 50,
                // 53, 56): S T AA turns into S D AA.
                if (q == 41)
                    r[1].phoneme = 50;
                if (q == 44)
                    r[1].phoneme = 53;
                if (q == 47)
                    r[1].phoneme = 56;
            }
        }
    }
}

// Copies a vowel's stress to the one record before it: in T R AE4 only R takes the 4. It must run
// before add_extra, while the consonant still stands next to its vowel; the phases added later
// then copy the stress. Both setlength and the pitch contour read it.
void setpitch(PPL* list) {
    for (PPL* r = list; !is_end(r); ++r) {
        if (r->phoneme >= 21 && r->phoneme <= 61 && !is_end(r + 1) && is_vowel(r[1].phoneme) &&
            r[1].stress != 0)
            r->stress = r[1].stress;
    }
}

// Puts the next table row behind a record whose row has kFurtherPhase. The new record is visited
// next, so one sound can spread over several consecutive rows. The chain ends at a row without the
// flag, before the compound rows from 68 on, or at limit.
void add_extra(PPL* list, PPL* limit) {
    for (PPL* r = list; !is_end(r) && r < limit; ++r) {
        if ((PhonemeTable[r->phoneme].flags & kFurtherPhase) != 0 && r->phoneme + 1 < 68)
            insert(r + 1, limit, r->phoneme + 1, r->stress, 0);
    }
}

// Has to follow the inserting passes, which leave length 0 in their new records. AE, row 9, gets
// 14 frames with stress and 8 without.
void setlength(PPL* list) {
    for (PPL* r = list; !is_end(r); ++r) {
        const Phoneme& e = PhonemeTable[r->phoneme];
        r->length = static_cast<std::int8_t>(r->stress != 0 ? e.stressedLength : e.length);
    }
}

// Stretches the run of consonants just before a pause or space, apart from voiceless fricatives.
// An N of 7 frames becomes 7 + 3 + 1 = 11. It needs the lengths that setlength has stored.
void tweaklength(PPL* list) {
    for (PPL* r = list; !is_end(r) && !is_end(r + 1); ++r) {
        if (!is_pause_or_space(r[1].phoneme))
            continue;
        // Steps back to the nearest record that is no consonant; the run to stretch begins after
        // it. A run that reaches back to the start of the list is left as it is.
        PPL* k = r;
        while (k >= list && is_consonant(k->phoneme))
            --k;
        if (k < list || k == r)
            continue; // start of the list, or a vowel before the pause
        for (PPL* m = k + 1; m <= r; ++m) {
            if (!voiceless_fricative(m->phoneme))
                m->length = static_cast<std::int8_t>(m->length + m->length / 2 + 1);
        }
    }
}

// Maps a table level to a frame amplitude: 50 gives 61 >> 2 = 15, 31 gives 1, and 30 or less gives
// 0, so negative levels come out silent.
int conv_amp(int a) {
    const int v = 3 * a - 89;
    return v > 0 ? v >> 2 : 0;
}

// Share 1 takes half of the neighbour's value, share 2 all of it, and any other share none.
int set_prop(int share, int value) {
    switch (share) {
    case 1:
        return value >> 1;
    case 2:
        return value;
    default:
        return 0;
    }
}

// Draws a straight line over n frames, sampled half a step in and rounded to units of 32. From 640
// to 320 in 4 frames the step is -80, and the frames get 19, 16, 14 and 11.
void stspdata::f_blend(int frame, int word, int from_v, int to_v, int n) {
    // Besides having nothing to draw, n = 0 would divide by zero below.
    if (n <= 0)
        return;
    const int step = (to_v - from_v) / n;
    int acc = from_v + (step >> 1);
    for (int i = 0; i < n; ++i, acc += step) {
        const int f = frame + i;
        if (f < 0 || f >= kMaxFrames)
            continue;
        const int v = (acc + 16) >> 5;
        std::int16_t& field = sp[f].w[word];
        // Zero counts as not yet written, which relies on buildlist clearing the frames first.
        // Where two blends overlap in a short record, a rising one keeps the lower value and a
        // falling one the higher; a flat one fills only empty places.
        if (field == 0 || (step > 0 && v < field) || (step < 0 && v > field))
            field = static_cast<std::int16_t>(v);
    }
}

// Works like f_blend, but on table levels with 7 fraction bits. conv_amp is applied to each
// frame's level, not to the two ends: from 50 to 30 in 4 frames gives 13, 9, 5 and 1.
void stspdata::a_blend(int frame, int word, int from_v, int to_v, int n) {
    if (n <= 0)
        return;
    const int step = (to_v * 128 - from_v * 128) / n;
    int acc = from_v * 128 + (step >> 1);
    for (int i = 0; i < n; ++i, acc += step) {
        const int f = frame + i;
        if (f < 0 || f >= kMaxFrames)
            continue;
        const int v = conv_amp(acc >> 7);
        std::int16_t& field = sp[f].w[word];
        if (field == 0 || (step > 0 && v < field) || (step < 0 && v > field))
            field = static_cast<std::int16_t>(v);
    }
}

namespace {
// The order of these words must match the seven-value arrays in buildlist: formants at 0 to 2,
// amplitudes at 3 to 6.
constexpr int kFormantWords[3] = {kSpF1, kSpF2, kSpF3};
constexpr int kAmpWords[4] = {kSpA1, kSpA2, kSpA3, kSpNoiseAmp};
} // namespace

void stspdata::do_blend(int frame, int nf, int na, const int* a, const int* b) {
    for (int i = 0; i < 3; ++i)
        f_blend(frame, kFormantWords[i], a[i], b[i], nf);
    for (int i = 0; i < 4; ++i)
        a_blend(frame, kAmpWords[i], a[3 + i], b[3 + i], na);
}

// Walks the records looking one ahead. A record blends in from the boundary values the one before
// it left, holds its own targets, then blends out to the boundary worked out with its neighbour,
// so both sides of a joint meet at the same values.
void stspdata::buildlist() {
    // Only the frames the last conversion may have written can be other than zero.
    std::memset(sp, 0, sizeof(SP) * static_cast<std::size_t>(std::min(dirtyFrames, kFrameRoom)));
    // Every frame this one writes lies below the furthest end of a record (a mark goes at most
    // at kMaxFrames): those are the frames the next conversion clears.
    {
        int end = 0, reach = 0;
        for (const PPL* r = list; !is_end(r); ++r) {
            reach = std::max(reach, end + std::max(0, static_cast<int>(r->length)));
            end += r->length;
        }
        dirtyFrames = std::min(reach, kMaxFrames) + 1;
    }
    // The first record has nothing before it, so it starts on its targets without a blend in.
    pendingF = pendingA = 0;
    int cursor = 0;
    int fromv[7] = {};
    for (int i = 0; i < 7; ++i)
        fromv[i] = from[i];
    for (PPL* r = list; !is_end(r); ++r) {
        const Phoneme& e = PhonemeTable[r->phoneme];
        const int L = r->length;
        const int tov[7] = {e.f1, e.f2, e.f3, e.a1, e.a2, e.a3, e.noiseAmp};
        // Clipped to the record, so that a blend in does not run into the next one.
        const int inF = std::min(pendingF, L);
        const int inA = std::min(pendingA, L);
        do_blend(cursor, inF, inA, fromv, tov);
        for (int i = 0; i < 7; ++i)
            fromv[i] = tov[i];
        // The last record, normally the closing Q, gets no steady part and no blend out. The mark
        // at its first frame is temporary: the noise loop in txt2sp stops there, and the pitch
        // contour then writes over it.
        if (is_end(r + 1)) {
            if (cursor < kMaxFrames)
                sp[cursor].w[kSpPitch] = -1;
            break;
        }
        const Phoneme& n = PhonemeTable[r[1].phoneme];
        // The more dominant neighbour shapes the joint, and a tie goes to the current record. For
        // AE (2) before S (18), S decides: its 3 outside formant frames fall at the end of AE and
        // its 1 inside frame at its own start.
        const bool currentDominates = e.dominance >= n.dominance;
        const Phoneme& D = currentDominates ? e : n;
        const Phoneme& O = currentDominates ? n : e;
        int outF, outA, nextF, nextA;
        if (currentDominates) {
            outF = e.fInside, nextF = e.fOutside, outA = e.aInside, nextA = e.aOutside;
        } else {
            outF = n.fOutside, nextF = n.fInside, outA = n.aOutside, nextA = n.aInside;
        }
        outF = std::min(outF, L);
        outA = std::min(outA, L);
        int bound[7];
        const int other = currentDominates ? r[1].phoneme : r->phoneme;
        // Beside R, the F1 boundary is the dominant row's locus alone, with no share of R's F1.
        bound[0] = other == kPhonR ? D.f1Locus : D.f1Locus + set_prop(D.f12Share, O.f1);
        // A boundary is the dominant row's locus plus a share of the other row's target. For AE
        // before S, F2 is 950 + 1780 / 2 = 1840.
        bound[1] = D.f2Locus + set_prop(D.f12Share, O.f2);
        bound[2] = D.f3Locus + set_prop(D.f3Share, O.f3);
        // For AE before a full stop, A1 is -10 + 50 / 2 = 15, which conv_amp turns into 0: the
        // vowel fades out over its last 3 frames.
        bound[3] = D.a1Locus + set_prop(D.ampShare, O.a1);
        bound[4] = D.a2Locus + set_prop(D.ampShare, O.a2);
        bound[5] = D.a3Locus + set_prop(D.ampShare, O.a3);
        bound[6] = D.noiseLocus + set_prop(D.ampShare, O.noiseAmp);
        // The steady part is stored directly, without the merging the blends do. It is empty when
        // the two blends meet or overlap.
        for (int f = cursor + inF; f < cursor + L - outF; ++f) {
            if (f >= kMaxFrames)
                break;
            for (int i = 0; i < 3; ++i)
                sp[f].w[kFormantWords[i]] = static_cast<std::int16_t>((tov[i] + 16) >> 5);
        }
        for (int f = cursor + inA; f < cursor + L - outA; ++f) {
            if (f >= kMaxFrames)
                break;
            for (int i = 0; i < 4; ++i)
                sp[f].w[kAmpWords[i]] = static_cast<std::int16_t>(conv_amp(tov[3 + i]));
        }
        // In a short record this reaches frames the blend in has already filled, and f_blend then
        // picks between the two values.
        for (int i = 0; i < 3; ++i)
            f_blend(cursor + L - outF, kFormantWords[i], tov[i], bound[i], outF);
        for (int i = 0; i < 4; ++i)
            a_blend(cursor + L - outA, kAmpWords[i], tov[3 + i], bound[3 + i], outA);
        for (int i = 0; i < 7; ++i)
            fromv[i] = bound[i];
        // The neighbour's side of the joint is drawn on the next turn, when it can be clipped to
        // that record's length.
        pendingF = nextF;
        pendingA = nextA;
        cursor += L;
        if (cursor >= kMaxFrames) {
            sp[kMaxFrames].w[kSpPitch] = -1;
            break;
        }
    }
    for (int i = 0; i < 7; ++i)
        from[i] = static_cast<std::int16_t>(fromv[i]);
}

// A null text counts as an empty one. The frames returned belong to this object and are
// overwritten by the next call.
SP* stspdata::txt2sp(const char* text) {
    char phonemes[512];
    convstring(text != nullptr ? text : "", phonemes, sizeof(phonemes));
    insertLimit = &list[kMaxRecords];
    convert(phonemes, list);
    dotrans(list, insertLimit);
    setpitch(list);
    add_extra(list, insertLimit);
    setlength(list);
    tweaklength(list);
    buildlist();

    // Noise periods, up to the temporary end mark and two frames short of the capacity.
    int cursor = 0;
    bool stop = false;
    for (PPL* r = list; !is_end(r) && !stop; ++r) {
        const int period = PhonemeTable[r->phoneme].noisePeriod;
        for (int k = 0; k < r->length; ++k) {
            const int f = cursor + k;
            // The bound is tested first, so sp[f] is not read beyond it. The loop has to run
            // before the pitch contour, which overwrites the mark it stops at.
            if (f >= kMaxFrames - 2 || sp[f].w[kSpPitch] == -1) {
                stop = true;
                break;
            }
            sp[f].w[kSpNoisePeriod] = static_cast<std::int16_t>(period);
        }
        cursor += r->length;
    }

    // Pitch contour.
    int v = 66;
    cursor = 0;
    int sinceBreak = 0; // frames since the last pause or word space
    int written = 0;
    for (PPL* r = list; !is_end(r) && written < kMaxFrames; ++r) {
        const int p = r->phoneme;
        const int L = r->length;
        if (is_pause(p)) {
            // In a row of pauses only the first one bends the pitch before it.
            if (r > list && !is_pause_or_space(r[-1].phoneme)) {
                // The bend covers the frames since the last break, 20 at most. A dash or comma
                // uses half of that plus one, so 20 becomes 11.
                int n = std::min(sinceBreak, 20);
                if (p == kPhonDash || p == kPhonComma)
                    n = n / 2 + 1;
                // The added one can ask for a frame where there is none, so the start of the list
                // limits it too.
                n = std::min(n, cursor);
                const int sign = (p == kPhonQuestion) ? -1 : 1;
                // The change grows towards the pause: with n = 20 before a full stop, the nearest
                // frame gets 20 added and the furthest 1. A question mark subtracts the same
                // amounts.
                for (int j = 1; j <= n; ++j) {
                    const int f = cursor - j; // j = 1 is nearest the pause
                    if (f < kMaxFrames)
                        sp[f].w[kSpPitch] =
                            static_cast<std::int16_t>(sp[f].w[kSpPitch] + sign * (n + 1 - j));
                }
            }
            v = 66 - 3 * r->stress;
            for (int k = 0; k < L && cursor + k < kMaxFrames; ++k)
                sp[cursor + k].w[kSpPitch] = static_cast<std::int16_t>(v);
            sinceBreak = 0;
        } else if (p == kPhonSpace || r->stress == 0) {
            // Without stress the pitch value starts where the last record left it and moves one
            // step per frame towards 66. After a stress of 4 the frames get 54, 55, 56 and so on,
            // back at 66 twelve frames after the first.
            for (int k = 0; k < L && cursor + k < kMaxFrames; ++k) {
                sp[cursor + k].w[kSpPitch] = static_cast<std::int16_t>(v);
                v += (v < 66) ? 1 : (v > 66 ? -1 : 0);
            }
            // A word space has length 0 in the table, so it writes no frames, but it restarts the
            // count that limits the bend.
            sinceBreak = (p == kPhonSpace) ? 0 : sinceBreak + L;
        } else {
            // A stressed record holds one value throughout: stress 4 gives 66 - 12 = 54, which
            // stays in v for the records after it.
            v = 66 - 3 * r->stress;
            for (int k = 0; k < L && cursor + k < kMaxFrames; ++k)
                sp[cursor + k].w[kSpPitch] = static_cast<std::int16_t>(v);
            sinceBreak += L;
        }
        cursor += L;
        // Capped so that the closing mark lands at kMaxFrames at the furthest.
        written = std::min(cursor, kMaxFrames);
    }
    // This mark replaces the temporary one and stands after the last record, so the frames of the
    // closing Q are part of the result.
    sp[written].w[kSpPitch] = -1;
    return sp;
}

} // namespace acme::tos
