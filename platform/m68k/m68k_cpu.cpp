// Processor state, memory access, effective addresses, exception entry and the run loop.
#include "platform/m68k/m68k_cpu.h"

namespace m68k {

void Cpu::reset() {
    halted_ = false;
    stoppedByStop_ = false;
    tracePending_ = false;
    inException_ = false;
    srHigh_ = 0x27;
    f_ = ops::Flags{};
    a_[7] = bus_.read32(0);
    pc_ = bus_.read32(4);
    cycles_ = 0;
}

uint16_t Cpu::sr() const {
    return static_cast<uint16_t>((srHigh_ << 8) | (f_.x << 4) | (f_.n << 3) | (f_.z << 2) |
                                 (f_.v << 1) | f_.c);
}

void Cpu::setCcr(uint8_t v) {
    f_.x = (v >> 4) & 1;
    f_.n = (v >> 3) & 1;
    f_.z = (v >> 2) & 1;
    f_.v = (v >> 1) & 1;
    f_.c = v & 1;
}

void Cpu::setSr(uint16_t v) {
    const bool wasSuper = supervisor();
    srHigh_ = static_cast<uint8_t>((v >> 8) & 0xA7);
    setCcr(static_cast<uint8_t>(v));
    if (wasSuper != supervisor()) {
        const uint32_t t = a_[7];
        a_[7] = otherSp_;
        otherSp_ = t;
    }
}

void Cpu::setUsp(uint32_t v) {
    if (supervisor())
        otherSp_ = v;
    else
        a_[7] = v;
}

void Cpu::setSsp(uint32_t v) {
    if (supervisor())
        a_[7] = v;
    else
        otherSp_ = v;
}

uint32_t Cpu::stateInt(int index) const {
    switch (index) {
    case kGenericPc:
    case kGenericPcBase:
    case kPc:
        return pc_;
    case kGenericSp:
    case kSp:
        return a_[7];
    case kIsp:
        return ssp();
    case kUsp:
        return usp();
    case kSr:
        return sr();
    default:
        if (index >= kD0 && index < kD0 + 8)
            return d_[index - kD0];
        if (index >= kA0 && index < kA0 + 8)
            return a_[index - kA0];
        return 0;
    }
}

void Cpu::setStateInt(int index, uint32_t value) {
    switch (index) {
    case kGenericPc:
    case kGenericPcBase:
    case kPc:
        setPc(value);
        return;
    case kGenericSp:
    case kSp:
        a_[7] = value;
        return;
    case kIsp:
        setSsp(value);
        return;
    case kUsp:
        setUsp(value);
        return;
    case kSr:
        setSr(static_cast<uint16_t>(value));
        return;
    default:
        if (index >= kD0 && index < kD0 + 8)
            d_[index - kD0] = value;
        else if (index >= kA0 && index < kA0 + 8)
            a_[index - kA0] = value;
    }
}

// ---- memory ----

uint16_t Cpu::fetch16() {
    if (pc_ & 1)
        addressError(pc_, false, true, true);
    const uint16_t w = bus_.read16(pc_ & 0xFFFFFF);
    pc_ += 2;
    return w;
}

uint32_t Cpu::fetch32() {
    const uint32_t hi = fetch16();
    return (hi << 16) | fetch16();
}

template <int S> uint32_t Cpu::readMem(uint32_t addr, bool program) {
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

template <int S> void Cpu::writeMem(uint32_t addr, uint32_t v) {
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

template uint32_t Cpu::readMem<1>(uint32_t, bool);
template uint32_t Cpu::readMem<2>(uint32_t, bool);
template uint32_t Cpu::readMem<4>(uint32_t, bool);
template void Cpu::writeMem<1>(uint32_t, uint32_t);
template void Cpu::writeMem<2>(uint32_t, uint32_t);
template void Cpu::writeMem<4>(uint32_t, uint32_t);

void Cpu::push16(uint16_t v) {
    a_[7] -= 2;
    writeMem<2>(a_[7], v);
}

void Cpu::push32(uint32_t v) {
    a_[7] -= 4;
    writeMem<4>(a_[7], v);
}

uint16_t Cpu::pop16() {
    const uint32_t v = readMem<2>(a_[7]);
    a_[7] += 2;
    return static_cast<uint16_t>(v);
}

uint32_t Cpu::pop32() {
    const uint32_t v = readMem<4>(a_[7]);
    a_[7] += 4;
    return v;
}

// ---- effective addresses ----

// Brief extension word: d8(base, Xn.size).
uint32_t Cpu::indexed(uint32_t base) {
    const uint16_t ext = fetch16();
    const int r = (ext >> 12) & 7;
    uint32_t idx = (ext & 0x8000) ? a_[r] : d_[r];
    if (!(ext & 0x800))
        idx = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(idx)));
    return base + idx + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ext)));
}

