/*
 * Creates strings from bytes or UTF-16 units and copies their text out again. Input in any
 * encoding is decoded and checked once, at creation, so a String holds UTF-16 units and reading it
 * as bytes means encoding them anew. Creation returns null on bad input, and a new string's one
 * reference is the caller's.
 */
#include "platform/cf/cf_string.h"

#include <bit>
#include <cstring>

CFTypeID CFStringGetTypeID() {
    return zelvar::cf::kStringTypeID;
}

CFStringRef CFStringCreateWithBytes(const uint8_t* bytes, CFIndex length, CFStringEncoding encoding,
                                    bool isExternalRepresentation) {
    // Null bytes are accepted only together with length 0.
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    // Without the external-representation flag a mark is not consumed: it stays a character.
    std::u16string units;
    // Plain UTF16 and UTF32 are replaced by the variant in the machine's byte order, so on a
    // little-endian machine UTF16 is decoded as UTF16LE. Other encodings pass unchanged.
    CFStringEncoding effective = encoding;
    if (!isExternalRepresentation) {
        if (encoding == kCFStringEncodingUTF16)
            effective = std::endian::native == std::endian::little ? kCFStringEncodingUTF16LE
                                                                   : kCFStringEncodingUTF16BE;
        else if (encoding == kCFStringEncodingUTF32)
            effective = std::endian::native == std::endian::little ? kCFStringEncodingUTF32LE
                                                                   : kCFStringEncodingUTF32BE;
    }
    if (!zelvar::cf::decodeText(bytes, static_cast<size_t>(length), effective, units))
        return nullptr;
    return new zelvar::cf::String(std::move(units));
}

// The text ends at its first zero byte, so an encoding whose characters contain zero bytes needs
// CFStringCreateWithBytes.
CFStringRef CFStringCreateWithCString(const char* text, CFStringEncoding encoding) {
    if (!text)
        return nullptr;
    return CFStringCreateWithBytes(reinterpret_cast<const uint8_t*>(text),
                                   static_cast<CFIndex>(std::strlen(text)), encoding, false);
}

CFStringRef CFStringCreateWithCharacters(const UniChar* units, CFIndex count) {
    if (count < 0 || (!units && count > 0))
        return nullptr;
    std::u16string text(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(count));
    if (!zelvar::cf::isValidUTF16(text))
        return nullptr;
    return new zelvar::cf::String(std::move(text));
}

CFIndex CFStringGetLength(CFStringRef s) {
    return s ? static_cast<CFIndex>(s->units().size()) : 0;
}

void CFStringGetCharacters(CFStringRef s, CFIndex start, CFIndex count, UniChar* buffer) {
    // Negative values are ruled out before the casts, so the unsigned sum cannot wrap around and
    // slip past the size test.
    if (!s || !buffer || start < 0 || count < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(count) > s->units().size())
        return;
    std::memcpy(buffer, s->units().data() + start, static_cast<size_t>(count) * sizeof(UniChar));
}

bool CFStringGetCString(CFStringRef s, char* buffer, CFIndex bufferSize,
                        CFStringEncoding encoding) {
    if (!s || !buffer || bufferSize <= 0)
        return false;
    std::string bytes;
    if (!zelvar::cf::encodeText(s->units(), encoding, bytes))
        return false;
    // The text is never cut short: "abc" in UTF-8 needs 4 bytes, so a bufferSize of 3 gives false.
    if (bytes.size() + 1 > static_cast<size_t>(bufferSize))
        return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

namespace zelvar::cf {

bool copyText(CFStringRef s, CFStringEncoding encoding, std::string& out) {
    return s && encodeText(s->units(), encoding, out);
}

// Passes the size along, so zero bytes inside text do not end it as they would in
// CFStringCreateWithCString.
CFStringRef createStringUTF8(const std::string& text) {
    return CFStringCreateWithBytes(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

} // namespace zelvar::cf
