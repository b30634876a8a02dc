/*
 * Converts text between byte encodings and UTF-16, with one switch on the encoding in each
 * direction. Decoding clears the output, then either maps bytes one at a time or hands them to a
 * helper for the UTF forms, which builds code points or 16-bit units. Encoding clears its output
 * too, then walks the text as code points and writes each in the target form; the UTF-16 targets
 * copy units after a validity check. There is no shared mutable state. A false result can leave a
 * converted prefix in the output, so callers must use it only after true.
 */
#include "platform/cf/text_encoding.h"

#include <bit>

// Latin-1 gives each byte the code point of the same value, so decoding has no bad byte to refuse.
// Encoding into it can still fail, for characters above U+00FF.
CFStringEncoding CFStringGetSystemEncoding() {
    return kCFStringEncodingISOLatin1;
}

namespace zelvar::cf {

namespace {

// Code page 1252 from 0x80 to 0x9F; 0 marks the five undefined bytes.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decides the byte order of the plain UTF-16 and UTF-32 encodings: when decoding, if no mark is
// present, and when encoding, where no mark is written.
constexpr bool kHostLittle = std::endian::native == std::endian::little;

bool isSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Callers must have ruled out surrogates and values above 0x10FFFF, since nothing is checked here.
// Above 0xFFFF the value is split into two halves of ten bits: U+1F600 less 0x10000 is 0xF600,
// which gives 0xD83D and 0xDE00.
void appendCodePoint(uint32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool decodeUTF8(const uint8_t* b, size_t n, std::u16string& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = b[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int more;
        uint32_t c;
        // The smallest value that needs this sequence length. Without it overlong forms would
        // pass: C0 80 decodes to 0, below the minimum of 0x80.
        uint32_t min;
        if ((lead & 0xE0) == 0xC0) {
            more = 1, c = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, c = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, c = lead & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // n - i still counts the lead byte, so it must exceed the number of continuation bytes.
        // This keeps b[i + k] inside the buffer when a sequence is cut off at the end.
        if (n - i <= static_cast<size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const uint8_t next = b[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The bit patterns alone admit bad values: ED A0 80 yields the surrogate 0xD800, and F4 90
        // 80 80 yields 0x110000.
        if (c < min || c > 0x10FFFF || isSurrogate(c))
            return false;
        appendCodePoint(c, out);
        i += more + 1;
    }
    return true;
}

// Copies units without checking that surrogates pair up; decodeText runs isValidUTF16 on the
// result for that. Without acceptMark, a leading mark stays in the text as U+FEFF.
bool decodeUTF16(const uint8_t* b, size_t n, bool little, bool acceptMark, std::u16string& out) {
    if (n % 2 != 0)
        return false;
    size_t i = 0;
    if (acceptMark && n >= 2) {
        if (b[0] == 0xFE && b[1] == 0xFF)
            little = false, i = 2;
        else if (b[0] == 0xFF && b[1] == 0xFE)
            little = true, i = 2;
    }
    for (; i < n; i += 2) {
        const char16_t u = little ? static_cast<char16_t>(b[i] | (b[i + 1] << 8))
                                  : static_cast<char16_t>((b[i] << 8) | b[i + 1]);
        out.push_back(u);
    }
    return true;
}

bool decodeUTF32(const uint8_t* b, size_t n, bool little, bool acceptMark, std::u16string& out) {
    if (n % 4 != 0)
        return false;
    // Each byte is widened before shifting, because a uint8_t promotes to a signed int and a top
    // byte of 0x80 or more would not fit there after a shift by 24.
    auto unit = [&](size_t i) {
        return little ? (uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                         uint32_t(b[i + 3]) << 24)
                      : (uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 |
                         uint32_t(b[i + 3]));
    };
    size_t i = 0;
    if (acceptMark && n >= 4) {
        // One little-endian reading tells both marks apart: FF FE 00 00 reads as 0xFEFF, and 00 00
        // FE FF as 0xFFFE0000.
        const uint32_t asLittle =
            uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        if (asLittle == 0xFEFF)
            little = true, i = 4;
        else if (asLittle == 0xFFFE0000u)
            little = false, i = 4;
    }
    for (; i < n; i += 4) {
        const uint32_t c = unit(i);
        // Surrogates are refused here because appendCodePoint would store them as they are, and
        // decodeText does not validate UTF-32 results again.
        if (c > 0x10FFFF || isSurrogate(c))
            return false;
        appendCodePoint(c, out);
    }
    return true;
}

// Walks valid UTF-16 as code points.
template <typename F> bool forEachCodePoint(const std::u16string& text, F&& f) {
    // False means either an unpaired surrogate or that f refused a character, and the walk stops
    // there. Whatever f wrote for earlier characters remains.
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Reverses the split in appendCodePoint: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The extra step of i then passes over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (!f(c))
            return false;
    }
    return true;
}

void putUnit16(uint16_t u, bool little, std::string& out) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out.push_back(little ? lo : hi);
    out.push_back(little ? hi : lo);
}

void putUnit32(uint32_t c, bool little, std::string& out) {
    for (int k = 0; k < 4; ++k) {
        // For k = 0 the shift is 0 in little-endian order and 24 in big-endian order, so the
        // lowest or the highest byte goes first.
        const int shift = little ? 8 * k : 8 * (3 - k);
        out.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
}

} // namespace

bool isValidUTF16(const std::u16string& text) {
    return forEachCodePoint(text, [](uint32_t) { return true; });
}

bool decodeText(const uint8_t* bytes, size_t n, CFStringEncoding encoding, std::u16string& out) {
    out.clear();
    // A null pointer is accepted with a length of zero, which decodes to empty text in every
    // supported encoding.
    if (!bytes && n > 0)
        return false;
    switch (encoding) {
    case kCFStringEncodingASCII:
        for (size_t i = 0; i < n; ++i) {
            if (bytes[i] > 0x7F)
                return false;
            out.push_back(bytes[i]);
        }
        return true;
    case kCFStringEncodingISOLatin1:
        for (size_t i = 0; i < n; ++i)
            out.push_back(bytes[i]);
        return true;
    case kCFStringEncodingWindowsLatin1:
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            if (b >= 0x80 && b <= 0x9F) {
                // Byte 0x80 becomes U+20AC, while 0x81 finds a 0 in the table and fails the whole
                // conversion.
                if (!kWindows1252High[b - 0x80])
                    return false;
                out.push_back(kWindows1252High[b - 0x80]);
            } else {
                out.push_back(b);
            }
        }
        return true;
    case kCFStringEncodingUTF8:
        return decodeUTF8(bytes, n, out);
    case kCFStringEncodingUTF16:
        // Only this form and plain UTF-32 take their order from a mark; the BE and LE forms have a
        // fixed order.
        return decodeUTF16(bytes, n, kHostLittle, true, out) && isValidUTF16(out);
    case kCFStringEncodingUTF16BE:
        return decodeUTF16(bytes, n, false, false, out) && isValidUTF16(out);
    case kCFStringEncodingUTF16LE:
        return decodeUTF16(bytes, n, true, false, out) && isValidUTF16(out);
    case kCFStringEncodingUTF32:
        return decodeUTF32(bytes, n, kHostLittle, true, out);
    case kCFStringEncodingUTF32BE:
        return decodeUTF32(bytes, n, false, false, out);
    case kCFStringEncodingUTF32LE:
        return decodeUTF32(bytes, n, true, false, out);
    default:
        return false;
    }
}

bool encodeText(const std::u16string& text, CFStringEncoding encoding, std::string& out) {
    out.clear();
    switch (encoding) {
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
        return forEachCodePoint(text, [&](uint32_t c) {
            if (c > (encoding == kCFStringEncodingASCII ? 0x7Fu : 0xFFu))
                return false;
            out.push_back(static_cast<char>(c));
            return true;
        });
    case kCFStringEncodingWindowsLatin1:
        return forEachCodePoint(text, [&](uint32_t c) {
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
                out.push_back(static_cast<char>(c));
                return true;
            }
            for (int k = 0; k < 32; ++k) {
                // The reverse lookup turns U+20AC, at k = 0, into byte 0x80. Characters U+0080 to
                // U+009F also come here and fail, as the table holds none of them.
                if (kWindows1252High[k] && kWindows1252High[k] == c) {
                    out.push_back(static_cast<char>(0x80 + k));
                    return true;
                }
            }
            return false;
        });
    case kCFStringEncodingUTF8:
        // Shorter forms are tried first, so the output is never overlong. U+00E9 takes two bytes:
        // 0xC0 | 3 is C3, and 0x80 | 0x29 is A9.
        return forEachCodePoint(text, [&](uint32_t c) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            return true;
        });
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE: {
        // Units are copied below without decoding, so pairing is checked first; on failure the
        // output is still empty.
        if (!isValidUTF16(text))
            return false;
        const bool little = encoding == kCFStringEncodingUTF16LE ||
                            (encoding == kCFStringEncodingUTF16 && kHostLittle);
        for (char16_t u : text)
            putUnit16(u, little, out);
        return true;
    }
    case kCFStringEncodingUTF32:
    case kCFStringEncodingUTF32BE:
    case kCFStringEncodingUTF32LE: {
        const bool little = encoding == kCFStringEncodingUTF32LE ||
                            (encoding == kCFStringEncodingUTF32 && kHostLittle);
        return forEachCodePoint(text, [&](uint32_t c) {
            putUnit32(c, little, out);
            return true;
        });
    }
    default:
        return false;
    }
}

} // namespace zelvar::cf
