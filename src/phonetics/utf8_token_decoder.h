// The lyric reader's UTF-8 decoding of one token: malformed bytes become characters of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvar {

struct TokenChar {
    uint32_t code; // code point, or the byte value of a byte read on its own
    size_t end;    // index of the byte after the character in the token
};

// Sequences open with a lead byte (0xC0 up: 2 bytes, 0xE0 3, 0xF0 4, 0xF8 5, 0xFC 6). A byte that
// does not fit (a lead inside a sequence, a stray continuation, a sequence the token cuts short)
// gives up the bytes gathered so far and itself, each as a character of its byte value.
std::vector<TokenChar> decodeTokenUtf8(std::string_view token);

} // namespace zelvar
