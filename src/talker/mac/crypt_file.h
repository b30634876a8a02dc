// The container file: a 32-byte header, then the data compressed with zlib and, unless the header
// says plain, with every whole 32-bit word of the compressed stream passed through the word
// scrambler. The scrambler is an obfuscation that keeps a reader image from being read at a
// glance; it has no key and protects nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvar {

// Integers little-endian.
struct QTKF_Header {
    char magic[4];    // "FKTQ"
    uint32_t version; // 1000 in a written container, 1 in a made-up header
    uint32_t plain;   // 0: the payload is scrambled
    uint32_t size;    // length of the data before compression
    char type[16];    // NUL-terminated; byte 15 is always 0
};
static_assert(sizeof(QTKF_Header) == 32);

// The largest data a container may announce (64 MiB): a header asking for more is refused
// rather than allocated.
inline constexpr uint32_t kCryptFileMaxSize = 64u << 20;

// Unpacks a container held in memory. A scrambled payload is unscrambled in place, so callers
// pass a copy. Input that is no container comes back as the same pointer with a made-up header
// (magic 0, version 1, the given type). Null for a container of 32 bytes or less, one announcing
// more than kCryptFileMaxSize, or one whose payload does not inflate to exactly its size.
uint8_t* ReadCryptFileFromMemory(uint8_t* data, uint32_t size, QTKF_Header* header,
                                 const std::string& type);
// The same from a file; a file that is no container comes back as its own bytes, typed by its
// extension. Null for an unreadable file or one of 3 bytes or less.
uint8_t* ReadCryptFile(const std::string& path, QTKF_Header* header);
// Writes a container; the caller sets plain and type, this sets magic, version and size. False
// when compression fails or the file cannot be written in full.
bool WriteCryptFileFromMemory(const std::string& path, const uint8_t* data, uint32_t size,
                              QTKF_Header* header);
// Frees a buffer a reader returned; null is allowed.
void FreeCryptFile(const uint8_t* buffer);

namespace TRUX {

// The word scrambler. The state's selector picks a transform from a fixed table; a zeroed state
// selects transform 0: w -> rotl(w ^ 0x5A3C96E1, 7) + 0x2F1B4D87 (mod 2^32). decode undoes
// encode word by word; neither depends on position or on other words.
class Crypt {
public:
    struct Private {
        uint32_t selector;
        uint32_t flag;
        uint32_t reserved[2];
    };
    static_assert(sizeof(Private) == 16);

    static bool init(Private* state);
    static uint32_t encode(Private* state, const uint32_t& word);
    static uint32_t decode(Private* state, const uint32_t& word);
    static size_t encode_inplace(Private* state, uint32_t* words, size_t count);
    static size_t decode_inplace(Private* state, uint32_t* words, size_t count);
};

} // namespace TRUX
} // namespace zelvar