template <int S> Cpu::Ea Cpu::decodeEa(int mode, int reg) {
    Ea ea{};
    postincReg_ = -1;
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
        displaced_ = false;
        return ea;
    case 3: {
        ea.kind = 2;
        displaced_ = false;
        if constexpr (S == 4) {
            postincReg_ = reg;
            postincUndo_ = 4;
        }
        ea.addr = a_[reg];
        a_[reg] += (S == 1 && reg == 7) ? 2 : S;
        return ea;
    }
    case 4: {
        ea.kind = 2;
        predecrement_ = S != 4;
        displaced_ = false;
        a_[reg] -= (S == 1 && reg == 7) ? 2 : S;
        ea.addr = a_[reg];
        return ea;
    }
    case 5:
        ea.kind = 2;
        ea.addr = a_[reg] + static_cast<uint32_t>(static_cast<int16_t>(fetch16()));
        displaced_ = true;
        return ea;
    case 6:
        ea.kind = 2;
        ea.addr = indexed(a_[reg]);
        displaced_ = true;
        return ea;
    default:
        break;
    }
    ea.kind = 2;
    displaced_ = false;
    switch (reg) {
    case 0:
        ea.addr = static_cast<uint32_t>(static_cast<int16_t>(fetch16()));
        break;
    case 1:
        ea.addr = fetch32();
        break;
    case 2: {
        const uint32_t base = pc_;
        ea.addr = base + static_cast<uint32_t>(static_cast<int16_t>(fetch16()));
        ea.kind = 4;
        displaced_ = true;
        break;
    }
    case 3:
        ea.addr = indexed(pc_);
        ea.kind = 4;
        displaced_ = true;
        break;
    default:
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

template <int S> uint32_t Cpu::readEa(const Ea& ea) {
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

template <int S> void Cpu::writeEa(const Ea& ea, uint32_t v) {
    switch (ea.kind) {
    case 0:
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

template Cpu::Ea Cpu::decodeEa<1>(int, int);
template Cpu::Ea Cpu::decodeEa<2>(int, int);
template Cpu::Ea Cpu::decodeEa<4>(int, int);
template uint32_t Cpu::readEa<1>(const Ea&);
template uint32_t Cpu::readEa<2>(const Ea&);
template uint32_t Cpu::readEa<4>(const Ea&);
template void Cpu::writeEa<1>(const Ea&, uint32_t);
template void Cpu::writeEa<2>(const Ea&, uint32_t);
template void Cpu::writeEa<4>(const Ea&, uint32_t);

uint32_t Cpu::eaAddress(int mode, int reg) {
    return decodeEa<4>(mode, reg).addr;
}

// Effective-address calculation times of the published timing tables.
int Cpu::eaCycles(int mode, int reg, bool isLong) const {
    static constexpr int kWord[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    const int i = mode < 7 ? mode : 7 + (reg < 5 ? reg : 4);
    return kWord[i] + ((isLong && i >= 2) ? 4 : 0);
}

bool Cpu::condition(int cc) const {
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
        return f_.n == f_.v; // GE
    case 13:
        return f_.n != f_.v; // LT
    case 14:
        return !f_.z && f_.n == f_.v; // GT
    default:
        return f_.z || f_.n != f_.v; // LE
    }
}

// ---- exceptions ----

// Group 1 and 2 entry: a six-byte frame (SR, then the return PC) on the supervisor stack and a
// jump through the vector.
void Cpu::exception(int vector, uint32_t returnPc) {
    const uint16_t old = sr();
    if (!supervisor()) {
        const uint32_t t = a_[7];
        a_[7] = otherSp_;
        otherSp_ = t;
    }
    srHigh_ = static_cast<uint8_t>((srHigh_ | 0x20) & 0x27);
    stoppedByStop_ = false;
    inException_ = true;
    push32(returnPc);
    push16(old);
    pc_ = readMem<4>(static_cast<uint32_t>(vector) * 4);
    inException_ = false;
}

void Cpu::privilegeViolation() {
    cycles_ += 34;
    exception(kVecPrivilege, ipc_);
}

void Cpu::illegal(int vector) {
    cycles_ += 34;
    exception(vector, ipc_);
}

// Group 0: an odd word or long access. Fourteen bytes are stacked: the access kind and
// function code, the access address, the instruction word, SR and the PC. An address error
// while an exception is being entered halts the processor.
// A jump to an odd address faults at once: the processor fetches from the target before the
// instruction ends.
void Cpu::jumpTo(uint32_t target, int64_t stackedPc) {
    if (target & 1)
        addressError(target, false, true, true, stackedPc >= 0 ? stackedPc : ipc_ + 2);
    pc_ = target;
}

void Cpu::addressError(uint32_t addr, bool write, bool program, bool instruction,
                       int64_t stackedPcOverride) {
    if (inException_) {
        halted_ = true;
        throw AddressErrorTrap{};
    }
    // A long post-increment operand that faults has not been stepped yet (CMPM by one word).
    if (postincReg_ >= 0 && a_[postincReg_] - 4 == addr)
        a_[postincReg_] -= postincUndo_;
    const uint16_t old = sr();
    if (!supervisor()) {
        const uint32_t t = a_[7];
        a_[7] = otherSp_;
        otherSp_ = t;
    }
    srHigh_ = static_cast<uint8_t>((srHigh_ | 0x20) & 0x27);
    inException_ = true;
    const uint16_t fc = static_cast<uint16_t>(((old & 0x2000) ? 4 : 0) | (program ? 2 : 1));
    const uint16_t status = static_cast<uint16_t>((ir_ & 0xFFE0) | (write ? 0 : 0x10) | fc);
    // The stacked PC trails the words fetched so far: the refill after the last extension
    // word has not happened yet, while a pre-decrement operand waits for one refill.
    uint32_t stackedPc = pc_;
    if (stackedPcOverride >= 0) {
        stackedPc = static_cast<uint32_t>(stackedPcOverride);
    } else if (faultPcAhead_) {
        stackedPc += 2;
    } else if (!instruction) {
        if (displaced_)
            stackedPc -= 2;
        if (predecrement_)
            stackedPc += 2;
    }
    push32(stackedPc);
    push16(old);
    push16(ir_);
    push32(addr);
    push16(status);
    pc_ = readMem<4>(kVecAddressError * 4);
    inException_ = false;
    cycles_ += 50;
    throw AddressErrorTrap{};
}

// ---- run ----

int Cpu::step() {
    if (halted_ || stoppedByStop_)
        return 4;
    cycles_ = 0;
    try {
        if (tracePending_) {
            // The trace exception of the previous instruction is taken as a step of its own.
            tracePending_ = false;
            cycles_ += 34;
            exception(kVecTrace, pc_);
            return cycles_;
        }
        const bool trace = (srHigh_ & 0x80) != 0;
        ipc_ = pc_;
        predecrement_ = false;
        displaced_ = false;
        faultPcAhead_ = false;
        postincReg_ = -1;
        if (hook_)
            hook_(hookContext_, pc_);
        ir_ = fetch16();
        execute(ir_);
        tracePending_ = trace;
    } catch (const AddressErrorTrap&) {
        inException_ = false;
    }
    ++instructions_;
    return cycles_ > 0 ? cycles_ : 4;
}

void Cpu::executeRun() {
    abort_ = false;
    while (icount_ > 0) {
        if (halted_ || stoppedByStop_) {
            icount_ = 0; // nothing can wake the processor: the rest of the slice is idle
            break;
        }
        icount_ -= step();
        if (abort_) {
            abort_ = false;
            if (icount_ > 0)
                icount_ = 0;
            break;
        }
    }
}

} // namespace m68k
