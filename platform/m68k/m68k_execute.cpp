// Instruction decoding and execution, by the opcode's top four bits.
#include "platform/m68k/m68k_access.h"
#include "platform/m68k/m68k_cpu.h"

#include <bit>
#include <climits>
#include <type_traits>
#include <vector>

namespace m68k {

namespace {

// Allowed addressing modes, one bit per mode: Dn, An, (An), (An)+, -(An), d16(An), d8(An,Xn),
// abs.W, abs.L, d16(PC), d8(PC,Xn), #imm.
constexpr unsigned kAll = 0xFFF;
// The hexadecimal digits follow the list above, with bit 0 for Dn up to bit 11 for an immediate.
// This mask clears just bit 1, because an address register is no operand for byte accesses, logic,
// multiply or divide.
constexpr unsigned kData = 0xFFD;
// Bits 0 to 8: every mode that can be written. The two PC-relative modes and the immediate (bits 9
// to 11) are left out.
constexpr unsigned kAlterable = 0x1FF;
constexpr unsigned kDataAlterable = 0x1FD;
constexpr unsigned kMemoryAlterable = 0x1FC;
// Bits 2 and 5 to 10: the modes that name a memory address without stepping a register. (An)+ and
// -(An) are out, which is why MOVEM adds its bits 3 and 4 separately.
constexpr unsigned kControl = 0x7E4;

// Folds the mode and register fields into one index. Mode 7 uses its register field to pick the
// form, so abs.L (7, 1) becomes 8 and #imm (7, 4) becomes 11. The unassigned forms (7, 5) to (7,
// 7) become 12, a value no mask accepts.
inline int modeIndex(int mode, int reg) {
    return mode < 7 ? mode : (reg < 5 ? 7 + reg : 12);
}
inline bool allowed(int mode, int reg, unsigned modes) {
    const int i = modeIndex(mode, reg);
    return i < 12 && ((modes >> i) & 1);
}
// The result stays unsigned so that adding it to an address wraps modulo 2^32: 0xFFFE becomes
// 0xFFFFFFFE, and base + 0xFFFFFFFE is base - 2.
inline uint32_t sext16(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}
inline uint32_t sext8(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
}

// Cycles of LEA/PEA/JMP/JSR by addressing mode ((An), d16(An), d8(An,Xn), abs.W, abs.L,
// d16(PC), d8(PC,Xn)).
constexpr int kLea[7] = {4, 8, 12, 8, 12, 8, 12};
// Each entry is the LEA time plus 8 for the long push. The JSR table below stands in the same
// relation to the JMP table.
constexpr int kPea[7] = {12, 16, 20, 16, 20, 16, 20};
constexpr int kJmp[7] = {8, 10, 14, 10, 12, 10, 14};
constexpr int kJsr[7] = {16, 18, 22, 18, 20, 18, 22};
// Gives a valid table index just for modes that passed kControl: mode 7 with registers 0 to 3
// gives 3 to 6. Callers must check the mode first, since an immediate (7, 4) would give 7, one
// past the end of the tables.
inline int controlIndex(int mode, int reg) {
    return mode == 2 ? 0 : mode == 5 ? 1 : mode == 6 ? 2 : 3 + reg;
}

} // namespace

// Turns the two-bit size field into a template argument holding the byte count: 0, 1, 2 become 1,
// 2, 4, and 3 raises an illegal instruction. It expands to a bare switch inside a Cpu method, so
// an if with an else around it needs braces, as in execB.
#define BY_SIZE(size, fn, ...)                                                                     \
    switch (size) {                                                                                \
    case 0:                                                                                        \
        fn<1>(__VA_ARGS__);                                                                        \
        break;                                                                                     \
    case 1:                                                                                        \
        fn<2>(__VA_ARGS__);                                                                        \
        break;                                                                                     \
    case 2:                                                                                        \
        fn<4>(__VA_ARGS__);                                                                        \
        break;                                                                                     \
    default:                                                                                       \
        illegal();                                                                                 \
    }

// The general path, which decodes everything at run time. The dispatch table sends an opcode word
// here when it has no specialised handler, which includes invalid encodings: the methods below are
// the ones that detect them and raise the exception.
void Cpu::execute(uint16_t op) {
    switch (op >> 12) {
    case 0x0:
        exec0(op);
        break;
    case 0x1:
    case 0x2:
    case 0x3:
        execMove(op);
        break;
    case 0x4:
        exec4(op);
        break;
    case 0x5:
        exec5(op);
        break;
    case 0x6:
        exec6(op);
        break;
    case 0x7:
        execMoveq(op);
        break;
    case 0x8:
        exec8(op);
        break;
    case 0x9:
        exec9D(op, false);
        break;
    case 0xA:
        illegal(kVecLineA);
        break;
    case 0xB:
        execB(op);
        break;
    case 0xC:
        execC(op);
        break;
    case 0xD:
        exec9D(op, true);
        break;
    case 0xE:
        execE(op);
        break;
    default:
        illegal(kVecLineF);
        break;
    }
}

// ---- 0000: immediates, bit operations, MOVEP ----

void Cpu::exec0(uint16_t op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    // Bit 8 set means that the bit number comes from a data register. Mode 1 would name an address
    // register, which bit operations cannot use, so that encoding space holds MOVEP.
    if (op & 0x100) {
        if (mode == 1)
            execMovep(op);
        else
            execBitOp(op, d_[(op >> 9) & 7], false);
        return;
    }
    const int kind = (op >> 9) & 7;
    if (kind == 4) {
        // execBitOp skips its own mode check for the immediate forms, so this is the check they
        // get. BTST may read a PC-relative operand but not an immediate one: 0x083C has mode 7,
        // register 4, index 11, which the mask with 0x800 removed refuses. The three forms that
        // write need a data alterable operand.
        if (((op >> 6) & 3) == 0 ? !allowed(mode, reg, kData & ~0x800u)
                                 : !allowed(mode, reg, kDataAlterable)) {
            illegal();
            return;
        }
        execBitOp(op, fetch16(), true);
        return;
    }
    if (kind == 7) {
        illegal();
        return;
    }
    // The mask ignores bit 6, so 0x3C (byte, to CCR) and 0x7C (word, to SR) both match. Bit 7 is
    // still compared, so the long form falls through to the mode check below, where an immediate
    // destination is illegal.
    if ((op & 0xBF) == 0x3C && (kind == 0 || kind == 1 || kind == 5)) {
        execImmediateToSrCcr(op);
        return;
    }
    if (!allowed(mode, reg, kDataAlterable)) {
        illegal();
        return;
    }
    BY_SIZE((op >> 6) & 3, opImmediate, op, kind);
}

void Cpu::execImmediateToSrCcr(uint16_t op) {
    const int kind = (op >> 9) & 7;
    const bool toSr = (op & 0x40) != 0;
    // The privilege check comes before the immediate is fetched. The exception stacks ipc_, the
    // address of this instruction, so a handler sees the instruction itself and not its successor.
    if (toSr && !supervisor()) {
        privilegeViolation();
        return;
    }
    const uint16_t imm = fetch16();
    const uint16_t cur = sr();
    uint16_t v = kind == 0 ? (cur | imm) : kind == 1 ? (cur & imm) : (cur ^ imm);
    // setSr exchanges the stack pointers when S changes: ANDI #$DFFF with SR at 0x2700 gives
    // 0x0700, and A7 is the user stack pointer from then on. The CCR form keeps just the low byte
    // of the combined value, so mode, trace and interrupt mask stay as they are.
    if (toSr)
        setSr(v);
    else
        setCcr(static_cast<uint8_t>(v));
    cycles_ += 20;
}

// kind: 0 ORI, 1 ANDI, 2 SUBI, 3 ADDI, 5 EORI, 6 CMPI.
template <int S> void Cpu::opImmediate(uint16_t op, int kind) {
    immediateImpl<S>(kind, (op >> 3) & 7, op & 7);
}

// Shared by opImmediate, with the mode known at run time, and by the table's register forms, with
// mode fixed at 0. The immediate must be decoded first because it precedes the extension words of
// the destination in the instruction stream.
template <int S> M68K_INLINE void Cpu::immediateImpl(int kind, int mode, int reg) {
    const uint32_t imm = decodeEa<S>(7, 4).addr;
    const Ea ea = decodeEa<S>(mode, reg);
    const uint32_t dst = readEa<S>(ea);
    uint32_t r = 0;
    switch (kind) {
    case 0:
        r = ops::logic<S>(f_, dst | imm);
        break;
    case 1:
        r = ops::logic<S>(f_, dst & imm);
        break;
    case 2:
        r = ops::sub<S>(f_, imm, dst);
        break;
    case 3:
        r = ops::add<S>(f_, imm, dst);
        break;
    case 5:
        r = ops::logic<S>(f_, dst ^ imm);
        break;
    default:
        // CMPI. The operands go in as source, then destination, and the result is destination
        // minus source; here it is dropped. The final argument is passed as true by the compare
        // forms alone, since a 68000 compare leaves X untouched.
        ops::sub<S>(f_, imm, dst, 0, false, true);
        break;
    }
    if (mode == 0) {
        if (S == 4)
            cycles_ += kind == 6 ? 14 : 16;
        else
            cycles_ += 8;
    } else {
        cycles_ +=
            (S == 4 ? (kind == 6 ? 12 : 20) : (kind == 6 ? 8 : 12)) + eaCycles(mode, reg, S == 4);
    }
    if (kind != 6)
        writeEa<S>(ea, r);
}

// BTST, BCHG, BCLR, BSET with the bit number from a register or an immediate word.
void Cpu::execBitOp(uint16_t op, uint32_t bit, bool immediate) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    const int kind = (op >> 6) & 3;
    // A register-numbered BTST accepts even an immediate operand, since kData includes bit 11. The
    // other three kinds write back and so need an alterable operand.
    if (!immediate && !allowed(mode, reg, kind == 0 ? kData : kDataAlterable)) {
        illegal();
        return;
    }
    if (mode == 0) {
        // In a data register the bit number counts modulo 32, so 35 tests bit 3. Z receives the
        // inverse of the bit as it was before the change, so it has to be computed before the
        // switch.
        bit &= 31;
        const uint32_t m = 1u << bit;
        f_.z = (d_[reg] & m) ? 0 : 1;
        switch (kind) {
        case 0:
            cycles_ += immediate ? 10 : 6;
            return;
        case 1:
            d_[reg] ^= m;
            break;
        case 2:
            d_[reg] &= ~m;
            break;
        default:
            d_[reg] |= m;
            break;
        }
        // Changing a bit in the upper half costs 2 more cycles and clearing costs 2 more again:
        // BCLR #20,D0 takes 10 + 2 + 2 = 14. BTST has returned already with its flat time.
        cycles_ += (immediate ? 10 : 6) + (bit >= 16 ? 2 : 0) + (kind == 2 ? 2 : 0);
        return;
    }
    // Memory operands are single bytes, so the number counts modulo 8: bit 13 is bit 5 of the
    // addressed byte.
    bit &= 7;
    const Ea ea = decodeEa<1>(mode, reg);
    uint32_t v = readEa<1>(ea);
    f_.z = (v >> bit) & 1 ? 0 : 1;
    // BTST Dn,#imm takes two cycles more than its addressing mode suggests.
    cycles_ += (immediate ? 8 : 4) + (kind == 0 ? 0 : 4) + eaCycles(mode, reg, false) +
               (mode == 7 && reg == 4 ? 2 : 0);
    switch (kind) {
    // BTST ends here, so it makes no write access to the bus.
    case 0:
        return;
    case 1:
        v ^= 1u << bit;
        break;
    case 2:
        v &= ~(1u << bit);
        break;
    default:
        v |= 1u << bit;
        break;
    }
    writeEa<1>(ea, v);
}

