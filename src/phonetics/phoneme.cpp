// Phoneme codes, base identifiers and the fold table from every language's symbols to them.
#include "phonetics/phoneme.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zelvar {

std::string phonemeCodeToString(int32_t code) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = phonemeCodeChar(code, i);
        if (c == '\0')
            break;
        s.push_back(c);
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

unsigned string2id(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return 0;
    if (text[0] == '@' && text[1] == '`')
        return 35;
    const char* hit = std::strchr(phonemeList, text[0]);
    return hit ? static_cast<unsigned>(hit - phonemeList) : 0;
}

int32_t ID2xsampa(unsigned id) {
    if (id >= kBasePhonemeCount)
        return 0;
    if (id == 20)
        return makePhonemeCode("r\\");
    if (id == 35)
        return makePhonemeCode("@`");
    const char symbol[2] = {phonemeList[id], '\0'};
    return makePhonemeCode(symbol);
}

namespace {

struct FoldRow {
    const char* symbol;
    uint8_t id;
    uint8_t subtype;
};

// Symbols of English, French and Japanese folded into the 36 base phonemes; the subtype tells
// folded phonemes of one base apart.
// One line per base identifier.
// clang-format off
constexpr FoldRow kFoldRows[] = {
    {"#", 0, 0},    {"?", 0, 1},    {"?\\", 0, 2},  {"<\\", 0, 3},  {">\\", 0, 4},
    {"p", 1, 0},    {"O\\", 1, 1},
    {"t", 2, 0},    {"t`", 2, 1},   {"!\\", 2, 2},  {"=\\", 2, 3},  {"|\\", 2, 3},  {"|\\|\\", 2, 4},
    {"k", 3, 0},    {"c", 3, 1},    {"q", 3, 2},
    {"b", 4, 0},    {"B\\", 4, 1},
    {"d", 5, 0},    {"d`", 5, 1},
    {"g", 6, 0},    {"G", 6, 1},    {"J\\", 6, 2},  {"G\\", 6, 3},
    {"f", 7, 0},    {"p\\", 7, 1},
    {"T", 8, 0},
    {"s", 9, 0},
    {"S", 10, 0},   {"C", 10, 1},   {"s\\", 10, 2}, {"s`", 10, 3},  {"x\\", 10, 4},
    {"h", 11, 0},   {"x", 11, 1},   {"X", 11, 2},   {"h\\", 11, 3}, {"H\\", 11, 4}, {"X\\", 11, 5},
    {"v", 12, 0},   {"B", 12, 1},   {"v\\", 12, 2}, {"P", 12, 3},
    {"D", 13, 0},
    {"z", 14, 0},
    {"Z", 15, 0},   {"j\\", 15, 1}, {"z\\", 15, 2}, {"z`", 15, 3},
    {"m", 16, 0},   {"F", 16, 1},
    {"n", 17, 0},   {"n`", 17, 0},
    {"N", 18, 0},   {"J", 18, 1},   {"N\\", 18, 2},
    {"l", 19, 0},   {"L", 19, 2},   {"l`", 19, 3},  {"K", 19, 4},   {"K\\", 19, 5}, {"L\\", 19, 6}, {"5", 19, 7},
    {"r\\", 20, 0}, {"4", 20, 1},   {"r", 20, 2},   {"R", 20, 3},   {"R\\", 20, 4}, {"l\\", 20, 5}, {"r`", 20, 6},
    {"r\\`", 20, 7},
    {"j", 21, 0},
    {"w", 22, 0},   {"M\\", 22, 1}, {"H", 22, 2},   {"W", 22, 3},
    {"A", 23, 0},   {"Q", 23, 1},
    {"{", 24, 0},   {"a", 24, 1},
    {"E", 25, 0},
    {"e", 26, 0},
    {"I", 27, 0},
    {"i", 28, 0},
    {"O", 29, 0},
    {"o", 30, 0},
    {"U", 31, 0},   {"I\\", 31, 1}, {"Y", 31, 2},   {"U\\", 31, 3},
    {"u", 32, 0},   {"M", 32, 1},   {"y", 32, 2},   {"1", 32, 3},   {"}", 32, 4},
    {"V", 33, 0},   {"7", 33, 1},
    {"@", 34, 0},   {"9", 34, 1},   {"2", 34, 2},   {"3", 34, 3},   {"6", 34, 4},   {"8", 34, 5},
    {"@\\", 34, 6}, {"&", 34, 7},
    {"@`", 35, 0},  {"3`", 35, 1},  {"1`", 35, 2},
};
// clang-format on

// The rows as records, and the same ordered by code (stable, so the first row of a code still
// wins): readers fold every phoneme they make, so the look-up is a binary search rather than a
// walk of the rows. Both are made by the compiler: nothing is built when the first voice starts
// on the audio thread.
constexpr std::array<PhonemeFold, std::size(kFoldRows)> kFoldTable = [] {
    std::array<PhonemeFold, std::size(kFoldRows)> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {makePhonemeCode(kFoldRows[i].symbol), kFoldRows[i].id, kFoldRows[i].subtype};
    return table;
}();

constexpr std::array<PhonemeFold, kFoldTable.size()> kFoldTableByCode = [] {
    std::array<PhonemeFold, kFoldTable.size()> t = kFoldTable;
    // Insertion sort: stable, and short enough for the compiler to run.
    for (size_t i = 1; i < t.size(); ++i) {
        const PhonemeFold row = t[i];
        size_t j = i;
        for (; j > 0 && t[j - 1].code > row.code; --j)
            t[j] = t[j - 1];
        t[j] = row;
    }
    return t;
}();

} // namespace

std::span<const PhonemeFold> phonemeFoldTable() {
    return kFoldTable;
}

unsigned xsampa2IDVAR(int32_t code, int& subtype) {
    const auto& t = kFoldTableByCode;
    const auto it = std::lower_bound(t.begin(), t.end(), code,
                                     [](const PhonemeFold& f, int32_t c) { return f.code < c; });
    if (it != t.end() && it->code == code) {
        subtype = it->subtype;
        return it->id;
    }
    subtype = 0;
    return 0;
}

unsigned xsampa2ID(int32_t code) {
    int subtype = 0;
    return xsampa2IDVAR(code, subtype);
}

bool isAVowel(const phoneme_t& p) {
    return xsampa2ID(p.code) > kLastConsonantId;
}

} // namespace zelvar
