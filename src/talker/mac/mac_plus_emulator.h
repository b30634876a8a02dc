// The Mac Plus harness: a 68000 at 7,833,600 Hz over the caller's flat memory, with the 60 Hz
// tick counter in low memory and a stop address that ends a run. The MacinTalk reader passes
// build one harness per pass: construct over the memory, set_state, set_stop_pc,
// call_current_proc, get_state, destroy.
//
// What a program sees of the machine:
// - 24-bit addresses; memory is the caller's buffer from address 0 up to memorySize. The
//   processor starts in supervisor mode with interrupts masked and stays there unless the
//   program changes SR; no interrupt ever arrives. Exceptions go through the vector table at 0
//   in the caller's memory.
// - Time: call_current_proc runs at most kMaxSlices slices of kSliceCycles cycles (1/60 s each)
//   and adds 1 to the byte at kTickAddress before each slice (wrapping, no carry).
// - Stop address: a word read of it (an instruction fetch or an operand) ends the run right
//   after the instruction that made it, the PC then being the next instruction's address. A
//   byte or long read of it ends the run at the end of the slice.
// - Outside memory: a byte read gives 0 (0xEB at 0xEFFFFE), a byte write is dropped; a word or
//   long read gives 0 and a word or long write is dropped, and either ends the run at the end of
//   the slice. A word or long that starts inside memory and runs past its end reads the missing
//   bytes as 0 and does not write them.
// - A byte write to kBufferSwitchAddress stores the byte and then calls the AudioBufferSwitch.
// Every access reaches the bus object one call each: instruction words and immediates as word
// reads, longs as one long access.
#pragma once

#include "platform/m68k/m68k_cpu.h"

#include <cstddef>
#include <cstdint>

// What the harness calls when the program writes the byte at kBufferSwitchAddress.
class AudioBufferSwitch {
public:
    virtual ~AudioBufferSwitch() = default;
    virtual void bufswitch() = 0;
};

// The registers handed in and out of the harness. The kept words travel with the record and
// are never written to nor read from the processor.
struct MyMacPlusState {
    uint32_t kept0;
    uint32_t pc;
    uint32_t sp;
    uint32_t isp;
    uint32_t usp;
    uint32_t d[8];
    uint32_t a[8];
    uint32_t kept1;
    uint32_t kept2;
};
static_assert(sizeof(MyMacPlusState) == 92);

// The processor's program address space: the caller's buffer plus the special addresses.
class MacPlusMemory final : public m68k::Bus {
public:
    static constexpr uint32_t kAddressMask = 0xFFFFFF;
    static constexpr uint32_t kBufferSwitchAddress = 0x3FFFE0;
    static constexpr uint32_t kIdAddress = 0xEFFFFE; // a byte read outside memory that gives 0xEB
    static constexpr uint8_t kIdByte = 0xEB;

    MacPlusMemory(uint8_t* ram, size_t memorySize, uint32_t* stopAddress, bool* stopped,
                  AudioBufferSwitch* bufferSwitch)
        : ram_(ram), memorySize_(memorySize), stopAddress_(stopAddress), stopped_(stopped),
          bufferSwitch_(bufferSwitch) {}
    void setCpu(m68k::Cpu* cpu) { cpu_ = cpu; }

    uint8_t read_byte(uint32_t a);
    uint16_t read_word(uint32_t a);
    uint32_t read_dword(uint32_t a);
    void write_byte(uint32_t a, uint8_t v);
    void write_word(uint32_t a, uint16_t v);
    // The processor's byte write: mask 0xFF00 writes the byte at a, 0x00FF the byte at a + 1,
    // each through write_byte; any other mask writes nothing.
    void write_word(uint32_t a, uint16_t v, uint16_t mask);
    void write_dword(uint32_t a, uint32_t v);
    void set_address(uint32_t) {}

    // The processor's side: each call goes to the accessor above. Bytes go out as a masked
    // word write at the even address below, the byte in both halves.
    uint8_t read8(uint32_t a) override;
    uint16_t read16(uint32_t a) override;
    uint32_t read32(uint32_t a) override;
    void write8(uint32_t a, uint8_t v) override;
    void write16(uint32_t a, uint16_t v) override;
    void write32(uint32_t a, uint32_t v) override;

private:
    bool inside(uint32_t a) const { return a < memorySize_; }
    uint8_t byteAt(uint32_t a) const { return a < memorySize_ ? ram_[a] : 0; }
    void storeAt(uint32_t a, uint8_t v) {
        if (a < memorySize_)
            ram_[a] = v;
    }

    uint8_t* ram_;
    size_t memorySize_;
    uint32_t* stopAddress_;
    bool* stopped_;
    AudioBufferSwitch* bufferSwitch_;
    m68k::Cpu* cpu_ = nullptr;
};

class MacPlusEmulator {
public:
    static constexpr uint32_t kClockHz = 7833600;
    static constexpr int64_t kSliceCycles = 130560; // 1/60 s
    static constexpr size_t kMaxSlices = 360;
    static constexpr uint32_t kTickAddress = 0x16D; // low byte of the long at 0x16A

    // ram must outlive the harness; memorySize is 0x420000 for the MacinTalk reader.
    MacPlusEmulator(uint8_t* ram, size_t memorySize, AudioBufferSwitch* bufferSwitch);
    virtual ~MacPlusEmulator() = default;
    MacPlusEmulator(const MacPlusEmulator&) = delete;
    MacPlusEmulator& operator=(const MacPlusEmulator&) = delete;

    void set_stop_pc(uint32_t address) { stopAddress = address; }
    // Writes PC, SP, ISP, USP, D0-D7 and A0-A7 in that order: A7, written last, decides the
    // active (supervisor) stack pointer. SR stays as reset left it (0x2700).
    void set_state(const MyMacPlusState& s);
    // Reads PC, SP, ISP, USP, D0-D7, A0-A7; the kept words are left as they were.
    void get_state(MyMacPlusState& s) const;
    // Runs until the bus stops the run or kMaxSlices slices have passed; true when stopped.
    // slices receives the number of slices begun.
    bool call_current_proc(size_t& slices);
    void set_pc(uint32_t pc);
    // The interrupt entry of the original machine; nothing in this system arms it (irqPending
    // stays false), so it only returns n.
    size_t spend_time(size_t n);

    // For tests and tracing.
    m68k::Cpu& cpu() { return cpu_; }

    uint32_t stopAddress = 0;
    bool irqPending = false;
    uint16_t irqBits = 0;
    uint32_t irqMode = 0;
    bool stopped = false;
    uint8_t* ram;

private:
    size_t memorySize_;
    MacPlusMemory bus_;
    m68k::Cpu cpu_;
};
