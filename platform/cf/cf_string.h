// Immutable Unicode strings, held as UTF-16 like the platform's own.
#pragma once

#include "platform/cf/cf_base.h"
#include "platform/cf/text_encoding.h"

#include <string>

namespace zelvar::cf {

class String final : public Object {
public:
    explicit String(std::u16string units) : Object(kStringTypeID), units_(std::move(units)) {}
    const std::u16string& units() const { return units_; }

private:
    std::u16string units_;
};

} // namespace zelvar::cf

using CFStringRef = const zelvar::cf::String*;
using UniChar = uint16_t;

CFTypeID CFStringGetTypeID();

// New strings (one reference for the caller), or null when the bytes are not valid in the
// encoding. isExternalRepresentation lets UTF16/UTF32 bytes start with a byte-order mark.
CFStringRef CFStringCreateWithBytes(const uint8_t* bytes, CFIndex length, CFStringEncoding encoding,
                                    bool isExternalRepresentation);
CFStringRef CFStringCreateWithCString(const char* text, CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(const UniChar* units, CFIndex count);

// Length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef s);
// Copies units [start, start + count); nothing when the range is outside the string.
void CFStringGetCharacters(CFStringRef s, CFIndex start, CFIndex count, UniChar* buffer);
// Writes the text and a NUL into buffer. False (buffer unspecified) when a character has no
// form in the encoding or the text and its NUL need more than bufferSize bytes.
bool CFStringGetCString(CFStringRef s, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

namespace zelvar::cf {

// The string's text in an encoding, of any length; false when it cannot be converted.
bool copyText(CFStringRef s, CFStringEncoding encoding, std::string& out);
// A new string from UTF-8, or null.
CFStringRef createStringUTF8(const std::string& text);

} // namespace zelvar::cf
