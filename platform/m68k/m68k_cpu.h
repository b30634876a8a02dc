// Motorola 68000 interpreter: the whole integer instruction set, exception processing through
// the vector table, supervisor and user stacks. Every piece of processor state lives in the
// instance, so any number of cores can run side by side on different threads (the only shared
// data is the read-only table of handlers per opcode word, built once).
//
// How it behaves, for a machine built on it:
// - Memory only through the Bus: instruction words and immediates as word reads at the PC,
//   operands as one access of their size (a long is one read32/write32, MOVEM.L and exception
//   frames included), addresses masked to 24 bits. CLR, Scc and MOVE from SR read their memory
//   destination before writing it, as the processor does.
// - Exceptions: illegal instruction (4), line A (10) and line F (11) and privilege violation (8)
//   stack the address of the offending instruction; TRAP #n (32 + n), TRAPV (7), CHK (6) and
//   divide by zero (5) the address of the next one; each stacks SR and PC on the supervisor
//   stack and continues at the long read from vector * 4. A word or long access at an odd
//   address, or a jump to one, is an address error (3) with the 14-byte group 0 frame. An
//   address error while a frame is being stacked halts the processor until reset().
// - Trace (T set in SR) takes vector 9 after each instruction, as a step of its own.
// - Interrupts are never taken; STOP waits until the PC is set again.
// - Cycles: each instruction counts the published 68000 timings (division by its operands).
#pragma once

#include "platform/m68k/m68k_bus.h"
#include "platform/m68k/m68k_ops.h"

#include <cstdint>

namespace m68k {

// Register indices of stateInt/setStateInt, the numbering the Mac Plus harness uses.
enum StateIndex : int {
    kGenericSp = -3, // the active stack pointer (A7)
    kGenericPcBase = -2,
    kGenericPc = -1,
    kPc = 0,
    kSp = 1,  // the active stack pointer (A7)
    kIsp = 2, // the supervisor stack pointer (A7 while in supervisor mode)
    kUsp = 3, // the user stack pointer (A7 while in user mode)
    kSr = 4,
    kD0 = 13, // D0..D7 are 13..20
    kA0 = 21, // A0..A7 are 21..28
};

// Exception vector numbers.
enum Vector : int {
    kVecAddressError = 3,
    kVecIllegal = 4,
    kVecZeroDivide = 5,
    kVecChk = 6,
    kVecTrapv = 7,
    kVecPrivilege = 8,
    kVecTrace = 9,
    kVecLineA = 10,
    kVecLineF = 11,
    kVecTrap0 = 32,
};

class Cpu {
public:
    explicit Cpu(Bus& bus) : bus_(bus), table_(dispatchTable()) {}
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // As the processor's reset: supervisor mode, interrupts masked, trace off, SSP from the
    // long at 0 and PC from the long at 4.
    void reset();

    // Cycle budget: adjustIcount adds to it; executeRun runs whole instructions while it is
    // positive. What an instruction overshoots is carried into the next budget.
    void adjustIcount(int64_t cycles) { icount_ += cycles; }
    int64_t icount() const { return icount_; }
    void executeRun();
    // Ends executeRun after the instruction in progress (callable from inside a bus access);
    // the budget left in the slice is dropped.
    void abortTimeslice() { abort_ = true; }

    // Runs exactly one instruction (or one exception entry) and returns its cycles. A halted or
    // stopped processor returns 4 and does nothing.
    int step();

    uint32_t stateInt(int index) const;
    // Setting the PC also discards any look-ahead. Unknown indices are ignored.
    void setStateInt(int index, uint32_t value);

    uint32_t d(int n) const { return d_[n]; }
    uint32_t a(int n) const { return a_[n]; }
    void setD(int n, uint32_t v) { d_[n] = v; }
    void setA(int n, uint32_t v) { a_[n] = v; }
    uint32_t pc() const { return pc_; }
    void setPc(uint32_t v) {
        pc_ = v;
        stoppedByStop_ = false;
    }
    uint16_t sr() const;
    // Writes the whole status register, exchanging the stack pointers when S changes.
    void setSr(uint16_t v);
    uint32_t usp() const { return (srHigh_ & 0x20) ? otherSp_ : a_[7]; }
    uint32_t ssp() const { return (srHigh_ & 0x20) ? a_[7] : otherSp_; }
    void setUsp(uint32_t v);
    void setSsp(uint32_t v);
    bool supervisor() const { return (srHigh_ & 0x20) != 0; }

    // A double fault (an address error while entering an exception) halts the processor, as
    // the real part does; only reset() leaves that state.
    bool halted() const { return halted_; }
    // STOP waits for an interrupt; none are wired, so it waits until the PC is set again.
    bool waitingAfterStop() const { return stoppedByStop_; }

    // Called before every instruction with its address (tracing); null by default.
    using InstructionHook = void (*)(void* context, uint32_t pc);
    void setInstructionHook(InstructionHook hook, void* context) {
        hook_ = hook;
        hookContext_ = context;
    }

    // Interrupt input: accepted and remembered, but no interrupt is ever taken (the machines
    // this core serves have no interrupt sources).
    void setInput(int line, int level) { irqLevel_ = level ? line : 0; }

    uint64_t instructions() const { return instructions_; }
    // The vector of the exception the latest instruction raised (0: none).
    int lastException() const { return lastException_; }

private:
    struct AddressErrorTrap {};
    struct Ea {
        uint8_t kind; // 0 data register, 1 address register, 2 memory, 3 immediate,
                      // 4 memory relative to the PC (program space)
        uint8_t reg;
        uint32_t addr; // memory address, or the immediate value
    };

