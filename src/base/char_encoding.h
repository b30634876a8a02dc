// Byte-order-mark detection at the start of a text.
#pragma once

#include <string>

namespace zelvar {

enum CHARACTER_ENCODING {
    ENCODING_UTF8 = 0,
    ENCODING_UTF16_BE = 1,
    ENCODING_UTF16_LE = 2,
    ENCODING_UTF32_BE = 3,
    ENCODING_UTF32_LE = 4,
    ENCODING_UTF7 = 5,
    ENCODING_UTF1 = 6,
    ENCODING_UTF_EBCDIC = 7,
    ENCODING_SCSU = 8,
    ENCODING_BOCU1 = 9,
    ENCODING_NONE = 10,
};

// Sets kind to ENCODING_NONE, then looks for a mark at the start of bytes (at least four
// readable bytes). On a match sets kind and markLength and returns true; otherwise false with
// markLength untouched.
bool getCharEncoding(const unsigned char* bytes, CHARACTER_ENCODING& kind,
                     unsigned long& markLength);
// The same on the first four bytes of a file; false with both outputs untouched when the file
// cannot be opened or holds fewer than four bytes.
bool getCharEncoding(const std::string& path, CHARACTER_ENCODING& kind, unsigned long& markLength);

} // namespace zelvar
