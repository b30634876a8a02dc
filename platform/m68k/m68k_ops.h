// Arithmetic and condition codes of the 68000's data operations, per operand size
// (S = 1, 2 or 4 bytes). Values are held in the low S bytes of a uint32_t.
#pragma once

#include <bit>
#include <cstdint>

namespace m68k::ops {

struct Flags {
    uint8_t x = 0, n = 0, z = 0, v = 0, c = 0;
};

template <int S> constexpr uint32_t mask() {
    return S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}
template <int S> constexpr uint32_t msb() {
    return S == 1 ? 0x80u : S == 2 ? 0x8000u : 0x80000000u;
}
template <int S> constexpr uint32_t signExtend(uint32_t v) {
    if constexpr (S == 1)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    else if constexpr (S == 2)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    else
        return v;
}

template <int S> inline void setNZ(Flags& f, uint32_t r) {
    f.n = (r & msb<S>()) ? 1 : 0;
    f.z = (r & mask<S>()) ? 0 : 1;
}

// Logical results: N and Z from the result, V and C cleared, X kept.
template <int S> inline uint32_t logic(Flags& f, uint32_t r) {
    r &= mask<S>();
    setNZ<S>(f, r);
    f.v = f.c = 0;
    return r;
}

// dst + src + carry. With extend, Z is only ever cleared (multi-precision chains).
template <int S>
inline uint32_t add(Flags& f, uint32_t src, uint32_t dst, uint32_t carry = 0, bool extend = false) {
    src &= mask<S>();
    dst &= mask<S>();
    const uint64_t wide = static_cast<uint64_t>(src) + dst + carry;
    const uint32_t r = static_cast<uint32_t>(wide) & mask<S>();
    f.c = f.x = (wide >> (S * 8)) & 1;
    f.v = (((src ^ r) & (dst ^ r)) & msb<S>()) ? 1 : 0;
    f.n = (r & msb<S>()) ? 1 : 0;
    if (extend) {
        if (r)
            f.z = 0;
    } else {
        f.z = r ? 0 : 1;
    }
    return r;
}

// dst - src - borrow, setting X unless it is a comparison.
template <int S>
inline uint32_t sub(Flags& f, uint32_t src, uint32_t dst, uint32_t borrow = 0, bool extend = false,
                    bool compare = false) {
    src &= mask<S>();
    dst &= mask<S>();
    const uint64_t wide = static_cast<uint64_t>(dst) - src - borrow;
    const uint32_t r = static_cast<uint32_t>(wide) & mask<S>();
    f.c = (wide >> (S * 8)) & 1;
    if (!compare)
        f.x = f.c;
    f.v = (((src ^ dst) & (r ^ dst)) & msb<S>()) ? 1 : 0;
    f.n = (r & msb<S>()) ? 1 : 0;
    if (extend) {
        if (r)
            f.z = 0;
    } else {
        f.z = r ? 0 : 1;
    }
    return r;
}

// Cycles of DIVU and DIVS (divisor not 0, effective address not included): the processor
// divides by shift-and-subtract, one step per quotient bit, and a step costs more or less
// depending on the partial remainder, so the time depends on the operands. Overflow is found
// before the steps.
inline int divuCycles(uint32_t dividend, uint16_t divisor) {
    const uint32_t hdivisor = static_cast<uint32_t>(divisor) << 16;
    if (dividend >= hdivisor)
        return 10;
    // Per step: a bit shifted out of the top means a subtraction at no extra cost; otherwise
    // 2 extra, or 1 when the divisor still fits. Written without branches: the steps are data.
    uint32_t cycles = 38;
    for (int i = 0; i < 15; ++i) {
        const uint32_t top = dividend >> 31;
        dividend <<= 1;
        const uint32_t fits = dividend >= hdivisor ? 1u : 0u;
        dividend -= hdivisor & (0u - (top | fits));
        cycles += (1 - top) * (2 - fits);
    }
    return static_cast<int>(cycles) * 2;
}

inline int divsCycles(int32_t dividend, int16_t divisor) {
    int cycles = 6;
    if (dividend < 0)
        ++cycles;
    const uint32_t absDividend =
        dividend < 0 ? 0u - static_cast<uint32_t>(dividend) : static_cast<uint32_t>(dividend);
    const uint32_t absDivisor = divisor < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(divisor))
                                            : static_cast<uint32_t>(divisor);
    if ((absDividend >> 16) >= absDivisor)
        return (cycles + 2) * 2;
    cycles += 55;
    if (divisor >= 0) {
        if (dividend >= 0)
            --cycles;
        else
            ++cycles;
    }
    // One more for each 0 among quotient bits 15..1.
    const uint32_t quotient = absDividend / absDivisor;
    cycles += 15 - std::popcount(quotient & 0xFFFEu);
    return cycles * 2;
}

} // namespace m68k::ops
