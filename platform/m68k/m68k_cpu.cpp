// Processor state, memory access, effective addresses, exception entry and the run loop.
#include "platform/m68k/m68k_cpu.h"
#include "platform/m68k/m68k_access.h"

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

// ---- exceptions ----

// Group 1 and 2 entry: a six-byte frame (SR, then the return PC) on the supervisor stack and a
// jump through the vector.
void Cpu::exception(int vector, uint32_t returnPc) {
    lastException_ = vector;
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
    if (fault_.postincReg >= 0 && a_[fault_.postincReg] - 4 == addr)
        a_[fault_.postincReg] -= postincUndo_;
    lastException_ = kVecAddressError;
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
    const uint32_t stackedFetchBytes = pc_ - ipc_ - 2;
    uint32_t stackedPc = pc_;
    if (stackedPcOverride >= 0) {
        stackedPc = static_cast<uint32_t>(stackedPcOverride);
    } else if (fault_.pcAhead) {
        stackedPc += 2;
    } else if (!instruction) {
        if (fault_.displaced || fault_.pcBehind)
            stackedPc -= 2;
        if (fault_.predecrement)
            stackedPc += 2;
    }
    push32(stackedPc);
    push16(old);
    push16(ir_);
    push32(addr);
    push16(status);
    pc_ = readMem<4>(kVecAddressError * 4);
    inException_ = false;
    // The published 50 cycles of the exception, after what the instruction had done: for an
    // operand, its extension words, address arithmetic and the faulting access; for a jump,
    // the jump itself.
    if (instruction)
        cycles_ += 50;
    else
        cycles_ = 58 + 2 * static_cast<int>(stackedFetchBytes) + fault_.internal;
    throw AddressErrorTrap{};
}

// ---- run ----

inline void Cpu::beginInstruction() {
    cycles_ = 0;
    lastException_ = 0;
    ipc_ = pc_;
    fault_ = FaultState{};
}

int Cpu::step() {
    if (halted_ || stoppedByStop_)
        return 4;
    cycles_ = 0;
    lastException_ = 0;
    try {
        if (tracePending_) {
            // The trace exception of the previous instruction is taken as a step of its own.
            tracePending_ = false;
            cycles_ += 34;
            exception(kVecTrace, pc_);
            return cycles_;
        }
        const bool trace = (srHigh_ & 0x80) != 0;
        beginInstruction();
        if (hook_)
            hook_(hookContext_, pc_);
        ir_ = fetch16();
        dispatch(ir_);
        tracePending_ = trace;
    } catch (const AddressErrorTrap&) {
        inException_ = false;
    }
    ++instructions_;
    return cycles_ > 0 ? cycles_ : 4;
}

void Cpu::executeRun() {
    abort_ = false;
    while (icount_ > 0 && !abort_) {
        if (halted_ || stoppedByStop_) {
            icount_ = 0; // nothing can wake the processor: the rest of the slice is idle
            break;
        }
        if (hook_ || tracePending_ || (srHigh_ & 0x80)) {
            icount_ -= step();
            continue;
        }
        // The plain case: no tracing, no hook. Instructions run back to back until the budget
        // is spent, the bus ends the slice or one of the slow cases comes up.
        try {
            while (icount_ > 0 && !abort_ && !(srHigh_ & 0x80) && !stoppedByStop_) {
                beginInstruction();
                ir_ = fetch16();
                dispatch(ir_);
                icount_ -= cycles_;
                ++instructions_;
            }
        } catch (const AddressErrorTrap&) {
            inException_ = false;
            icount_ -= cycles_ > 0 ? cycles_ : 4;
            ++instructions_;
        }
    }
    if (abort_) {
        abort_ = false;
        if (icount_ > 0)
            icount_ = 0;
    }
}

} // namespace m68k
