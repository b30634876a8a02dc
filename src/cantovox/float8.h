#pragma once
// Eight floats as one value, for the first generation's loops that the compiler does not vectorise
// well by itself: one AVX register in the AVX2 build of a function, two SSE registers in the
// baseline one. As with Float4, each lane
// rounds as the scalar operation would, so both builds give the scalar results bit for bit. Only
// for always-inlined helpers and locals: passing these by value between functions would depend on
// the build.

#include <cstdint>
#include <cstring>

namespace acme {

typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8x __attribute__((vector_size(32)));
typedef uint32_t Uint8x __attribute__((vector_size(32)));

// table[at[0]], ..., table[at[7]].
[[gnu::always_inline]] inline void gather8(const float* table, const Uint8x& at, Float8& out) {
    out = Float8{table[at[0]], table[at[1]], table[at[2]], table[at[3]],
                 table[at[4]], table[at[5]], table[at[6]], table[at[7]]};
}

[[gnu::always_inline]] inline void load8(const float* from, Float8& out) {
    std::memcpy(&out, from, sizeof out);
}

[[gnu::always_inline]] inline void store8(const Float8& v, float* to) {
    std::memcpy(to, &v, sizeof v);
}

} // namespace acme
