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
