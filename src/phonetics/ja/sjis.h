// Shift-JIS text of the Japanese dictionary files against the code points of lyric text: one
// static table of pairs (JIS X 0201 and JIS X 0208), plus EUC-JP to Shift-JIS for the keyword
// literals. Codes and code points without a pair pass through unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace zelvar {

struct sjis_conv_pair {
    uint16_t sjis;
    uint16_t unicode;
    // qsort order by code point: 1 when a's is larger, -1 when smaller, 0 when equal.
    static int comparator(const void* a, const void* b);
};
static_assert(sizeof(sjis_conv_pair) == 4);

// 7,037 real pairs sorted by code, then {0, 0} twice (searched too).
inline constexpr int kSjisConvPairs = 7039;
extern const sjis_conv_pair sjis_conv_table[kSjisConvPairs];

// Code point of a one-byte code or of lead * 256 + trail; the code itself when it has no pair.
int convert_sjis_to_unicode_char(int code);
// Code of a code point; the code point itself when it has no pair.
int convert_unicode_to_sjis_code(int codePoint);

// Appends the UTF-8 form of a code point up to U+FFFF (one, two or three bytes).
void put_utf8_char(int codePoint, std::string& out);

// Appends the Shift-JIS form of a NUL-terminated EUC-JP text, or with toUtf8 its UTF-8 form.
// Stray bytes are copied.
void eucjp_convert(const char* euc, bool toUtf8, std::string& out);

} // namespace zelvar