void Cpu::execMovep(uint16_t op) {
    const int dn = (op >> 9) & 7;
    // Bit 8 is set for every MOVEP, so opmode runs from 4 to 7: 4 and 5 load a word and a long
    // from memory, 6 and 7 store them.
    const int opmode = (op >> 6) & 7;
    uint32_t addr = a_[op & 7] + sext16(fetch16());
    const bool isLong = opmode & 1;
    const int bytes = isLong ? 4 : 2;
    // The bytes occupy every second address, high byte first. Storing 0x11223344 at 0x1000 writes
    // 0x11 to 0x1000, 0x22 to 0x1002, 0x33 to 0x1004 and 0x44 to 0x1006. These are byte accesses,
    // so an odd start address raises no address error, and no flags change.
    if (opmode < 6) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i, addr += 2)
            v = (v << 8) | readMem<1>(addr);
        // The word form replaces the low half of Dn and keeps the upper half.
        d_[dn] = isLong ? v : (d_[dn] & 0xFFFF0000u) | v;
    } else {
        const uint32_t v = d_[dn];
        for (int i = bytes - 1; i >= 0; --i, addr += 2)
            writeMem<1>(addr, v >> (i * 8));
    }
    cycles_ += isLong ? 24 : 16;
}

// ---- 0001..0011: MOVE, MOVEA ----

void Cpu::execMove(uint16_t op) {
    // MOVE has its own size code: 1 is byte, 3 is word and 2 is long. BY_SIZE does not fit it.
    switch (op >> 12) {
    case 1:
        opMove<1>(op);
        break;
    case 3:
        opMove<2>(op);
        break;
    default:
        opMove<4>(op);
        break;
    }
}

// The destination field is the mirror image of the source field: the register is in bits 11 to 9
// and the mode in bits 8 to 6. In 0x2200, MOVE.L D0,D1, the destination register 1 comes from bits
// 11 to 9.
template <int S> void Cpu::opMove(uint16_t op) {
    moveImpl<S>(op, (op >> 3) & 7, op & 7, (op >> 6) & 7, (op >> 9) & 7);
}

// Source first, then destination, with the fault state adjusted in between so that an address
// error on the write stacks the PC and flags of that moment. opMove passes the modes from the
// opcode; the table's copies pass constants, which lets the mode tests below be resolved at
// compile time.
template <int S>
M68K_INLINE void Cpu::moveImpl(uint16_t op, int smode, int sreg, int dmode, int dreg) {
    (void)op;
    const unsigned srcModes = S == 1 ? kData : kAll;
    const unsigned dstModes = S == 1 ? kDataAlterable : kAlterable;
    if (!allowed(smode, sreg, srcModes) || !allowed(dmode, dreg, dstModes)) {
        illegal();
        return;
    }
    const Ea src = decodeEa<S>(smode, sreg);
    const uint32_t v = readEa<S>(src);
    if (src.kind == 2 || src.kind == 4)
        fault_.internal += S == 4 ? 8 : 4; // the source read, before a faulting write
    // A faulting destination without extension words stacks the PC one word further; a
    // faulting (An)+ or long -(An) destination has not been stepped.
    fault_.pcAhead = dmode >= 2 && dmode <= 4;
    // Drops what the source operand left behind. Otherwise a -(An) source would make addressError
    // add 2 to the PC stacked for a faulting destination.
    fault_.predecrement = false;
    cycles_ += 4 + eaCycles(smode, sreg, S == 4);
    // MOVEA writes all 32 bits, so a word 0x8000 becomes 0xFFFF8000. It returns before any flag is
    // touched, because address register moves leave the flags alone.
    if (dmode == 1) {
        a_[dreg] = ops::signExtend<S>(v);
        return;
    }
    // Write time by destination mode index, for byte and word; a long to memory adds 4. MOVE.L D0
    // to an abs.L address has index 8 and counts 4 + 12 + 4 = 20, plus the source time.
    static constexpr int kDest[9] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
    const int di = modeIndex(dmode, dreg);
    cycles_ += kDest[di] + ((S == 4 && di >= 2) ? 4 : 0);
    // When the write faults, a word move has set all its flags; a long move has set only those
    // of the steps done before the write (longFaultFlags). A long -(An) destination faults at
    // An - 2 (the low word goes first) and leaves An as it was; a word -(An) destination faults
    // with the next instruction's first word already in the instruction register.
    if constexpr (S == 2)
        ops::logic<S>(f_, v);
    // PC-relative sources count as memory here; registers and immediates do not. The distinction
    // decides which flags and which PC a faulting long write leaves.
    const bool memorySource = smode >= 2 && !(smode == 7 && sreg == 4);
    if constexpr (S != 1) {
        // These destinations are tested before decodeEa so that the address register is still
        // unstepped when addressError throws. For a long -(An) with An at 0x1001 the reported
        // address is 0x0FFF and An stays 0x1001.
        if ((dmode == 2 || dmode == 3 || (dmode == 4 && S == 4)) && (a_[dreg] & 1)) {
            if constexpr (S == 4)
                longFaultFlags(v, memorySource, dmode, dreg);
            addressError(dmode == 4 ? a_[dreg] - 2 : a_[dreg], true, false, false);
        }
        // The read goes straight to the bus and leaves pc_ where it is, so the stacked PC is not
        // disturbed. The new ir_ then goes into the frame and supplies the upper bits of the
        // status word, when decodeEa or the write below faults.
        if (S == 2 && dmode == 4 && (a_[dreg] & 1))
            ir_ = bus_.read16(pc_ & 0xFFFFFF);
    }
    const Ea dst = decodeEa<S>(dmode, dreg);
    // A displacement in the destination address must not pull the stacked PC back by one word
    // here. pcBehind, set next, is what decides that for a write.
    fault_.displaced = false;
    // After a memory source, a long absolute destination is written before the last prefetch
    // (a register or immediate source writes after it): a faulting write stacks the PC one word
    // short.
    fault_.pcBehind = dmode == 7 && dreg == 1 && memorySource;
    if constexpr (S == 4) {
        // Catches the odd destinations not tested above, those with a displacement, an index or an
        // absolute address. The partial flags must be in f_ before the write, because addressError
        // copies SR into the frame and then throws, so the full flag update below is skipped.
        if (dst.kind == 2 && (dst.addr & 1)) {
            longFaultFlags(v, memorySource, dmode, dreg);
            writeEa<S>(dst, v); // faults
        }
    }
    // Flags of the complete value. A word move has set the same flags already; for byte and long
    // moves this is the place where they are set when nothing faults.
    ops::logic<S>(f_, v);
    writeEa<S>(dst, v);
}

// The flags a long MOVE leaves when its first write faults (the recorded vectors give, for each
// pair of source and destination kinds, which steps come before that write):
// - the read of a memory source ends with its low word, whose flags it sets (V and C cleared);
//   a register or immediate source sets none;
// - a -(An) destination evaluates the whole long first;
// - (d16,An), (d8,An,Xn) and (xxx).w destinations, and (xxx).l after a register or immediate
//   source, set N and Z from the high word before the write;
// - absolute destinations clear V and C;
// - (An) and (An)+ destinations, and (xxx).l after a memory source, write at once.
// So a register source keeps its V and C before (d16,An) and (d8,An,Xn), and a memory source
// leaves the low word's N and Z before (An), (An)+ and (xxx).l.
void Cpu::longFaultFlags(uint32_t v, bool memorySource, int dmode, int dreg) {
    if (dmode == 4) {
        ops::logic<4>(f_, v);
        return;
    }
    if (memorySource)
        ops::logic<2>(f_, v);
    const bool absolute = dmode == 7;
    // The steps add up, a later one overriding an earlier one. Take v = 0x00008000 from memory:
    // the low word first gives N = 1, Z = 0. With a (d16,An) destination the high word 0x0000 then
    // gives N = 0, Z = 1; with an (An) destination the first result stands.
    const bool highWord = dmode == 5 || dmode == 6 || (absolute && (dreg == 0 || !memorySource));
    if (highWord) {
        f_.n = (v >> 31) & 1;
        f_.z = (v >> 16) == 0;
    }
    if (absolute)
        f_.v = f_.c = 0;
}

void Cpu::execMoveq(uint16_t op) {
    if (op & 0x100) {
        illegal();
        return;
    }
    // The byte holds -128 to 127 and fills the whole register: 0x70FF puts 0xFFFFFFFF into D0 and
    // sets N.
    const uint32_t v = sext8(op & 0xFF);
    d_[(op >> 9) & 7] = ops::logic<4>(f_, v);
    cycles_ += 4;
}

// ---- 0100: miscellaneous ----

