/*
 * Builds the bit-reversal table at compile time and swaps bytes in place, with one run-time probe
 * of the machine's byte order.
 */
#include "base/byte_order.h"

#include <array>

namespace zelvar {

namespace {
constexpr std::array<unsigned char, 256> makeReverseTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        // Bit k moves to bit 7 - k: i = 6 (bits 1 and 2) gives 0x40 | 0x20 = 0x60.
        for (int bit = 0; bit < 8; ++bit)
            if (i & (1 << bit))
                r |= 0x80 >> bit;
        table[i] = static_cast<unsigned char>(r);
    }
    return table;
}
constexpr auto kReverse = makeReverseTable();
} // namespace

// The macros emit 4, 16 and 64 consecutive entries, so the four R6 calls fill all 256 in index
// order.
const unsigned char BitReverseTable256[256] = {
#define R2(n) kReverse[n], kReverse[n + 1], kReverse[n + 2], kReverse[n + 3]
#define R4(n) R2(n), R2(n + 4), R2(n + 8), R2(n + 12)
#define R6(n) R4(n), R4(n + 16), R4(n + 32), R4(n + 48)
    R6(0), R6(64), R6(128), R6(192)
#undef R6
#undef R4
#undef R2
};

bool LittleEndian() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

unsigned char bitswap(unsigned char& b) {
    b = BitReverseTable256[b];
    return b;
}

void Swap_16_block(uint16_t* words, size_t count) {
    // The shifts run in int: 0x1234 gives 0x12 | 0x123400, and the cast keeps 0x3412.
    for (size_t i = 0; i < count; ++i)
        words[i] = static_cast<uint16_t>((words[i] >> 8) | (words[i] << 8));
}

void Swap_32_block(uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

} // namespace zelvar
