// Memory access, effective addresses and conditions: the hot paths of the interpreter, kept
// in one header so that both halves of the core inline them.
#pragma once

#include "platform/m68k/m68k_cpu.h"

// Forced inlining lets a handler that passes a constant addressing mode get a copy of the
// operand code for that mode alone.
#define M68K_INLINE inline __attribute__((always_inline))

namespace m68k {

// ---- memory ----

M68K_INLINE uint16_t Cpu::fetch16() {
    // The parity test runs before the bus access and before pc_ moves, so a fault reports the
    // address of the word being fetched.
    if (pc_ & 1)
        addressError(pc_, false, true, true);
    // Only the low 24 bits reach the bus; pc_ itself keeps all 32.
    const uint16_t w = bus_.read16(pc_ & 0xFFFFFF);
    pc_ += 2;
    return w;
}

M68K_INLINE uint32_t Cpu::fetch32() {
    // The high word needs its own statement: C++ does not fix the order in which the operands of |
    // are evaluated.
    const uint32_t hi = fetch16();
    return (hi << 16) | fetch16();
}

// S is the operand size in bytes. Bytes may sit at any address; words and longs must be even. The
// program flag matters only to addressError.
template <int S> M68K_INLINE uint32_t Cpu::readMem(uint32_t addr, bool program) {
    if constexpr (S == 1) {
        (void)program;
        return bus_.read8(addr & 0xFFFFFF);
    } else {
        if (addr & 1)
            addressError(addr, false, program, false);
        if constexpr (S == 2)
            return bus_.read16(addr & 0xFFFFFF);
        else
            return bus_.read32(addr & 0xFFFFFF);
    }
}

template <int S> M68K_INLINE void Cpu::writeMem(uint32_t addr, uint32_t v) {
    if constexpr (S == 1) {
        bus_.write8(addr & 0xFFFFFF, static_cast<uint8_t>(v));
    } else {
        if (addr & 1)
            addressError(addr, true, false, false);
        if constexpr (S == 2)
            bus_.write16(addr & 0xFFFFFF, static_cast<uint16_t>(v));
        else
            bus_.write32(addr & 0xFFFFFF, v);
    }
}

inline void Cpu::push16(uint16_t v) {
    // The stack pointer moves before the write, so a fault in writeMem finds it already lowered;
    // the pops raise it only after their read.
    a_[7] -= 2;
    writeMem<2>(a_[7], v);
}

inline void Cpu::push32(uint32_t v) {
    a_[7] -= 4;
    writeMem<4>(a_[7], v);
}

inline uint16_t Cpu::pop16() {
    const uint32_t v = readMem<2>(a_[7]);
    a_[7] += 2;
    return static_cast<uint16_t>(v);
}

inline uint32_t Cpu::pop32() {
    const uint32_t v = readMem<4>(a_[7]);
    a_[7] += 4;
    return v;
}

// ---- effective addresses ----

// Brief extension word: d8(base, Xn.size).
M68K_INLINE uint32_t Cpu::indexed(uint32_t base) {
    const uint16_t ext = fetch16();
    const int r = (ext >> 12) & 7;
    uint32_t idx = (ext & 0x8000) ? a_[r] : d_[r];
    // With bit 11 clear only the index's low word counts, sign-extended. For ext 0x30FE and d_[3]
    // = 0x0001FFFF the index is -1 and the displacement -2, giving base - 3.
    if (!(ext & 0x800))
        idx = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(idx)));
    return base + idx + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ext)));
}