void Cpu::exec4(uint16_t op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    const int size = (op >> 6) & 3;
    // Bit 8 set separates LEA and CHK, which use bits 11 to 9 as a register number, from the rest
    // of the group, where bits 11 to 8 select the instruction.
    if (op & 0x100) {
        if (size == 3) { // LEA
            if (!allowed(mode, reg, kControl)) {
                illegal();
                return;
            }
            a_[(op >> 9) & 7] = eaAddress(mode, reg);
            cycles_ += kLea[controlIndex(mode, reg)];
        } else if (size == 2) {
            execChk(op);
        } else {
            illegal();
        }
        return;
    }
    switch ((op >> 8) & 0xF) {
    case 0x0: // NEGX, MOVE from SR
        if (size == 3) {
            if (!allowed(mode, reg, kDataAlterable)) {
                illegal();
                return;
            }
            // There is no privilege check here: on the 68000, MOVE from SR is allowed in user
            // mode.
            const Ea ea = decodeEa<2>(mode, reg);
            if (ea.kind == 2)
                readEa<2>(ea); // the processor reads the destination before writing it
            writeEa<2>(ea, sr());
            cycles_ += mode == 0 ? 6 : 8 + eaCycles(mode, reg, false);
            return;
        }
        if (!allowed(mode, reg, kDataAlterable)) {
            illegal();
            return;
        }
        BY_SIZE(size, opUnary, op, 0);
        return;
    case 0x2: // CLR
    case 0x4: // NEG, MOVE to CCR
    case 0x6: // NOT, MOVE to SR
    {
        // For these three groups the field gives 1, 2 and 3, which are the kinds opUnary expects
        // for CLR, NEG and NOT. With size 3 the same numbers mean an illegal form, MOVE to CCR and
        // MOVE to SR.
        const int kind = (op >> 9) & 3;
        if (size == 3) {
            if (kind == 1 || !allowed(mode, reg, kData)) {
                illegal();
                return;
            }
            // Checked before the operand is decoded, so a refused MOVE to SR steps no register and
            // reads no memory.
            if (kind == 3 && !supervisor()) {
                privilegeViolation();
                return;
            }
            // The operand is fetched completely before setSr runs. setSr may exchange the stack
            // pointers, and an operand such as (A7)+ must come from the supervisor stack.
            const Ea ea = decodeEa<2>(mode, reg);
            const uint32_t v = readEa<2>(ea);
            if (kind == 2)
                setCcr(static_cast<uint8_t>(v));
            else
                setSr(static_cast<uint16_t>(v));
            cycles_ += 12 + eaCycles(mode, reg, false);
            return;
        }
        if (!allowed(mode, reg, kDataAlterable)) {
            illegal();
            return;
        }
        BY_SIZE(size, opUnary, op, kind);
        return;
    }
    case 0x8:
        if (size == 0) { // NBCD
            if (!allowed(mode, reg, kDataAlterable)) {
                illegal();
                return;
            }
            execBcd(op, false);
            return;
        }
        if (size == 1) {
            if (mode == 0) { // SWAP
                // Exchanges the halves, 0x12345678 becoming 0x56781234, and sets the flags from
                // the whole new long.
                d_[reg] = ops::logic<4>(f_, (d_[reg] >> 16) | (d_[reg] << 16));
                cycles_ += 4;
                return;
            }
            if (!allowed(mode, reg, kControl)) {
                illegal();
                return;
            }
            // The address is computed before the push moves A7, so PEA (A7) pushes the value A7
            // had at the start.
            const uint32_t addr = eaAddress(mode, reg); // PEA
            push32(addr);
            cycles_ += kPea[controlIndex(mode, reg)];
            return;
        }
        // Size 2 extends the low byte to a word and keeps the upper half: 0x12340080 becomes
        // 0x1234FF80. Size 3 extends the low word to the full register. The OR in the word form
        // needs logic to return no more than 16 bits.
        if (mode == 0) { // EXT
            if (size == 2)
                d_[reg] = (d_[reg] & 0xFFFF0000u) | ops::logic<2>(f_, sext8(d_[reg]));
            else
                d_[reg] = ops::logic<4>(f_, sext16(d_[reg]));
            cycles_ += 4;
            return;
        }
        execMovem(op);
        return;
    case 0xA:
        if (size == 3) {
            // 0x4AFC is the instruction ILLEGAL. Its low bits read as an immediate operand, which
            // the mask would refuse as well.
            if (op == 0x4AFC || !allowed(mode, reg, kDataAlterable)) {
                illegal();
                return;
            }
            const Ea ea = decodeEa<1>(mode, reg); // TAS
            const uint32_t v = readEa<1>(ea);
            // The flags describe the byte as it was read; bit 7 is set afterwards. A zero byte
            // gives Z = 1 and is written back as 0x80.
            ops::logic<1>(f_, v);
            writeEa<1>(ea, v | 0x80);
            cycles_ += mode == 0 ? 4 : 10 + eaCycles(mode, reg, false);
            return;
        }
        if (!allowed(mode, reg, kDataAlterable)) {
            illegal();
            return;
        }
        BY_SIZE(size, opUnary, op, 4);
        return;
    case 0xC:
        if (size >= 2)
            execMovem(op);
        else
            illegal();
        return;
    case 0xE:
        if (size == 1) {
            execMisc4E(op);
            return;
        }
        if (size >= 2) { // JSR, JMP
            if (!allowed(mode, reg, kControl)) {
                illegal();
                return;
            }
            const uint32_t target = eaAddress(mode, reg);
            if (size == 2) {
                // The target is fetched before the return address is pushed.
                if (target & 1) {
                    // Nothing has been pushed, so the time is that of JMP, to which addressError
                    // adds 50: JSR (A0) to an odd address takes 8 + 50 = 58 cycles. jumpTo throws
                    // here, so the push below is not reached.
                    cycles_ += kJmp[controlIndex(mode, reg)];
                    jumpTo(target, pc_);
                }
                // eaAddress has consumed the extension words, so pc_ now points at the next
                // instruction, the return address.
                push32(pc_);
                cycles_ += kJsr[controlIndex(mode, reg)];
            } else {
                cycles_ += kJmp[controlIndex(mode, reg)];
            }
            jumpTo(target);
            return;
        }
        illegal();
        return;
    default:
        illegal();
        return;
    }
}

// kind: 0 NEGX, 1 CLR, 2 NEG, 3 NOT, 4 TST.
template <int S> void Cpu::opUnary(uint16_t op, int kind) {
    // The operand is decoded once and the same Ea serves the read and the write, so an (An)+ or
    // -(An) register steps a single time.
    const int mode = (op >> 3) & 7, reg = op & 7;
    const Ea ea = decodeEa<S>(mode, reg);
    const uint32_t v = readEa<S>(ea); // CLR reads its destination too, as the processor does
    uint32_t r = 0;
    switch (kind) {
    case 0:
        // NEGX computes 0 - v - X. The argument true marks the extended forms (NEGX, ADDX, SUBX),
        // where the 68000 clears Z for a nonzero result and otherwise leaves it, so that Z covers
        // a whole multi-word number.
        r = ops::sub<S>(f_, v, 0, f_.x, true);
        break;
    case 1:
        // r is still 0 and becomes the value written. X is left alone, as the 68000 does for CLR.
        f_.n = f_.v = f_.c = 0;
        f_.z = 1;
        break;
    case 2:
        r = ops::sub<S>(f_, v, 0);
        break;
    case 3:
        r = ops::logic<S>(f_, ~v);
        break;
    default:
        // TST returns before the common write at the end, leaving its operand unwritten.
        ops::logic<S>(f_, v);
        cycles_ += 4 + eaCycles(mode, reg, S == 4);
        return;
    }
    if (mode == 0)
        cycles_ += S == 4 ? 6 : 4;
    else
        cycles_ += (S == 4 ? 12 : 8) + eaCycles(mode, reg, S == 4);
    writeEa<S>(ea, r);
}

void Cpu::execChk(uint16_t op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    if (!allowed(mode, reg, kData)) {
        illegal();
        return;
    }
    const Ea ea = decodeEa<2>(mode, reg);
    // Both sides are signed words: the upper half of Dn plays no part, and the bound itself may be
    // negative.
    const auto bound = static_cast<int16_t>(readEa<2>(ea));
    const auto value = static_cast<int16_t>(d_[(op >> 9) & 7]);
    cycles_ += 10 + eaCycles(mode, reg, false);
    // The flags must be final before the exception, since the frame holds SR as it is at that
    // moment.
    f_.z = value == 0;
    f_.v = f_.c = 0;
    f_.n = value < 0;
    // Worked cases: value 5 with bound 3 adds 28. Value -1 with bound 10 has a difference of 11
    // and adds 30. Value -32768 with bound 1 has a difference of 32769, beyond 32767, and adds 28.
    // The stacked PC is that of the next instruction.
    if (value < 0 || value > bound) {
        // Above the bound: found by the first comparison. Below zero: two cycles later,
        // unless the difference to the bound overflowed 16 bits, which ends the check early.
        cycles_ += (value > bound || bound - value > 32767) ? 28 : 30;
        exception(kVecChk, pc_);
    }
}

