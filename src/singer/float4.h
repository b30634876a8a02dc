#pragma once
// Four floats as one value, for the loops of the audio thread that the compiler cannot vectorise
// by itself (table reads at computed places). Each operation rounds each lane as the scalar
// operation would, so a formula written on these gives the scalar results bit for bit.

#include <cstdint>

namespace acme {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// table[at[0]], ..., table[at[3]].
inline Float4 gather4(const float* table, const uint32_t at[4]) {
    return Float4{table[at[0]], table[at[1]], table[at[2]], table[at[3]]};
}

// Each value's bits under mask, converted to float (exact for masks of up to 24 bits).
inline Float4 lowBits4(const uint32_t v[4], uint32_t mask) {
    const Int4 low = Int4{static_cast<int32_t>(v[0] & mask), static_cast<int32_t>(v[1] & mask),
                          static_cast<int32_t>(v[2] & mask), static_cast<int32_t>(v[3] & mask)};
    return __builtin_convertvector(low, Float4);
}

} // namespace acme

// The helpers below are always inlined: no eight-float value crosses a call, so the warning
// that such a call's convention differs between the baseline and AVX builds does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace acme {

// Eight floats: two registers of four in the baseline build, one in the AVX2 copies of the
// render loops (base/vector_clones.h); each lane rounds as the scalar operation would.
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));

// Eight floats from memory that need not be aligned.
[[gnu::always_inline]] inline Float8 load8(const float* p) {
    Float8 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store8(float* p, Float8 v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// Rows r[0..7] of an 8 x 8 matrix into its columns: r[j][m] becomes r[m][j].
[[gnu::always_inline]] inline void transpose8(Float8 (&r)[8]) {
    Float8 t[8], u[8];
    for (int q = 0; q < 8; q += 2) {
        t[q] = __builtin_shufflevector(r[q], r[q + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[q + 1] = __builtin_shufflevector(r[q], r[q + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int q = 0; q < 8; q += 4) {
        u[q] = __builtin_shufflevector(t[q], t[q + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[q + 1] = __builtin_shufflevector(t[q], t[q + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[q + 2] = __builtin_shufflevector(t[q + 1], t[q + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[q + 3] = __builtin_shufflevector(t[q + 1], t[q + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Eight rows of four floats, row m at rows[m], into the four vectors of their columns:
// out[j][m] = rows[m][j]. Each row is read as eight floats: four more must be readable after it.
[[gnu::always_inline]] inline void transpose8x4(const float* const rows[8], Float8 (&out)[4]) {
    // Rows q and q + 4 share register q; each half is then transposed as a 4 x 4 matrix.
    Float8 r[4];
    for (int q = 0; q < 4; ++q)
        r[q] =
            __builtin_shufflevector(load8(rows[q]), load8(rows[q + 4]), 0, 1, 2, 3, 8, 9, 10, 11);
    const Float8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13),
                 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Float8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13),
                 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    out[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    out[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

} // namespace acme

#pragma GCC diagnostic pop
