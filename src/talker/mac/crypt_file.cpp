/*
 * Turns a container into its original bytes and back. Reading checks the magic, unscrambles the
 * payload in place unless the header says plain, and inflates it into a new block; writing goes
 * the other way, compressing first and scrambling the compressed bytes. Both directions share
 * transformWords, which passes the payload word by word through Crypt. Input without the magic is
 * no error: it comes back unchanged beside an invented header.
 */
#include "talker/mac/crypt_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/path_utils.h"
#include "base/whole_file.h"

namespace zelvar {
namespace TRUX {
namespace {

// n must be 1 to 31: with 0 the second shift would be by 32, which is undefined for a 32-bit
// value. The table below uses 7 and 13.
uint32_t rotl(uint32_t w, int n) {
    return (w << n) | (w >> (32 - n));
}
uint32_t rotr(uint32_t w, int n) {
    return (w >> n) | (w << (32 - n));
}

struct Transform {
    uint32_t mask;
    int rotation;
    uint32_t offset;
};
// Selector 0 is what every container of this system uses; the others only keep the selector a
// real choice.
constexpr Transform kTransforms[] = {
    {0x5A3C96E1u, 7, 0x2F1B4D87u},
    {0xC3A5E10Fu, 13, 0x11D37A29u},
};
constexpr uint32_t kTransformCount = sizeof(kTransforms) / sizeof(kTransforms[0]);

// The remainder keeps any selector inside the table; selector 5, for example, gives entry 5 % 2 =
// 1.
const Transform& pick(const Crypt::Private* s) {
    return kTransforms[s->selector % kTransformCount];
}

} // namespace

// Sets flag alone and leaves selector as it was, so the caller must zero or choose the selector
// itself.
bool Crypt::init(Private* state) {
    state->flag = 0;
    return true;
}

// With transform 0 the word 0 becomes 0x5A3C96E1 after the xor, 0x1E4B70AD after the rotation and
// 0x4D66BE34 after the addition.
uint32_t Crypt::encode(Private* state, const uint32_t& word) {
    const Transform& t = pick(state);
    return rotl(word ^ t.mask, t.rotation) + t.offset;
}

// Takes the steps of encode back in reverse order. Unsigned arithmetic wraps, so the subtraction
// is exact even where the addition overflowed.
uint32_t Crypt::decode(Private* state, const uint32_t& word) {
    const Transform& t = pick(state);
    return rotr(word - t.offset, t.rotation) ^ t.mask;
}

size_t Crypt::encode_inplace(Private* state, uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        words[i] = encode(state, words[i]);
    return count;
}

size_t Crypt::decode_inplace(Private* state, uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        words[i] = decode(state, words[i]);
    return count;
}

} // namespace TRUX

namespace {

constexpr char kMagic[4] = {'F', 'K', 'T', 'Q'};

// Words of the payload in the machine's byte order, which need not be aligned.
void transformWords(uint8_t* payload, size_t bytes, bool encode) {
    TRUX::Crypt::Private state{};
    TRUX::Crypt::init(&state);
    // Stops at the last whole word: of 10 bytes, 0 to 7 are changed and 8 and 9 stay. Both
    // directions skip the same tail, so a round trip restores the payload.
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t w;
        std::memcpy(&w, payload + i, 4);
        w = encode ? TRUX::Crypt::encode(&state, w) : TRUX::Crypt::decode(&state, w);
        std::memcpy(payload + i, &w, 4);
    }
}

void madeUpHeader(QTKF_Header* header, uint32_t size, const std::string& type) {
    std::memset(header, 0, sizeof(*header));
    header->version = 1;
    header->size = size;
    // At most 14 characters are copied over zeroed bytes, so the type stays NUL-terminated even
    // when it is cut.
    std::strncpy(header->type, type.c_str(), 14);
}

// The container after its magic has been seen; null on any fault.
uint8_t* unpack(uint8_t* data, uint32_t size, QTKF_Header* header) {
    if (size <= sizeof(QTKF_Header))
        return nullptr;
    std::memcpy(header, data, sizeof(QTKF_Header));
    // These bytes come from the input and may hold no NUL; ending them here lets callers treat
    // type as a C string.
    header->type[15] = 0;
    if (header->size > kCryptFileMaxSize)
        return nullptr;
    uint8_t* payload = data + sizeof(QTKF_Header);
    const size_t payloadBytes = size - sizeof(QTKF_Header);
    if (header->plain == 0)
        transformWords(payload, payloadBytes, false);
    // Rounds up to a multiple of 16 that is greater than the size: 16 gives 32, 20 gives 32. The
    // terminating zero below therefore has room even after a full block.
    const size_t room = (static_cast<size_t>(header->size) / 16 + 1) * 16;
    auto* out = static_cast<uint8_t*>(std::calloc(room, 1));
    if (out == nullptr)
        return nullptr;
    // Goes in as the room allowed and comes out as the bytes written. A longer stream fails in
    // uncompress, a shorter one is caught by the comparison.
    uLongf produced = header->size;
    const int status = uncompress(out, &produced, payload, payloadBytes);
    if (status != Z_OK || produced != header->size) {
        std::free(out);
        return nullptr;
    }
    out[header->size] = 0;
    return out;
}

} // namespace

