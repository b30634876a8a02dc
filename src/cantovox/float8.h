#pragma once
// Table reads into eight-lane values for the first generation's loops that the compiler does not
// vectorise well by itself. The vector types and their rules (each lane rounds as the scalar
// operation would; only for always-inlined helpers and locals) are singer/float4.h's.

#include "singer/float4.h"

#include <cstdint>
#include <cstring>

namespace acme {

typedef uint32_t Uint8 __attribute__((vector_size(32)));

// The four values from each of four places: yd[m] = table[at[m] + d] for d = 0..3. One load per
// place and a transpose, instead of sixteen single reads.
[[gnu::always_inline]] inline void taps4(const float* table, const uint32_t at[4], Float4& y0,
                                         Float4& y1, Float4& y2, Float4& y3) {
    Float4 q[4];
    for (int m = 0; m < 4; ++m)
        std::memcpy(&q[m], table + at[m], sizeof q[m]);
    const Float4 lo01 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
    const Float4 hi01 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
    const Float4 lo23 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
    const Float4 hi23 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
    y0 = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
    y1 = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
    y2 = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
    y3 = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
}

// The two values from each of four places: yd[m] = table[at[m] + d] for d = 0, 1.
[[gnu::always_inline]] inline void pairs4(const float* table, const uint32_t at[4], Float4& y0,
                                          Float4& y1) {
    typedef double Double2 __attribute__((vector_size(16)));
    Float4 q[4];
    for (int m = 0; m < 4; ++m) {
        double both; // the two floats as one 8-byte load
        std::memcpy(&both, table + at[m], sizeof both);
        q[m] = reinterpret_cast<Float4>(Double2{both, 0.0});
    }
    const Float4 lo01 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
    const Float4 lo23 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
    y0 = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
    y1 = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
}

// The eight lanes of two halves.
[[gnu::always_inline]] inline void join8(const Float4& low, const Float4& high, Float8& out) {
    out = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// taps4 at eight places.
[[gnu::always_inline]] inline void taps8(const float* table, const uint32_t at[8], Float8& y0,
                                         Float8& y1, Float8& y2, Float8& y3) {
    Float4 a0, a1, a2, a3, b0, b1, b2, b3;
    taps4(table, at, a0, a1, a2, a3);
    taps4(table, at + 4, b0, b1, b2, b3);
    join8(a0, b0, y0);
    join8(a1, b1, y1);
    join8(a2, b2, y2);
    join8(a3, b3, y3);
}

// pairs4 at eight places.
[[gnu::always_inline]] inline void pairs8(const float* table, const uint32_t at[8], Float8& y0,
                                          Float8& y1) {
    Float4 a0, a1, b0, b1;
    pairs4(table, at, a0, a1);
    pairs4(table, at + 4, b0, b1);
    join8(a0, b0, y0);
    join8(a1, b1, y1);
}

// The lanes' low bits under mask (of up to 24 bits) as floats, exactly.
[[gnu::always_inline]] inline void lowBits8(const Uint8& v, uint32_t mask, Float8& out) {
    out = __builtin_convertvector(reinterpret_cast<Int8>(v & mask), Float8);
}

} // namespace acme
