/*
 * Converts characters between Shift-JIS and Unicode and turns EUC-JP text into Shift-JIS or UTF-8.
 * The table include is expanded twice: into the exported pairs, and into a compile-time copy that
 * fills one look-up array per direction. The character functions only index those arrays. EUC-JP
 * bytes become a Shift-JIS code by arithmetic, and for UTF-8 output that code goes on through the
 * look-up and the UTF-8 writer.
 */
#include "phonetics/ja/sjis.h"

#include <array>

namespace zelvar {

const sjis_conv_pair sjis_conv_table[kSjisConvPairs] = {
#include "phonetics/ja/sjis_table.inc"
    {0, 0},
    {0, 0},
};

namespace {

using Pairs = std::array<sjis_conv_pair, kSjisConvPairs>;

constexpr Pairs kByCode = {{
#include "phonetics/ja/sjis_table.inc"
    {0, 0},
    {0, 0},
}};

// Every 16-bit code's partner, 0 where it has none (the {0, 0} pairs map 0 to itself anyway):
// one load per character where the text is converted, instead of a search of 7,039 pairs.
using Dense = std::array<uint16_t, 0x10000>;

constexpr Dense unicodeOfCode() {
    Dense d{};
    for (const sjis_conv_pair& p : kByCode)
        d[p.sjis] = p.unicode;
    return d;
}

// Should two codes share a code point, the later row wins, because its store overwrites the
// earlier one.
constexpr Dense codeOfUnicode() {
    Dense d{};
    for (const sjis_conv_pair& p : kByCode)
        d[p.unicode] = p.sjis;
    return d;
}

constexpr Dense kUnicodeOfCode = unicodeOfCode();
constexpr Dense kCodeOfUnicode = codeOfUnicode();

} // namespace

int sjis_conv_pair::comparator(const void* a, const void* b) {
    const unsigned ua = static_cast<const sjis_conv_pair*>(a)->unicode;
    const unsigned ub = static_cast<const sjis_conv_pair*>(b)->unicode;
    return ua > ub ? 1 : (ua < ub ? -1 : 0);
}

int convert_sjis_to_unicode_char(int code) {
    // The array has 0x10000 entries, so a value outside 16 bits must leave before it is used as an
    // index.
    if (code < 0 || code > 0xFFFF)
        return code;
    const int u = kUnicodeOfCode[static_cast<size_t>(code)];
    return u != 0 ? u : code;
}

int convert_unicode_to_sjis_code(int codePoint) {
    if (codePoint < 0 || codePoint > 0xFFFF)
        return codePoint;
    const int code = kCodeOfUnicode[static_cast<size_t>(codePoint)];
    return code != 0 ? code : codePoint;
}

void put_utf8_char(int c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // あ, U+3042, becomes 0xE3 0x81 0x82. Bits above the sixteenth are dropped.
        out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void eucjp_convert(const char* euc, bool toUtf8, std::string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(euc);
    while (*s != 0) {
        const unsigned c1 = s[0];
        if (c1 == 0x8E && s[1] != 0) {
            // Half-width katakana: the second byte is its one-byte Shift-JIS code.
            if (toUtf8)
                put_utf8_char(convert_sjis_to_unicode_char(s[1]), out);
            else
                out += static_cast<char>(s[1]);
            s += 2;
            continue;
        }
        if (c1 < 0xA1 || c1 == 0xFF) {
            out += static_cast<char>(c1);
            ++s;
            continue;
        }
        const unsigned c2 = s[1];
        // Also catches the terminator after a lone first byte; stepping by one then lands on it
        // instead of past it.
        if (c2 < 0xA1 || c2 == 0xFF) {
            out += static_cast<char>(c1);
            ++s;
            continue;
        }
        // Two EUC rows share one lead byte: the odd row takes trails 0x40 to 0x9E without 0x7F,
        // the even row 0x9F to 0xFC. あ, 0xA4 0xA2, gives lead 0x82 and trail 0xA0. Leads jump from
        // 0x9F to 0xE0 when c1 reaches 0xDF.
        const unsigned lead = c1 < 0xDF ? (c1 - 0xA1) / 2 + 0x81 : (c1 - 0xA1) / 2 + 0xC1;
        unsigned trail;
        if (c1 & 1) {
            trail = c2 - 0xA1 + 0x40;
            if (trail >= 0x7F)
                ++trail;
        } else {
            trail = c2 - 2;
        }
        if (toUtf8) {
            put_utf8_char(convert_sjis_to_unicode_char(static_cast<int>(lead * 256 + trail)), out);
        } else {
            out += static_cast<char>(lead);
            out += static_cast<char>(trail);
        }
        s += 2;
    }
}

} // namespace zelvar