void Cpu::execMovem(uint16_t op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    const bool isLong = (op & 0x40) != 0;
    const bool toRegisters = (op & 0x400) != 0;
    // Loads accept the control modes and (An)+. Stores accept the control modes that can be
    // written, without the PC-relative ones, and -(An).
    const unsigned modes = toRegisters ? (kControl | 0x008u) : (0x1E4u | 0x010u);
    if (!allowed(mode, reg, modes)) {
        illegal();
        return;
    }
    // The register list directly follows the opcode, so it has to be fetched before eaAddress
    // takes the extension words of the operand.
    const uint16_t list = fetch16();
    const int count = std::popcount(list);
    fault_.pcAhead = true;
    const int step = isLong ? 4 : 2;
    if (!toRegisters && mode == 4) {
        // Pre-decrement: the list runs from A7 down to D0 and the register holds the last
        // address written; a listed base register is stored with its value before the move.
        uint32_t addr = a_[reg];
        // Bit 0 stands for A7 and bit 15 for D0. With list 0x8001, A7 is stored first at the
        // higher address and D0 below it, so the block has the same ascending order that the other
        // modes use and (An)+ can load it back.
        for (int i = 0; i < 16; ++i) {
            if (!(list & (1u << i)))
                continue;
            const int r = 15 - i;
            // The base register changes after the loop. That gives a listed base its old value,
            // and a fault halfway through the list leaves the base as it was.
            const uint32_t v = r < 8 ? d_[r] : a_[r - 8];
            addr -= step;
            if (isLong && (addr & 1)) // the low word goes first
                addressError(addr + 2, true, false, false);
            if (isLong)
                writeMem<4>(addr, v);
            else
                writeMem<2>(addr, v);
        }
        a_[reg] = addr;
        cycles_ += 8 + count * (isLong ? 8 : 4);
        return;
    }
    // eaAddress covers the control modes, so (An)+ takes its start address from the register here
    // and is stepped at the end.
    uint32_t addr = mode == 3 ? a_[reg] : eaAddress(mode, reg);
    const bool program = mode == 7 && reg >= 2;
    for (int r = 0; r < 16; ++r) {
        if (!(list & (1u << r)))
            continue;
        if (toRegisters) {
            // A word load fills the whole register with its sign, data registers included: 0x8000
            // arrives as 0xFFFF8000. This differs from a word MOVE to Dn, which keeps the upper
            // half.
            const uint32_t v =
                isLong ? readMem<4>(addr, program) : sext16(readMem<2>(addr, program));
            if (r < 8)
                d_[r] = v;
            else
                a_[r - 8] = v;
        } else {
            const uint32_t v = r < 8 ? d_[r] : a_[r - 8];
            if (isLong)
                writeMem<4>(addr, v);
            else
                writeMem<2>(addr, v);
        }
        addr += step;
    }
    // Comes after the loop on purpose: if the base register is in the list, the value loaded into
    // it is replaced by the final address.
    if (mode == 3)
        a_[reg] = addr;
    // The 4 taken off is the operand read contained in eaCycles; the registers are counted one by
    // one instead. MOVEM.L (A0)+ with three registers takes 12 + 0 + 3 * 8 = 36 cycles.
    const int extra = (mode == 2 || mode == 3) ? 0 : eaCycles(mode, reg, false) - 4;
    cycles_ += (toRegisters ? 12 : 8) + extra + count * (isLong ? 8 : 4);
}

void Cpu::execMisc4E(uint16_t op) {
    const int reg = op & 7;
    switch ((op >> 3) & 7) {
    case 0:
    case 1: // TRAP #n
        // Modes 0 and 1 together supply the four bits of the trap number, so the vectors run from
        // 32 to 47. TRAP #15 continues at the address stored at 47 * 4 = 0xBC.
        cycles_ += 34;
        exception(kVecTrap0 + (op & 15), pc_);
        return;
    case 2: { // LINK
        // With A7 at 0x1000, LINK A5,#-8 stores the old A5 at 0x0FFC, sets A5 to 0x0FFC and leaves
        // A7 at 0x0FF4, with 8 bytes reserved below the saved register.
        const uint32_t disp = sext16(fetch16());
        const uint32_t old = a_[reg]; // LINK A7 stores A7 as it was before the push
        a_[7] -= 4;
        writeMem<4>(a_[7], old);
        a_[reg] = a_[7];
        a_[7] += disp;
        cycles_ += 16;
        return;
    }
    case 3: { // UNLK
        fault_.pcAhead = true;
        // Memory is read before either register changes, so an odd frame pointer faults with both
        // intact. The order of the two assignments matters for UNLK A7, where the loaded value
        // must win over the stepped one.
        const uint32_t v = readMem<4>(a_[reg]);
        a_[7] = a_[reg] + 4;
        a_[reg] = v;
        cycles_ += 12;
        return;
    }
    case 4: // MOVE An,USP
        if (!supervisor()) {
            privilegeViolation();
            return;
        }
        // Past the privilege check the processor is in supervisor mode, so otherSp_ is the user
        // stack pointer.
        otherSp_ = a_[reg];
        cycles_ += 4;
        return;
    case 5: // MOVE USP,An
        if (!supervisor()) {
            privilegeViolation();
            return;
        }
        a_[reg] = otherSp_;
        cycles_ += 4;
        return;
    default:
        break;
    }
    switch (op & 0xF) {
    case 0: // RESET
        if (!supervisor()) {
            privilegeViolation();
            return;
        }
        bus_.resetDevices();
        cycles_ += 132;
        return;
    case 1: // NOP
        cycles_ += 4;
        return;
    case 2: { // STOP
        if (!supervisor()) {
            privilegeViolation();
            return;
        }
        // STOP loads the whole SR and then sets the flag that makes step() do nothing and
        // executeRun() give up its remaining budget. pc_ already points past the immediate word.
        const uint16_t v = fetch16();
        setSr(v);
        stoppedByStop_ = true;
        cycles_ += 4;
        return;
    }
    case 3: { // RTE
        if (!supervisor()) {
            privilegeViolation();
            return;
        }
        // SR and PC must both be popped before setSr, which exchanges A7 when the saved SR belongs
        // to user mode. With the order reversed, the PC would be taken from the user stack.
        const uint16_t v = pop16();
        const uint32_t target = pop32();
        setSr(v);
        // Cycles are counted before jumpTo, because an odd target throws from there and
        // addressError adds its 50 to what is already in cycles_.
        cycles_ += 20;
        jumpTo(target);
        return;
    }
    case 5: // RTS
        cycles_ += 16;
        jumpTo(pop32());
        return;
    case 6: // TRAPV
        // 4 cycles when V is clear, 34 in all when the trap is taken.
        cycles_ += 4;
        if (f_.v) {
            cycles_ += 30;
            exception(kVecTrapv, pc_);
        }
        return;
    case 7: { // RTR
        // The frame looks like that of RTE, but just the condition codes are restored. The mode
        // cannot change, so no privilege check is needed.
        const uint16_t v = pop16();
        const uint32_t target = pop32();
        setCcr(static_cast<uint8_t>(v));
        cycles_ += 20;
        jumpTo(target);
        return;
    }
    default:
        illegal();
        return;
    }
}

// ---- 0101: ADDQ, SUBQ, Scc, DBcc ----

void Cpu::exec5(uint16_t op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    if (((op >> 6) & 3) == 3) {
        const int cc = (op >> 8) & 15;
        if (mode == 1) { // DBcc
            // Displacements count from the word after the opcode, not from the end of the
            // instruction. A DBcc at 0x1000 with displacement 0xFFFE goes to 0x1002 - 2, back to
            // itself.
            const uint32_t base = pc_;
            const uint32_t disp = sext16(fetch16());
            // A true condition ends the loop without touching the counter.
            if (condition(cc)) {
                cycles_ += 12;
                return;
            }
            // The counter is the low word, and the loop ends when it passes from 0 to 0xFFFF, so a
            // start value of 2 branches twice and falls through at the third DBcc. The upper half
            // of the register is preserved.
            const uint16_t count = static_cast<uint16_t>(d_[reg] - 1);
            if (count != 0xFFFF) {
                cycles_ += 10;
                jumpTo(base + disp, ipc_ + 4); // a faulting branch leaves the counter as it was
                d_[reg] = (d_[reg] & 0xFFFF0000u) | count;
            } else {
                d_[reg] = (d_[reg] & 0xFFFF0000u) | count;
                cycles_ += 14;
            }
            return;
        }
        if (!allowed(mode, reg, kDataAlterable)) {
            illegal();
            return;
        }
        const bool t = condition(cc);
        const Ea ea = decodeEa<1>(mode, reg);
        if (ea.kind == 2)
            readEa<1>(ea); // read before the write, as the processor does
        writeEa<1>(ea, t ? 0xFF : 0);
        cycles_ += mode == 0 ? (t ? 6 : 4) : 8 + eaCycles(mode, reg, false);
        return;
    }
    // Byte arithmetic on an address register does not exist, so size 0 refuses mode 1.
    if (!allowed(mode, reg, ((op >> 6) & 3) == 0 ? kDataAlterable : kAlterable)) {
        illegal();
        return;
    }
    BY_SIZE((op >> 6) & 3, opQuick, op);
}

template <int S> void Cpu::opQuick(uint16_t op) {
    quickImpl<S>(op, (op >> 3) & 7, op & 7);
}

template <int S> M68K_INLINE void Cpu::quickImpl(uint16_t op, int mode, int reg) {
    // The three-bit field holds 1 to 7, and 0 stands for 8.
    uint32_t q = (op >> 9) & 7;
    if (q == 0)
        q = 8;
    const bool subtract = (op & 0x100) != 0;
    // The size field is ignored for An: ADDQ.W changes all 32 bits. Returning here also keeps the
    // flags as they were.
    if (mode == 1) { // the whole address register, flags untouched
        a_[reg] = subtract ? a_[reg] - q : a_[reg] + q;
        cycles_ += 8;
        return;
    }
    const Ea ea = decodeEa<S>(mode, reg);
    const uint32_t v = readEa<S>(ea);
    const uint32_t r = subtract ? ops::sub<S>(f_, q, v) : ops::add<S>(f_, q, v);
    if (mode == 0)
        cycles_ += S == 4 ? 8 : 4;
    else
        cycles_ += (S == 4 ? 12 : 8) + eaCycles(mode, reg, S == 4);
    writeEa<S>(ea, r);
}

// ---- 0110: branches ----

void Cpu::exec6(uint16_t op) {
    const int cc = (op >> 8) & 15;
    // Taken before a possible extension word is fetched, because both displacement forms count
    // from the opcode address plus 2. A zero byte announces the word form; 0xFF is simply -1 on
    // the 68000, which leads to an odd target and an address error.
    const uint32_t base = pc_;
    uint32_t disp = sext8(op & 0xFF);
    const bool wide = (op & 0xFF) == 0;
    if (wide)
        disp = sext16(fetch16());
    if (cc == 1) { // BSR
        // The return address goes onto the stack before the target is checked, unlike JSR. A BSR
        // to an odd target therefore leaves it there, and the fault frame holds the target itself
        // as its PC.
        push32(pc_);
        cycles_ += 18;
        jumpTo(base + disp, base + disp);
        return;
    }
    if (condition(cc)) {
        cycles_ += 10;
        jumpTo(base + disp);
    } else {
        cycles_ += wide ? 12 : 8;
    }
}