// When the result equals data, nothing was allocated and it must not go to FreeCryptFile; any
// other non-null result must.
uint8_t* ReadCryptFileFromMemory(uint8_t* data, uint32_t size, QTKF_Header* header,
                                 const std::string& type) {
    if (data != nullptr && size >= 4 && std::memcmp(data, kMagic, 4) == 0)
        return unpack(data, size, header);
    madeUpHeader(header, size, type);
    return data;
}

uint8_t* ReadCryptFile(const std::string& path, QTKF_Header* header) {
    try {
        unsigned long size = 0;
        unsigned long slack = 1;
        unsigned char* file = binFileInternalize(path, size, slack);
        if (file == nullptr)
            return nullptr;
        if (size <= 3) {
            binFileFree(file);
            return nullptr;
        }
        if (std::memcmp(file, kMagic, 4) != 0) {
            // The header's size field has 32 bits and could not hold a greater length.
            if (size > 0xFFFFFFFFul) {
                binFileFree(file);
                return nullptr;
            }
            // Handed back in a block FreeCryptFile can free, with the file block's zero tail.
            const size_t room = (size / 16 + 1) * 16;
            auto* copy = static_cast<uint8_t*>(std::calloc(room, 1));
            if (copy != nullptr) {
                std::memcpy(copy, file, size);
                madeUpHeader(header, static_cast<uint32_t>(size), getFileExtension(path));
            }
            binFileFree(file);
            return copy;
        }
        uint8_t* out =
            size > 0xFFFFFFFFul ? nullptr : unpack(file, static_cast<uint32_t>(size), header);
        binFileFree(file);
        return out;
    } catch (...) {
        return nullptr;
    }
}

bool WriteCryptFileFromMemory(const std::string& path, const uint8_t* data, uint32_t size,
                              QTKF_Header* header) {
    // The worst case for this input, so compress cannot run out of room; compress then replaces it
    // with the real length.
    uLongf packed = compressBound(size);
    auto* buffer = static_cast<uint8_t*>(std::malloc(packed));
    if (buffer == nullptr)
        return false;
    if (compress(buffer, &packed, data, size) != Z_OK) {
        std::free(buffer);
        return false;
    }
    std::memcpy(header->magic, kMagic, 4);
    header->version = 1000;
    header->size = size;
    header->type[15] = 0;
    if (header->plain == 0)
        transformWords(buffer, packed, true);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::free(buffer);
        return false;
    }
    const bool ok = std::fwrite(header, sizeof(QTKF_Header), 1, f) == 1 &&
                    std::fwrite(buffer, 1, packed, f) == packed;
    // Closing flushes what is still buffered, so a full disk may show only here. It is done even
    // after a failed write, to release the file.
    const bool closed = std::fclose(f) == 0;
    std::free(buffer);
    return ok && closed;
}

void FreeCryptFile(const uint8_t* buffer) {
    // The readers allocate with calloc, so the block must go back through free and not delete.
    std::free(const_cast<uint8_t*>(buffer));
}

} // namespace zelvar
