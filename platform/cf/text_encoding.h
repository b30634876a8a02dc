// Conversions between byte encodings and UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using CFStringEncoding = uint32_t;

// Our own numbering; nothing outside the process sees these values.
constexpr CFStringEncoding kCFStringEncodingASCII = 1;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 2;
constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 3;
constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 4; // code page 1252
constexpr CFStringEncoding kCFStringEncodingUTF16 = 5; // host order unless a mark says otherwise
constexpr CFStringEncoding kCFStringEncodingUTF16BE = 6;
constexpr CFStringEncoding kCFStringEncodingUTF16LE = 7;
constexpr CFStringEncoding kCFStringEncodingUTF32 = 8; // host order unless a mark says otherwise
constexpr CFStringEncoding kCFStringEncodingUTF32BE = 9;
constexpr CFStringEncoding kCFStringEncodingUTF32LE = 10;
constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFFu;

// The system's text encoding: one that accepts every byte, so that a retry in it never fails.
CFStringEncoding CFStringGetSystemEncoding();

namespace zelvar::cf {

// Decodes bytes into UTF-16. False for an unknown encoding or bytes that are not valid in it
// (malformed or overlong UTF-8, lone surrogates, code points beyond U+10FFFF, bytes above 0x7F
// in ASCII, the five bytes code page 1252 leaves undefined, a length that is not a whole
// number of units). With UTF16/UTF32 a leading byte-order mark sets the order and is dropped.
bool decodeText(const uint8_t* bytes, size_t n, CFStringEncoding encoding, std::u16string& out);

// Encodes UTF-16 text (which must be valid) into bytes, without a byte-order mark. False when
// a character has no form in the encoding.
bool encodeText(const std::u16string& text, CFStringEncoding encoding, std::string& out);

// True for valid UTF-16 (every surrogate paired).
bool isValidUTF16(const std::u16string& text);

} // namespace zelvar::cf