// ---- 1000 and 1100: OR, AND, DIVU/DIVS, MULU/MULS, SBCD/ABCD, EXG ----

void Cpu::exec8(uint16_t op) {
    const int opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    if (opmode == 3 || opmode == 7) {
        execDivide(op, opmode == 7);
        return;
    }
    // OR has no form with a register as destination, so opmode 4 with mode 0 or 1 is used for
    // SBCD. For opmodes 5 and 6 these modes reach binaryToEa, whose mask refuses them.
    if (opmode == 4 && mode <= 1) {
        execBcd(op, false);
        return;
    }
    BY_SIZE(opmode & 3, opBinary, op, 0);
}

void Cpu::execC(uint16_t op) {
    const int opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    if (opmode == 3 || opmode == 7) {
        execMultiply(op, opmode == 7);
        return;
    }
    if (opmode == 4 && mode <= 1) {
        execBcd(op, true);
        return;
    }
    // EXG sits in the gaps of AND to memory in the same way: opmode 5 with modes 0 and 1, and
    // opmode 6 with mode 1. Opmode 6 with mode 0 is left to opBinary and ends as illegal.
    if ((opmode == 5 && mode <= 1) || (opmode == 6 && mode == 1)) {
        execExg(op);
        return;
    }
    BY_SIZE(opmode & 3, opBinary, op, 1);
}

void Cpu::execExg(uint16_t op) {
    const int rx = (op >> 9) & 7, ry = op & 7;
    uint32_t* x = nullptr;
    uint32_t* y = nullptr;
    // Bits 7 to 3 combine the low two opmode bits with the mode: 01 000 is Dx,Dy, 01 001 is Ax,Ay
    // and 10 001 is Dx,Ay.
    switch ((op >> 3) & 0x1F) {
    case 0x08:
        x = &d_[rx];
        y = &d_[ry];
        break;
    case 0x09:
        x = &a_[rx];
        y = &a_[ry];
        break;
    case 0x11:
        x = &d_[rx];
        y = &a_[ry];
        break;
    default:
        illegal();
        return;
    }
    const uint32_t t = *x;
    *x = *y;
    *y = t;
    cycles_ += 6;
}

void Cpu::execMultiply(uint16_t op, bool isSigned) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    if (!allowed(mode, reg, kData)) {
        illegal();
        return;
    }
    const Ea ea = decodeEa<2>(mode, reg);
    const uint32_t src = readEa<2>(ea);
    uint32_t& dn = d_[(op >> 9) & 7];
    uint32_t r;
    int bits;
    if (isSigned) {
        r = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(src)) *
                                  static_cast<int32_t>(static_cast<int16_t>(dn)));
        // The signed time depends on how often neighbouring bits differ, with a 0 appended below
        // bit 0. For 5 the string 1010 has 4 changes, giving 38 + 8 = 46 cycles; for 0xFFFF there
        // is one, giving 40. The unsigned form counts the one bits, so 0xFFFF takes 38 + 32 = 70.
        const uint32_t x = src << 1;
        bits = std::popcount((x ^ (x >> 1)) & 0xFFFFu);
    } else {
        r = (src & 0xFFFF) * (dn & 0xFFFF);
        bits = std::popcount(src & 0xFFFFu);
    }
    // Word times word gives a full 32-bit product, which replaces all of Dn and cannot overflow.
    dn = ops::logic<4>(f_, r);
    cycles_ += 38 + 2 * bits + eaCycles(mode, reg, false);
}

void Cpu::execDivide(uint16_t op, bool isSigned) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    if (!allowed(mode, reg, kData)) {
        illegal();
        return;
    }
    const Ea ea = decodeEa<2>(mode, reg);
    const uint32_t src = readEa<2>(ea);
    uint32_t& dn = d_[(op >> 9) & 7];
    cycles_ += eaCycles(mode, reg, false);
    // Division by zero leaves Dn unchanged. The flags are set first because the exception stacks
    // SR, and the PC stacked is that of the next instruction.
    if ((src & 0xFFFF) == 0) {
        f_.c = 0;
        f_.v = 0;
        f_.n = 0;
        f_.z = 1;
        cycles_ += 38;
        exception(kVecZeroDivide, pc_);
        return;
    }
    f_.c = 0;
    if (isSigned) {
        const int32_t dividend = static_cast<int32_t>(dn);
        const int32_t divisor = static_cast<int16_t>(src);
        // The one quotient that does not fit 32 bits overflows 16 bits as well.
        const bool huge = dividend == INT32_MIN && divisor == -1;
        const int32_t q = huge ? 0x10000 : dividend / divisor;
        const int32_t rem = huge ? 0 : dividend % divisor;
        cycles_ += ops::divsCycles(dividend, static_cast<int16_t>(divisor));
        // On overflow Dn keeps the dividend and V reports it. 70000 / 2 = 35000 overflows here,
        // while the unsigned form accepts quotients up to 65535.
        if (q > 32767 || q < -32768) {
            f_.v = 1;
            f_.n = 1;
            f_.z = 0;
            return;
        }
        // Remainder in the high word, quotient in the low word. C++ truncates toward zero, so the
        // remainder takes the sign of the dividend: -7 / 2 gives -3 and -1, stored as 0xFFFFFFFD.
        dn = (static_cast<uint32_t>(rem & 0xFFFF) << 16) | static_cast<uint32_t>(q & 0xFFFF);
        ops::setNZ<2>(f_, static_cast<uint32_t>(q));
        f_.v = 0;
    } else {
        const uint32_t q = dn / (src & 0xFFFF);
        const uint32_t rem = dn % (src & 0xFFFF);
        // Must run before dn is overwritten, since dn is a reference to the register and the time
        // depends on the dividend.
        cycles_ += ops::divuCycles(dn, static_cast<uint16_t>(src));
        if (q > 0xFFFF) {
            f_.v = 1;
            f_.n = 1;
            f_.z = 0;
            return;
        }
        // 100007 / 10 leaves quotient 10000 (0x2710) and remainder 7, stored as 0x00072710.
        dn = (rem << 16) | q;
        ops::setNZ<2>(f_, q);
        f_.v = 0;
    }
}

// ABCD, SBCD (register or pre-decrement pairs) and NBCD (one operand).
void Cpu::execBcd(uint16_t op, bool add) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    // NBCD arrives from exec4 with top digit 4. It runs through the subtraction below with 0 as
    // the destination operand, so it computes 0 - operand - X and writes back to that operand.
    const bool negate = (op >> 12) == 4;
    uint32_t src, dst;
    Ea dea{};
    if (negate) {
        dea = decodeEa<1>(mode, reg);
        src = readEa<1>(dea);
        dst = 0;
    } else if (mode == 0) {
        src = d_[reg] & 0xFF;
        dea.kind = 0;
        dea.reg = static_cast<uint8_t>((op >> 9) & 7);
        dst = d_[dea.reg] & 0xFF;
    } else {
        // The source is decremented and read before the destination. With the same register on
        // both sides the two operands are therefore successive bytes, the source being the higher
        // one.
        src = readEa<1>(decodeEa<1>(4, reg));
        dea = decodeEa<1>(4, (op >> 9) & 7);
        dst = readEa<1>(dea);
    }
    const uint32_t x = f_.x;
    uint32_t r;
    if (add) {
        // Binary addition first, then a correction per digit. 0x75 + 0x48 is 0xBD; the low digits
        // sum to 13, so 6 is added, giving 0xC3; that is above 0x9F, so 0x60 is added too, leaving
        // 0x23 with carry, for 123.
        const uint32_t bin = src + dst + x;
        uint32_t corr = 0;
        if (((src & 0xF) + (dst & 0xF) + x) > 9)
            corr = 6;
        uint32_t t = bin + corr;
        const bool carry = t > 0x9F;
        if (carry)
            t += 0x60;
        r = t & 0xFF;
        f_.c = f_.x = carry;
        f_.v = ((~bin & r) & 0x80) ? 1 : 0;
    } else {
        // The same in reverse: 0x42 - 0x17 is 0x2B, the low digit borrowed, so 6 is taken off and
        // 0x25 remains. 0x10 - 0x20 borrows from the byte, and taking off 0x60 leaves 0x90 with
        // borrow.
        const uint32_t bin = dst - src - x;
        uint32_t t = bin;
        if (((dst & 0xF) - (src & 0xF) - x) & 0x10)
            t -= 6;
        // The second test concerns operands with non-decimal digits. 0x10 - 0x0F is 1, and the low
        // correction takes it below zero: a borrow is reported, but 0x60 is not subtracted. With
        // decimal digits the low correction cannot cause a borrow.
        const bool borrow = (bin & 0x100) != 0 || ((t & 0x100) != 0);
        if (bin & 0x100)
            t -= 0x60;
        r = t & 0xFF;
        f_.c = f_.x = borrow;
        f_.v = ((bin & ~r) & 0x80) ? 1 : 0;
    }
    f_.n = (r & 0x80) ? 1 : 0;
    // Z is cleared but not set, so after a chain of BCD bytes it tells whether the whole number
    // was zero, provided the program set it beforehand.
    if (r)
        f_.z = 0;
    writeEa<1>(dea, r);
    if (negate)
        cycles_ += mode == 0 ? 6 : 8 + eaCycles(mode, reg, false);
    else
        cycles_ += mode == 0 ? 6 : 18;
}

// kind: 0 OR, 1 AND, 2 SUB, 3 ADD, 4 CMP, 5 EOR. Bit 8 of the opcode: Dn is the source
// and the effective address the destination.
template <int S> void Cpu::opBinary(uint16_t op, int kind) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    const bool toEa = (op & 0x100) != 0 && kind != 4;
    if (toEa) {
        binaryToEa<S>(op, kind, mode, reg);
        return;
    }
    binaryToRegister<S>(op, kind, mode, reg);
}