// Consumes extension words and steps address registers, so decode each operand once and pass the
// same Ea to readEa and writeEa when modifying in place. Kinds: 0 data register, 1 address
// register, 2 memory, 3 immediate, 4 pc-relative memory.
template <int S> M68K_INLINE Cpu::Ea Cpu::decodeEa(int mode, int reg) {
    Ea ea{};
    // Drops the register noted by an earlier operand; only a long postincrement sets it again.
    fault_.postincReg = -1;
    ea.reg = static_cast<uint8_t>(reg);
    switch (mode) {
    case 0:
        ea.kind = 0;
        return ea;
    case 1:
        ea.kind = 1;
        return ea;
    case 2:
        ea.kind = 2;
        ea.addr = a_[reg];
        fault_.displaced = false;
        return ea;
    case 3: {
        ea.kind = 2;
        fault_.displaced = false;
        if constexpr (S == 4) {
            fault_.postincReg = static_cast<int8_t>(reg);
            postincUndo_ = 4;
        }
        ea.addr = a_[reg];
        // A byte step on a_[7] is 2, not 1, which keeps the stack pointer even.
        a_[reg] += (S == 1 && reg == 7) ? 2 : S;
        return ea;
    }
    case 4: {
        ea.kind = 2;
        fault_.internal += 2;
        fault_.predecrement = S != 4;
        fault_.displaced = false;
        a_[reg] -= (S == 1 && reg == 7) ? 2 : S;
        ea.addr = a_[reg];
        return ea;
    }
    case 5:
        ea.kind = 2;
        ea.addr = a_[reg] + static_cast<uint32_t>(static_cast<int16_t>(fetch16()));
        fault_.displaced = true;
        return ea;
    case 6:
        ea.kind = 2;
        fault_.internal += 2;
        ea.addr = indexed(a_[reg]);
        fault_.displaced = true;
        return ea;
    default:
        break;
    }
    ea.kind = 2;
    fault_.displaced = false;
    switch (reg) {
    case 0:
        // Sign extension puts 0x8000 at 0xFFFF8000, the top of the address space.
        ea.addr = static_cast<uint32_t>(static_cast<int16_t>(fetch16()));
        break;
    case 1:
        ea.addr = fetch32();
        break;
    case 2: {
        // Taken before fetch16 advances pc_: the displacement counts from its own word. At 0x1000,
        // a displacement of 0x10 gives 0x1010.
        const uint32_t base = pc_;
        ea.addr = base + static_cast<uint32_t>(static_cast<int16_t>(fetch16()));
        ea.kind = 4;
        fault_.displaced = true;
        break;
    }
    case 3:
        fault_.internal += 2;
        ea.addr = indexed(pc_);
        ea.kind = 4;
        fault_.displaced = true;
        break;
    default:
        // The immediate value itself travels in ea.addr. A byte still uses up a whole word, so pc_
        // stays even.
        ea.kind = 3;
        if constexpr (S == 4)
            ea.addr = fetch32();
        else if constexpr (S == 2)
            ea.addr = fetch16();
        else
            ea.addr = fetch16() & 0xFF;
        break;
    }
    return ea;
}

template <int S> M68K_INLINE uint32_t Cpu::readEa(const Ea& ea) {
    switch (ea.kind) {
    case 0:
        return d_[ea.reg] & ops::mask<S>();
    case 1:
        return a_[ea.reg] & ops::mask<S>();
    case 2:
        return readMem<S>(ea.addr);
    case 4:
        return readMem<S>(ea.addr, true);
    default:
        return ea.addr;
    }
}

template <int S> M68K_INLINE void Cpu::writeEa(const Ea& ea, uint32_t v) {
    switch (ea.kind) {
    case 0:
        // Bits above the operand size survive: writing byte 0xAB over 0x12345678 leaves
        // 0x123456AB.
        d_[ea.reg] = (d_[ea.reg] & ~ops::mask<S>()) | (v & ops::mask<S>());
        return;
    case 1:
        a_[ea.reg] = v; // address registers are always written whole
        return;
    case 2:
        writeMem<S>(ea.addr, v);
        return;
    default:
        return;
    }
}

inline uint32_t Cpu::eaAddress(int mode, int reg) {
    // The size of 4 means modes 3 and 4 would step the register by 4 here.
    return decodeEa<4>(mode, reg).addr;
}

// Effective-address calculation times of the published timing tables.
M68K_INLINE int Cpu::eaCycles(int mode, int reg, bool isLong) const {
    static constexpr int kWord[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    // Mode 7 spreads over entries 7 to 11 by register: mode 7, register 2 reads entry 9, 8 cycles,
    // or 12 for a long.
    const int i = mode < 7 ? mode : 7 + (reg < 5 ? reg : 4);
    return kWord[i] + ((isLong && i >= 2) ? 4 : 0);
}

M68K_INLINE bool Cpu::condition(int cc) const {
    switch (cc) {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return !f_.c && !f_.z; // HI
    case 3:
        return f_.c || f_.z; // LS
    case 4:
        return !f_.c;
    case 5:
        return f_.c;
    case 6:
        return !f_.z;
    case 7:
        return f_.z;
    case 8:
        return !f_.v;
    case 9:
        return f_.v;
    case 10:
        return !f_.n;
    case 11:
        return f_.n;
    case 12:
        // Overflow inverts the sign of a comparison: byte 0x80 - 0x01 = 0x7F has n clear and v
        // set, so it counts as less than.
        return f_.n == f_.v; // GE
    case 13:
        return f_.n != f_.v; // LT
    case 14:
        return !f_.z && f_.n == f_.v; // GT
    default:
        return f_.z || f_.n != f_.v; // LE
    }
}

} // namespace m68k