    // execute.cpp
    void execute(uint16_t op);
    void exec0(uint16_t op);
    void execMove(uint16_t op);
    void exec4(uint16_t op);
    void exec5(uint16_t op);
    void exec6(uint16_t op);
    void exec8(uint16_t op);
    void exec9D(uint16_t op, bool add);
    void execB(uint16_t op);
    void execC(uint16_t op);
    void execE(uint16_t op);
    void execMovem(uint16_t op);
    void execMisc4E(uint16_t op);
    void execMoveq(uint16_t op);
    void execMovep(uint16_t op);
    void execChk(uint16_t op);
    void execExg(uint16_t op);
    void execMultiply(uint16_t op, bool isSigned);
    template <int S> void opImmediate(uint16_t op, int kind);
    template <int S> void opMove(uint16_t op);
    template <int S> void opUnary(uint16_t op, int kind);
    template <int S> void opQuick(uint16_t op);
    template <int S> void opBinary(uint16_t op, int kind);
    template <int S> void opAddress(uint16_t op, int kind);
    template <int S> void opExtended(uint16_t op, bool add);
    template <int S> void opCmpm(uint16_t op);
    // The same operations with the addressing mode passed in, so that the dispatch table can
    // hold a copy per mode (dispatch.cpp).
    template <int S> void moveImpl(uint16_t op, int smode, int sreg, int dmode, int dreg);
    void longFaultFlags(uint32_t v, bool memorySource, int dmode, int dreg);
    template <int S> void binaryToRegister(uint16_t op, int kind, int mode, int reg);
    template <int S> void binaryToEa(uint16_t op, int kind, int mode, int reg);
    template <int S> void quickImpl(uint16_t op, int mode, int reg);
    template <int S> void addressImpl(uint16_t op, int kind, int mode, int reg);
    template <int S> void immediateImpl(int kind, int mode, int reg);
    template <int S> void shiftImpl(uint16_t op, int kind, bool left);
    friend struct Dispatch;
    using Handler = void (*)(Cpu&, uint16_t);
    static const Handler* dispatchTable();
    void dispatch(uint16_t op) { table_[op](*this, op); }
    void beginInstruction();
    void execBitOp(uint16_t op, uint32_t bit, bool immediate);
    void execImmediateToSrCcr(uint16_t op);
    void execDivide(uint16_t op, bool isSigned);
    void execBcd(uint16_t op, bool add);
    template <int S> void execShiftRegister(uint16_t op);
    void execShiftMemory(uint16_t op);

    // cpu.cpp: memory, operands and exceptions
    uint16_t fetch16();
    uint32_t fetch32();
    template <int S> uint32_t readMem(uint32_t addr, bool program = false);
    template <int S> void writeMem(uint32_t addr, uint32_t v);
    template <int S> Ea decodeEa(int mode, int reg);
    template <int S> uint32_t readEa(const Ea& ea);
    template <int S> void writeEa(const Ea& ea, uint32_t v);
    uint32_t eaAddress(int mode, int reg); // control addressing (LEA, PEA, JMP, JSR)
    uint32_t indexed(uint32_t base);
    void push16(uint16_t v);
    void push32(uint32_t v);
    uint16_t pop16();
    uint32_t pop32();
    bool condition(int cc) const;
    void setCcr(uint8_t v);
    void exception(int vector, uint32_t returnPc);
    void addressError(uint32_t addr, bool write, bool program, bool instruction,
                      int64_t stackedPcOverride = -1);
    void jumpTo(uint32_t target, int64_t stackedPc = -1);
    void privilegeViolation();
    void illegal(int vector = kVecIllegal);
    int eaCycles(int mode, int reg, bool isLong) const;

    Bus& bus_;
    const Handler* table_; // the shared, read-only handler per opcode word
    uint32_t d_[8] = {};
    uint32_t a_[8] = {};
    uint32_t otherSp_ = 0; // the stack pointer of the mode not active
    uint32_t pc_ = 0;
    uint32_t ipc_ = 0;      // address of the instruction in progress
    uint16_t ir_ = 0;       // its first word
    uint8_t srHigh_ = 0x27; // T, S and the interrupt mask: bits 15..8 of SR
    ops::Flags f_;
    bool halted_ = false;
    bool stoppedByStop_ = false;
    bool tracePending_ = false;
    // What an address error in the instruction in progress must know about its operands; reset
    // in one store per instruction.
    struct FaultState {
        bool predecrement = false; // a word or byte pre-decrement operand was used
        bool displaced = false;    // the latest operand address came from a displacement
        bool pcAhead = false;      // a fault stacks the PC one word past the words fetched
        bool pcBehind = false;     // a fault stacks the PC one word short of the words fetched
        int8_t postincReg = -1;    // register of the latest long post-increment operand
        uint8_t internal = 0;      // cycles of address arithmetic spent on the operands
    };
    FaultState fault_;
    uint32_t postincUndo_ = 4;
    bool abort_ = false;
    bool inException_ = false;
    int irqLevel_ = 0;
    int lastException_ = 0;
    int cycles_ = 0;
    int64_t icount_ = 0;
    uint64_t instructions_ = 0;
    InstructionHook hook_ = nullptr;
    void* hookContext_ = nullptr;
};

} // namespace m68k