template <int S> M68K_INLINE void Cpu::binaryToEa(uint16_t op, int kind, int mode, int reg) {
    const int dn = (op >> 9) & 7;
    {
        // EOR to a data register is a real form. For the other kinds the register modes in this
        // position encode different instructions, such as ADDX or ABCD, so a memory operand is
        // required.
        const unsigned modes = kind == 5 ? kDataAlterable : kMemoryAlterable;
        if (!allowed(mode, reg, modes)) {
            illegal();
            return;
        }
        const Ea ea = decodeEa<S>(mode, reg);
        const uint32_t v = readEa<S>(ea);
        const uint32_t s = d_[dn];
        uint32_t r;
        switch (kind) {
        case 0:
            r = ops::logic<S>(f_, v | s);
            break;
        case 1:
            r = ops::logic<S>(f_, v & s);
            break;
        case 2:
            r = ops::sub<S>(f_, s, v);
            break;
        case 3:
            r = ops::add<S>(f_, s, v);
            break;
        default:
            r = ops::logic<S>(f_, v ^ s);
            break;
        }
        if (mode == 0)
            cycles_ += S == 4 ? 8 : 4;
        else
            cycles_ += (S == 4 ? 12 : 8) + eaCycles(mode, reg, S == 4);
        writeEa<S>(ea, r);
    }
}

template <int S> M68K_INLINE void Cpu::binaryToRegister(uint16_t op, int kind, int mode, int reg) {
    const int dn = (op >> 9) & 7;
    // Logic refuses An at every size, arithmetic and compare just for bytes.
    const unsigned modes = (kind <= 1) ? kData : (S == 1 ? kData : kAll);
    if (!allowed(mode, reg, modes)) {
        illegal();
        return;
    }
    const Ea ea = decodeEa<S>(mode, reg);
    const uint32_t s = readEa<S>(ea);
    const uint32_t v = d_[dn];
    uint32_t r;
    switch (kind) {
    case 0:
        r = ops::logic<S>(f_, v | s);
        break;
    case 1:
        r = ops::logic<S>(f_, v & s);
        break;
    case 2:
        r = ops::sub<S>(f_, s, v);
        break;
    case 3:
        r = ops::add<S>(f_, s, v);
        break;
    default:
        // A compare sets the flags and returns before the register is written.
        ops::sub<S>(f_, s, v, 0, false, true);
        cycles_ += (S == 4 ? 6 : 4) + eaCycles(mode, reg, S == 4);
        return;
    }
    if (S == 4)
        cycles_ += ((mode <= 1 || (mode == 7 && reg == 4)) ? 8 : 6) + eaCycles(mode, reg, true);
    else
        cycles_ += 4 + eaCycles(mode, reg, false);
    // Replaces the low S bytes and keeps the rest: adding 1 as a byte to 0x123456FF gives
    // 0x12345600. This needs r to carry nothing above the operand size.
    d_[dn] = (d_[dn] & ~ops::mask<S>()) | r;
}

// ---- 1001 and 1101: SUB/ADD, SUBA/ADDA, SUBX/ADDX ----

void Cpu::exec9D(uint16_t op, bool add) {
    const int opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    // Opmodes 3 and 7 are the word and long forms with an address register as destination.
    if (opmode == 3 || opmode == 7) {
        if (opmode == 3)
            opAddress<2>(op, add ? 0 : 1);
        else
            opAddress<4>(op, add ? 0 : 1);
        return;
    }
    // With a register mode in the memory-destination forms the opcode means ADDX or SUBX; mode 0
    // works on data registers and mode 1 on -(Ay),-(Ax).
    if (opmode >= 4 && mode <= 1) {
        BY_SIZE(opmode & 3, opExtended, op, add);
        return;
    }
    BY_SIZE(opmode & 3, opBinary, op, add ? 3 : 2);
}

// kind: 0 ADDA, 1 SUBA, 2 CMPA. The source is sign-extended and the whole register used.
template <int S> void Cpu::opAddress(uint16_t op, int kind) {
    addressImpl<S>(op, kind, (op >> 3) & 7, op & 7);
}

// The source is read before the destination register takes part, so a step of the same register by
// (An)+ or -(An) is included in the sum. ADDA and SUBA leave the flags alone; CMPA compares all 32
// bits, even with a word source.
template <int S> M68K_INLINE void Cpu::addressImpl(uint16_t op, int kind, int mode, int reg) {
    const Ea ea = decodeEa<S>(mode, reg);
    const uint32_t s = ops::signExtend<S>(readEa<S>(ea));
    uint32_t& an = a_[(op >> 9) & 7];
    if (kind == 2) {
        ops::sub<4>(f_, s, an, 0, false, true);
        cycles_ += 6 + eaCycles(mode, reg, S == 4);
        return;
    }
    an = kind == 0 ? an + s : an - s;
    if (S == 4 && (mode <= 1 || (mode == 7 && reg == 4)))
        cycles_ += 8 + eaCycles(mode, reg, true);
    else
        cycles_ += (S == 4 ? 6 : 8) + eaCycles(mode, reg, S == 4);
}

// Bit 3 chooses between register pairs and -(Ay),-(Ax). The memory form checks long operands by
// hand before decodeEa, so that a faulting register keeps its value.
template <int S> void Cpu::opExtended(uint16_t op, bool add) {
    const int ry = op & 7, rx = (op >> 9) & 7;
    uint32_t r;
    if (op & 8) {
        if constexpr (S == 4) {
            // The long operands are read low word first: an odd register faults at An - 2
            // before it is decremented.
            fault_.pcAhead = true;
            // addressError counts 58 cycles plus fault_.internal when there are no extension
            // words, so these 2 make an odd long source take 60.
            fault_.internal += 2;
            if (a_[ry] & 1)
                addressError(a_[ry] - 2, false, false, false);
            fault_.internal -= 2; // counted again by the operand below
        }
        const Ea sea = decodeEa<S>(4, ry);
        const uint32_t s = readMem<S>(sea.addr);
        // The source read comes before a faulting destination; the destination's own
        // decrement overlaps it.
        fault_.internal += S == 4 ? 8 : 2;
        // By now the source register has been stepped and its operand read; the destination
        // register has not changed. The reported address is again that of the low word, An - 2.
        if (S == 4 && (a_[rx] & 1))
            addressError(a_[rx] - 2, false, false, false);
        const Ea dea = decodeEa<S>(4, rx);
        const uint32_t dv = readMem<S>(dea.addr);
        // X enters as carry or borrow, and the final argument keeps Z sticky, as in NEGX, so that
        // a chain of these instructions works as one wide addition or subtraction.
        r = add ? ops::add<S>(f_, s, dv, f_.x, true) : ops::sub<S>(f_, s, dv, f_.x, true);
        writeMem<S>(dea.addr, r);
        cycles_ += S == 4 ? 30 : 18;
        return;
    }
    r = add ? ops::add<S>(f_, d_[ry], d_[rx], f_.x, true)
            : ops::sub<S>(f_, d_[ry], d_[rx], f_.x, true);
    d_[rx] = (d_[rx] & ~ops::mask<S>()) | r;
    cycles_ += S == 4 ? 8 : 4;
}

// ---- 1011: CMP, CMPA, CMPM, EOR ----

void Cpu::execB(uint16_t op) {
    const int opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    if (opmode == 3 || opmode == 7) {
        if (opmode == 3)
            opAddress<2>(op, 2);
        else
            opAddress<4>(op, 2);
        return;
    }
    if (opmode >= 4) {
        // EOR has no address register operand, so mode 1 in its encoding space is CMPM.
        if (mode == 1) {
            BY_SIZE(opmode & 3, opCmpm, op);
        } else {
            BY_SIZE(opmode & 3, opBinary, op, 5);
        }
        return;
    }
    BY_SIZE(opmode & 3, opBinary, op, 4);
}

template <int S> void Cpu::opCmpm(uint16_t op) {
    // A fault stacks the PC one word on. A faulting long source has been stepped by one word,
    // a faulting destination not at all.
    fault_.pcAhead = true;
    const int ry = op & 7, rx = (op >> 9) & 7;
    if (S != 1 && (a_[ry] & 1)) {
        // The step is 2 for words and longs alike, and the address reported is the one before it:
        // with Ay at 0x1001 the frame shows 0x1001 and Ay ends at 0x1003.
        a_[ry] += S == 4 ? 2 : S;
        addressError(a_[ry] - (S == 4 ? 2 : S), false, false, false);
    }
    const Ea sea = decodeEa<S>(3, ry);
    const uint32_t s = readMem<S>(sea.addr);
    fault_.internal += S == 4 ? 8 : 4;
    // Tested before decodeEa, which keeps Ax unstepped on a fault. The source register has taken
    // its full step by this time.
    if (S != 1 && (a_[rx] & 1))
        addressError(a_[rx], false, false, false);
    const Ea dea = decodeEa<S>(3, rx);
    const uint32_t dv = readMem<S>(dea.addr);
    ops::sub<S>(f_, s, dv, 0, false, true);
    cycles_ += S == 4 ? 20 : 12;
}

// ---- 1110: shifts and rotates ----

namespace {

// kind: 0 arithmetic, 1 logical, 2 rotate with extend, 3 rotate. Returns the result and
// sets the flags; count is 0..63.
template <int S> uint32_t shift(ops::Flags& f, int kind, bool left, uint32_t v, unsigned count) {
    constexpr uint32_t m = ops::mask<S>(), top = ops::msb<S>();
    v &= m;
    uint8_t c = 0, ov = 0;
    // One bit per pass, so that carry, X and overflow come out as they do in the processor even
    // when the count exceeds the operand size. A count of 0 skips the loop.
    for (unsigned i = 0; i < count; ++i) {
        if (left) {
            c = (v & top) ? 1 : 0;
            uint32_t in = 0;
            if (kind == 2)
                in = f.x;
            else if (kind == 3)
                in = c;
            v = ((v << 1) | in) & m;
            // ASL sets V when the sign changed in any pass, not just between start and end. A byte
            // 0x60 shifted by one gives 0xC0 with carry 0, so V becomes 1.
            if (kind == 0 && (((v & top) ? 1 : 0) != c))
                ov = 1;
        } else {
            c = v & 1;
            uint32_t in = 0;
            if (kind == 0)
                in = v & top;
            else if (kind == 2)
                in = f.x ? top : 0;
            else if (kind == 3)
                in = c ? top : 0;
            v = (v >> 1) | in;
        }
        // X follows the bit shifted out, except for plain rotates. Updating it in each pass is
        // what makes rotate with extend work: the bit leaving now enters again in the next pass,
        // as in a register one bit wider.
        if (kind != 3)
            f.x = c;
    }
    // With no shift X keeps its value and C is cleared, but rotate with extend copies X into C.
    if (count == 0)
        f.c = kind == 2 ? f.x : 0;
    else
        f.c = c;
    f.v = ov;
    ops::setNZ<S>(f, v);
    return v;
}

} // namespace

