// Makers of the render loop's tables, shared by the default set and the V0 set, all run at
// compile time.
#pragma once

#include <cstdint>

namespace acme::macintalk_tables {

// Row a, column x (a 5-bit two's-complement wave value s): a * s / 4 as a byte. The voice's own
// table floors the quotient; truncating towards zero instead scales both half-waves alike.
struct MulTable {
    uint8_t v[32 * 32];
    explicit constexpr MulTable(bool truncate) : v() {
        for (int a = 0; a < 32; ++a)
            for (int x = 0; x < 32; ++x) {
                const int s = x < 16 ? x : x - 32;
                const int p = a * s;
                const int q = p >= 0 || truncate ? p / 4 : -((-p + 3) / 4); // else floor(p / 4)
                v[a * 32 + x] = static_cast<uint8_t>(q & 0xFF);
            }
    }
};
constexpr int hex(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

constexpr const char* kPages[13] = {
    "000103040607080A0B0C0D0D0E0F0F0F0F0F0F0F0E0D0D0C0B0A080706040301001E1C1B191817151413121211"
    "101010101010101112121314151718191B1C1E",
    "000102030405060708090A0B0B0C0C0C0C0C0C0C0B0B0A090807060504030201001E1D1C1B1A19181716151414"
    "13131313131313141415161718191A1B1C1D1E",
    "0000010203040506070708080909090A0A0A0909090808070706050403020100001F1E1D1C1B1A191818171716"
    "161615151516161617171818191A1B1C1D1E1F",
    "0000010203030405050606060707070707070707070606060505040303020100001F1E1D1C1C1B1A1A19191918"
    "18181818181818181919191A1A1B1C1C1D1E1F",
    "0000010102030303040405050506060606060606050505040403030302010100001F1E1E1D1C1C1C1B1B1A1A1A"
    "191919191919191A1A1A1B1B1C1C1C1D1E1E1F",
    "0000000101020203030304040404040405040404040404030303020201010000001F1F1E1E1D1D1C1C1C1B1B1B"
    "1B1B1B1A1B1B1B1B1B1B1C1C1C1D1D1E1E1F1F",
    "0000000101010202020303030303030303030303030303030202020101010000001F1F1E1E1E1D1D1D1C1C1C1C"
    "1C1C1C1C1C1C1C1C1C1C1C1D1D1D1E1E1E1F1F",
    "0000000001010102020202020203030303030303020202020202010101000000001F1F1F1E1E1E1D1D1D1D1D1D"
    "1C1C1C1C1C1C1C1D1D1D1D1D1D1E1E1E1F1F1F",
    "0000000000010101010102020202020202020202020202010101010100000000001F1F1F1F1E1E1E1E1E1D1D1D"
    "1D1D1D1D1D1D1D1D1D1D1E1E1E1E1E1F1F1F1F",
    "0000000000000101010101010101010202020101010101010101010000000000001F1F1F1F1F1E1E1E1E1E1E1E"
    "1E1E1D1D1D1E1E1E1E1E1E1E1E1E1F1F1F1F1F",
    "0000000000000000010101010101010101010101010101010100000000000000001F1F1F1F1F1F1F1E1E1E1E1E"
    "1E1E1E1E1E1E1E1E1E1E1E1E1F1F1F1F1F1F1F",
    "0000000000000000000001010101010101010101010101000000000000000000001F1F1F1F1F1F1F1F1F1E1E1E"
    "1E1E1E1E1E1E1E1E1E1E1F1F1F1F1F1F1F1F1F",
    "0000000000000000000000000000000000000000000000000000000000000000001F1F1F1F1F1F1F1F1F1F1F1F"
    "1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F",
};
constexpr const char* kPageLate = // pages 13 to 15
    "000000000000000000000000000000000000000000000000000000000000000000001F1F1F1F1F1F1F1F1F1F1F"
    "1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F00";

// The seventeen decaying sine pages, 64 entries each, as the voice prints them; page 16 is
// silent.
struct SinTable {
    uint8_t v[17 * 64];
    constexpr SinTable() : v() {
        for (int p = 0; p < 16; ++p) {
            const char* s = p < 13 ? kPages[p] : kPageLate;
            for (int k = 0; k < 64; ++k)
                v[p * 64 + k] = static_cast<uint8_t>(hex(s[2 * k]) * 16 + hex(s[2 * k + 1]));
        }
    }
};
// Noise: a fixed generator, shaped per table (a first difference brightens, a sum of two
// neighbours darkens) and scaled to the table's level. Entries hold two 4-bit samples, the
// first in the low half.
struct NoiseTable {
    uint8_t v[8 * 480];
    explicit constexpr NoiseTable(uint32_t seed) : v() {
        // Per table: shape (0 white, 1 bright, 2 dark), scale in 1/64, clamp low, clamp high.
        constexpr int kShape[8] = {1, 0, 1, 0, 2, 0, 0, 0};
        constexpr int kScale[8] = {15, 16, 9, 9, 9, 8, 5, 18};
        constexpr int kLow[8] = {-8, -8, -5, -5, -5, -5, -2, -8};
        constexpr int kHigh[8] = {7, 7, 4, 4, 4, 4, 2, 7};
        for (int t = 0; t < 8; ++t) {
            int previous = 0;
            for (int i = 0; i < 960; ++i) {
                // A sum of four uniform values from -8 to 8: roughly normal.
                int w = 0;
                for (int k = 0; k < 4; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    w += static_cast<int>((seed >> 24) % 17) - 8;
                }
                int x = w;
                if (kShape[t] == 1)
                    x = (w - previous) * 7 / 10;
                else if (kShape[t] == 2)
                    x = (w + previous) * 7 / 10;
                previous = w;
                int s = x * kScale[t];
                s = s >= 0 ? (s + 32) / 64 : -((-s + 32) / 64);
                if (s < kLow[t])
                    s = kLow[t];
                if (s > kHigh[t])
                    s = kHigh[t];
                const int nibble = s & 15;
                uint8_t& byte = v[t * 480 + i / 2];
                byte = static_cast<uint8_t>(i % 2 == 0 ? nibble : byte | (nibble << 4));
            }
        }
    }
};
} // namespace acme::macintalk_tables