void Cpu::execE(uint16_t op) {
    const int size = (op >> 6) & 3;
    if (size == 3) {
        execShiftMemory(op);
        return;
    }
    switch (size) {
    case 0:
        execShiftRegister<1>(op);
        break;
    case 1:
        execShiftRegister<2>(op);
        break;
    default:
        execShiftRegister<4>(op);
        break;
    }
}

template <int S> void Cpu::execShiftRegister(uint16_t op) {
    shiftImpl<S>(op, (op >> 3) & 3, (op & 0x100) != 0);
}

template <int S> M68K_INLINE void Cpu::shiftImpl(uint16_t op, int kind, bool left) {
    const int reg = op & 7;
    const int field = (op >> 9) & 7;
    // Bit 5 set takes the count from a data register, modulo 64; otherwise the field itself is the
    // count and 0 means 8. The count is read before the result is stored, so a register may shift
    // itself.
    unsigned count = (op & 0x20) ? (d_[field] & 63) : (field ? field : 8);
    const uint32_t r = shift<S>(f_, kind, left, d_[reg], count);
    d_[reg] = (d_[reg] & ~ops::mask<S>()) | r;
    cycles_ += (S == 4 ? 8 : 6) + 2 * static_cast<int>(count);
}

void Cpu::execShiftMemory(uint16_t op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    // Memory shifts are word sized and move by one bit. The operand mode occupies the low bits, so
    // the kind sits in bits 10 and 9, and bit 11 has to be 0.
    if ((op & 0x800) || !allowed(mode, reg, kMemoryAlterable)) {
        illegal();
        return;
    }
    const Ea ea = decodeEa<2>(mode, reg);
    const uint32_t v = readEa<2>(ea);
    const uint32_t r = shift<2>(f_, (op >> 9) & 3, (op & 0x100) != 0, v, 1);
    writeEa<2>(ea, r);
    cycles_ += 8 + eaCycles(mode, reg, false);
}

} // namespace m68k

// ---- dispatch table ----
//
// One handler per opcode word. The frequent instruction forms get a copy specialised for their
// size and addressing modes; everything else goes through execute(). Built once, then only read.

namespace m68k {

namespace {
// With fixedReg below, the inverse of modeIndex: index 9 splits into mode 7, register 2, which is
// d16(PC). fixedReg is meaningful from index 7 up; below that the register comes from the opcode.
constexpr int modeOf(int index) {
    return index < 7 ? index : 7;
}
constexpr int fixedReg(int index) {
    return index - 7;
}
} // namespace

// Builds and holds the handler table. The small handlers fix size, mode or condition as template
// arguments and call the same bodies that execute() reaches; choose() picks one for each opcode
// word and uses generic for the rest. A specialised handler must act exactly as execute() would
// for that word. Cpu names this struct a friend because the handlers work on its private state.
struct Dispatch {
    using Handler = Cpu::Handler;

    static void generic(Cpu& c, uint16_t op) { c.execute(op); }

    // SI: source mode index (0..11); DM: destination mode 0..5.
    template <int S, int SI, int DM> static void move(Cpu& c, uint16_t op) {
        // Below index 7 the register number varies within the opcode; from 7 on it is part of the
        // mode and hence a constant.
        c.moveImpl<S>(op, modeOf(SI), SI < 7 ? (op & 7) : fixedReg(SI), DM, (op >> 9) & 7);
    }
    template <int S, int KIND, int SI> static void binary(Cpu& c, uint16_t op) {
        c.binaryToRegister<S>(op, KIND, modeOf(SI), SI < 7 ? (op & 7) : fixedReg(SI));
    }
    template <int S, int KIND> static void toDataRegister(Cpu& c, uint16_t op) {
        c.binaryToEa<S>(op, KIND, 0, op & 7);
    }
    template <int CC> static void dbcc(Cpu& c, uint16_t op) {
        // The same steps as the DBcc part of exec5, with the condition fixed at compile time. A
        // change to one has to be made in the other.
        const int reg = op & 7;
        const uint32_t base = c.pc_;
        const uint32_t disp = sext16(c.fetch16());
        if (c.condition(CC)) {
            c.cycles_ += 12;
            return;
        }
        const uint16_t count = static_cast<uint16_t>(c.d_[reg] - 1);
        if (count != 0xFFFF) {
            c.cycles_ += 10;
            c.jumpTo(base + disp, c.ipc_ + 4);
            c.d_[reg] = (c.d_[reg] & 0xFFFF0000u) | count;
        } else {
            c.d_[reg] = (c.d_[reg] & 0xFFFF0000u) | count;
            c.cycles_ += 14;
        }
    }
    template <int S, int KIND, int SI> static void address(Cpu& c, uint16_t op) {
        c.addressImpl<S>(op, KIND, modeOf(SI), SI < 7 ? (op & 7) : fixedReg(SI));
    }
    template <int S, int M> static void quick(Cpu& c, uint16_t op) {
        c.quickImpl<S>(op, M, op & 7);
    }
    template <int CC> static void branch(Cpu& c, uint16_t op) {
        // Mirrors exec6 for every condition but 1, which is BSR and has a handler of its own.
        const uint32_t base = c.pc_;
        uint32_t disp = sext8(op & 0xFF);
        const bool wide = (op & 0xFF) == 0;
        if (wide)
            disp = sext16(c.fetch16());
        if (c.condition(CC)) {
            c.cycles_ += 10;
            c.jumpTo(base + disp);
        } else {
            c.cycles_ += wide ? 12 : 8;
        }
    }
    template <int S, int KIND, bool LEFT> static void shiftRegister(Cpu& c, uint16_t op) {
        c.shiftImpl<S>(op, KIND, LEFT);
    }
    template <int S, int KIND> static void immediateToRegister(Cpu& c, uint16_t op) {
        c.immediateImpl<S>(KIND, 0, op & 7);
    }
    template <int SI> static void lea(Cpu& c, uint16_t op) {
        const int reg = SI < 7 ? (op & 7) : fixedReg(SI);
        // No mode check here: choose() hands out this handler after testing kControl, and both
        // eaAddress and the cycle table depend on that.
        c.a_[(op >> 9) & 7] = c.eaAddress(modeOf(SI), reg);
        c.cycles_ += kLea[controlIndex(modeOf(SI), reg)];
    }
    static void bsr(Cpu& c, uint16_t op) {
        const uint32_t base = c.pc_;
        uint32_t disp = sext8(op & 0xFF);
        if ((op & 0xFF) == 0)
            disp = sext16(c.fetch16());
        // As in exec6, the push comes before the jump, so an odd target faults with the return
        // address already on the stack.
        c.push32(c.pc_);
        c.cycles_ += 18;
        c.jumpTo(base + disp, base + disp);
    }
    static void moveq(Cpu& c, uint16_t op) {
        // Bit 8 is not examined; choose() sends words with that bit set to the generic path.
        c.d_[(op >> 9) & 7] = ops::logic<4>(c.f_, sext8(op & 0xFF));
        c.cycles_ += 4;
    }
    static void rts(Cpu& c, uint16_t) {
        c.cycles_ += 16;
        c.jumpTo(c.pop32());
    }

    template <int S, int SI> static Handler moveFor(int dm) {
        switch (dm) {
        case 0:
            return &move<S, SI, 0>;
        case 1:
            return &move<S, SI, 1>;
        case 2:
            return &move<S, SI, 2>;
        case 3:
            return &move<S, SI, 3>;
        case 4:
            return &move<S, SI, 4>;
        default:
            return &move<S, SI, 5>;
        }
    }

// Turns the run-time value si into the last template argument, so a template used with it must
// take its mode index last, and the calling function must have a parameter named si. Everything
// from 11 up maps to 11, so callers must have excluded index 12.
#define M68K_BY_INDEX(fn, ...)                                                                     \
    switch (si) {                                                                                  \
    case 0:                                                                                        \
        return fn<__VA_ARGS__, 0>;                                                                 \
    case 1:                                                                                        \
        return fn<__VA_ARGS__, 1>;                                                                 \
    case 2:                                                                                        \
        return fn<__VA_ARGS__, 2>;                                                                 \
    case 3:                                                                                        \
        return fn<__VA_ARGS__, 3>;                                                                 \
    case 4:                                                                                        \
        return fn<__VA_ARGS__, 4>;                                                                 \
    case 5:                                                                                        \
        return fn<__VA_ARGS__, 5>;                                                                 \
    case 6:                                                                                        \
        return fn<__VA_ARGS__, 6>;                                                                 \
    case 7:                                                                                        \
        return fn<__VA_ARGS__, 7>;                                                                 \
    case 8:                                                                                        \
        return fn<__VA_ARGS__, 8>;                                                                 \
    case 9:                                                                                        \
        return fn<__VA_ARGS__, 9>;                                                                 \
    case 10:                                                                                       \
        return fn<__VA_ARGS__, 10>;                                                                \
    default:                                                                                       \
        return fn<__VA_ARGS__, 11>;                                                                \
    }

    // Two steps of selection, source index here and destination mode in the overload above. That
    // is how 12 sources and 6 destinations for each size become separate functions.
    template <int S> static Handler moveFor(int si, int dm) {
        switch (si) {
        case 0:
            return moveFor<S, 0>(dm);
        case 1:
            return moveFor<S, 1>(dm);
        case 2:
            return moveFor<S, 2>(dm);
        case 3:
            return moveFor<S, 3>(dm);
        case 4:
            return moveFor<S, 4>(dm);
        case 5:
            return moveFor<S, 5>(dm);
        case 6:
            return moveFor<S, 6>(dm);
        case 7:
            return moveFor<S, 7>(dm);
        case 8:
            return moveFor<S, 8>(dm);
        case 9:
            return moveFor<S, 9>(dm);
        case 10:
            return moveFor<S, 10>(dm);
        default:
            return moveFor<S, 11>(dm);
        }
    }
    template <int S, int KIND> static Handler binaryFor(int si) {
        M68K_BY_INDEX(&binary, S, KIND)
    }
    template <int S, int KIND> static Handler addressFor(int si) {
        M68K_BY_INDEX(&address, S, KIND)
    }
    template <int S> static Handler binaryFor(int kind, int si) {
        switch (kind) {
        case 0:
            return binaryFor<S, 0>(si);
        case 1:
            return binaryFor<S, 1>(si);
        case 2:
            return binaryFor<S, 2>(si);
        case 3:
            return binaryFor<S, 3>(si);
        default:
            return binaryFor<S, 4>(si);
        }
    }
    template <int S> static Handler quickFor(int m) {
        switch (m) {
        case 0:
            return &quick<S, 0>;
        case 1:
            return &quick<S, 1>;
        case 2:
            return &quick<S, 2>;
        case 3:
            return &quick<S, 3>;
        case 4:
            return &quick<S, 4>;
        default:
            return &quick<S, 5>;
        }
    }
    template <int CC = 0> static Handler branchFor(int cc) {
        // Walks through the conditions by recursion at compile time, comparing cc with each. The
        // branch for 16 ends the recursion; a four-bit cc has matched before that.
        if constexpr (CC < 16) {
            if (cc == CC)
                return &branch<CC>;
            return branchFor<CC + 1>(cc);
        } else {
            return &generic;
        }
    }
    template <int CC = 0> static Handler dbccFor(int cc) {
        if constexpr (CC < 16) {
            if (cc == CC)
                return &dbcc<CC>;
            return dbccFor<CC + 1>(cc);
        } else {
            return &generic;
        }
    }
    template <int S> static Handler toDataRegisterFor(int kind) {
        switch (kind) {
        case 0:
            return &toDataRegister<S, 0>;
        case 1:
            return &toDataRegister<S, 1>;
        case 2:
            return &toDataRegister<S, 2>;
        case 3:
            return &toDataRegister<S, 3>;
        default:
            return &toDataRegister<S, 5>;
        }
    }
    static Handler leaFor(int si) {
        // Just the seven control modes have a handler; the default stands for index 10, so the
        // caller must have checked the mode.
        switch (si) {
        case 2:
            return &lea<2>;
        case 5:
            return &lea<5>;
        case 6:
            return &lea<6>;
        case 7:
            return &lea<7>;
        case 8:
            return &lea<8>;
        case 9:
            return &lea<9>;
        default:
            return &lea<10>;
        }
    }
    template <int S> static Handler shiftFor(int kind, bool left) {
        // left adds 1, so each kind owns two neighbouring numbers: kind 1 to the left is 3, the
        // logical left shift.
        switch (kind * 2 + left) {
        case 0:
            return &shiftRegister<S, 0, false>;
        case 1:
            return &shiftRegister<S, 0, true>;
        case 2:
            return &shiftRegister<S, 1, false>;
        case 3:
            return &shiftRegister<S, 1, true>;
        case 4:
            return &shiftRegister<S, 2, false>;
        case 5:
            return &shiftRegister<S, 2, true>;
        case 6:
            return &shiftRegister<S, 3, false>;
        default:
            return &shiftRegister<S, 3, true>;
        }
    }
    template <int S> static Handler immediateFor(int kind) {
        switch (kind) {
        case 0:
            return &immediateToRegister<S, 0>;
        case 1:
            return &immediateToRegister<S, 1>;
        case 2:
            return &immediateToRegister<S, 2>;
        case 3:
            return &immediateToRegister<S, 3>;
        case 5:
            return &immediateToRegister<S, 5>;
        default:
            return &immediateToRegister<S, 6>;
        }
    }
#undef M68K_BY_INDEX

    // Converts a byte count into a type that carries it. The generic lambda passed in can then
    // read the size as decltype(s)::value and use it as a template argument, which a plain int
    // would not allow.
    template <typename F> static Handler bySize(int size, F&& f) {
        switch (size) {
        case 1:
            return f(std::integral_constant<int, 1>{});
        case 2:
            return f(std::integral_constant<int, 2>{});
        default:
            return f(std::integral_constant<int, 4>{});
        }
    }

    // Runs once per opcode word while the table is built, so its speed does not affect execution.
    // Any word it cannot place must get generic, which then decodes it fully or raises the
    // exception.
    static Handler choose(uint16_t op) {
        const int mode = (op >> 3) & 7, reg = op & 7;
        const int si = modeIndex(mode, reg);
        switch (op >> 12) {
        case 1:
        case 2:
        case 3: { // MOVE, MOVEA
            const int size = (op >> 12) == 1 ? 1 : (op >> 12) == 3 ? 2 : 4;
            const int dm = (op >> 6) & 7;
            // Indexed and absolute destinations stay generic. So do invalid source modes and byte
            // moves with an address register, which moveImpl then reports as illegal.
            if (si > 11 || dm > 5 || (size == 1 && (si == 1 || dm == 1)))
                return &generic;
            return bySize(size, [&](auto s) { return moveFor<decltype(s)::value>(si, dm); });
        }
        case 5: {
            const int size = (op >> 6) & 3;
            if (size == 3)
                return mode == 1 ? dbccFor((op >> 8) & 15) : &generic; // DBcc, Scc
            // Modes above 5 stay generic, and so does the illegal byte form on An.
            if (mode > 5 || (size == 0 && mode == 1))
                return &generic;
            // The size field 0, 1, 2 becomes the byte count 1, 2, 4.
            return bySize(1 << size, [&](auto s) { return quickFor<decltype(s)::value>(mode); });
        }
        case 6:
            // Condition 1 would mean never, and the processor uses that code for BSR.
            if (((op >> 8) & 15) == 1)
                return &bsr;
            return branchFor((op >> 8) & 15);
        case 0xE: {
            const int size = (op >> 6) & 3;
            if (size == 3)
                return &generic; // memory shifts
            const int kind = (op >> 3) & 3;
            const bool left = (op & 0x100) != 0;
            return bySize(1 << size,
                          [&](auto s) { return shiftFor<decltype(s)::value>(kind, left); });
        }
        case 0: {
            const int kind = (op >> 9) & 7;
            const int size = (op >> 6) & 3;
            // What remains is a plain immediate operation on a data register. Excluded are bit
            // operations and MOVEP (bit 8 or kind 4), memory operands, size 3 and the unassigned
            // kind 7.
            if ((op & 0x100) || mode != 0 || size == 3 || kind == 4 || kind == 7)
                return &generic;
            return bySize(1 << size,
                          [&](auto s) { return immediateFor<decltype(s)::value>(kind); });
        }
        case 7:
            return (op & 0x100) ? &generic : &moveq;
        case 8:
        case 9:
        case 0xB:
        case 0xC:
        case 0xD: {
            const int opmode = (op >> 6) & 7;
            if (si > 11)
                return &generic;
            const int top = op >> 12;
            if (opmode == 3 || opmode == 7) { // ADDA, SUBA, CMPA
                // In groups 8 and C these opmodes are divide and multiply, which are left to the
                // generic path.
                if (top != 9 && top != 0xB && top != 0xD)
                    return &generic;
                const int kind = top == 0xD ? 0 : top == 9 ? 1 : 2;
                const bool isLong = opmode == 7;
                switch (kind) {
                case 0:
                    return isLong ? addressFor<4, 0>(si) : addressFor<2, 0>(si);
                case 1:
                    return isLong ? addressFor<4, 1>(si) : addressFor<2, 1>(si);
                default:
                    return isLong ? addressFor<4, 2>(si) : addressFor<2, 2>(si);
                }
            }
            // Opmodes 3 and 7 have returned above, so this means 4 to 6, the forms with Dn as the
            // source.
            if (opmode > 2) {
                // Dn,Dn forms of EOR and the Dn-to-<ea> ALU forms with a register destination
                // are handled by the generic path except EOR, the only one valid with mode 0.
                if (top == 0xB && mode == 0 && opmode >= 4)
                    return bySize(1 << (opmode & 3),
                                  [&](auto s) { return toDataRegisterFor<decltype(s)::value>(5); });
                return &generic;
            }
            const int kind = top == 8 ? 0 : top == 0xC ? 1 : top == 9 ? 2 : top == 0xD ? 3 : 4;
            // The same rule as in binaryToRegister. Words that fail it go to the generic path and
            // end there as illegal.
            const unsigned modes = (kind <= 1 || opmode == 0) ? kData : kAll;
            if (!allowed(mode, reg, modes))
                return &generic;
            return bySize(1 << opmode,
                          [&](auto s) { return binaryFor<decltype(s)::value>(kind, si); });
        }
        case 4:
            if (op == 0x4E75)
                return &rts;
            // Bits 8 to 6 all set is LEA. The mode test is required, since leaFor and lea rely on
            // it.
            if ((op & 0x1C0) == 0x1C0 && allowed(mode, reg, kControl))
                return leaFor(si);
            return &generic;
        default:
            return &generic;
        }
    }

    static const Handler* table() {
        // A function-local static is initialised once, even when several threads arrive together.
        // The vector is const and is not resized afterwards, so the pointer returned stays valid
        // for as long as the vector lives.
        static const std::vector<Handler> handlers = [] {
            std::vector<Handler> t(65536);
            // The counter is wider than an opcode word because a uint16_t would wrap from 65535 to
            // 0 and the loop would not end.
            for (uint32_t op = 0; op < 65536; ++op)
                t[op] = choose(static_cast<uint16_t>(op));
            return t;
        }();
        return handlers.data();
    }
};

const Cpu::Handler* Cpu::dispatchTable() {
    // Each Cpu takes this pointer in its constructor and indexes it with the full opcode word. All
    // instances share the one table, which is possible because handlers receive the Cpu as an
    // argument and the table holds no processor state.
    return Dispatch::table();
}

namespace {
// The table is built when the program or module loads: the first processor made, perhaps on an
// audio thread, finds it ready, and building it takes a lock and half a megabyte of heap.
[[maybe_unused]] const auto* const kTableBuiltAtLoad = Dispatch::table();
} // namespace

} // namespace m68k
