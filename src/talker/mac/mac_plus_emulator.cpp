/*
 * Runs a 68000 over a flat buffer and decides when the run ends. The processor's bus calls arrive
 * at read8 to write32 and pass to the accessors, which cut addresses to 24 bits and keep values
 * big-endian in the buffer. The accessors end a run by setting the emulator's stopped flag, which
 * they share by pointer along with the stop address. call_current_proc hands out cycles one slice
 * at a time and tests that flag after each, so registers and stop address are set before it and
 * results read after it.
 */
#include "talker/mac/mac_plus_emulator.h"

#include <cstring>

namespace {
// The swap turns big-endian memory into a value on a little-endian host: the bytes 12 34 give
// 0x1234. The copy lets p be odd.
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}
uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
} // namespace

// ---- MacPlusMemory ----

uint8_t MacPlusMemory::read_byte(uint32_t a) {
    a &= kAddressMask;
    if (!inside(a))
        return a == kIdAddress ? kIdByte : 0;
    if (a == *stopAddress_)
        *stopped_ = true;
    return ram_[a];
}

uint16_t MacPlusMemory::read_word(uint32_t a) {
    a &= kAddressMask;
    if (a == *stopAddress_) {
        *stopped_ = true;
        // Gives up the rest of the slice; the flag alone would be noticed only when the slice is
        // over. The bus is built before it is told of its processor, hence the null test.
        if (cpu_)
            cpu_->abortTimeslice();
    }
    // a is at most 0xFFFFFF after the mask, so this sum cannot wrap.
    if (a + 2 <= memorySize_)
        return load16(ram_ + a);
    if (!inside(a)) {
        *stopped_ = true;
        return 0;
    }
    return static_cast<uint16_t>(ram_[a] << 8); // the last byte of memory
}

uint32_t MacPlusMemory::read_dword(uint32_t a) {
    a &= kAddressMask;
    if (a == *stopAddress_)
        *stopped_ = true;
    if (a + 4 <= memorySize_)
        return load32(ram_ + a);
    if (!inside(a)) {
        *stopped_ = true;
        return 0;
    }
    // Reached by a long that crosses the end: with two bytes 12 34 left, the result is 0x12340000.
    return (static_cast<uint32_t>(ram_[a]) << 24) | (static_cast<uint32_t>(byteAt(a + 1)) << 16) |
           (static_cast<uint32_t>(byteAt(a + 2)) << 8) | byteAt(a + 3);
}

void MacPlusMemory::write_byte(uint32_t a, uint8_t v) {
    a &= kAddressMask;
    if (!inside(a))
        return;
    ram_[a] = v;
    // Only this byte path makes the call; a word or long write that covers the address just stores
    // its bytes.
    if (a == kBufferSwitchAddress && bufferSwitch_)
        bufferSwitch_->bufswitch();
}

void MacPlusMemory::write_word(uint32_t a, uint16_t v) {
    a &= kAddressMask;
    if (!inside(a)) {
        *stopped_ = true;
        return;
    }
    ram_[a] = static_cast<uint8_t>(v >> 8);
    storeAt(a + 1, static_cast<uint8_t>(v));
}

void MacPlusMemory::write_word(uint32_t a, uint16_t v, uint16_t mask) {
    if (mask == 0xFF00)
        write_byte(a, static_cast<uint8_t>(v >> 8));
    else if (mask == 0x00FF)
        write_byte(a + 1, static_cast<uint8_t>(v));
}

void MacPlusMemory::write_dword(uint32_t a, uint32_t v) {
    a &= kAddressMask;
    if (!inside(a)) {
        *stopped_ = true;
        return;
    }
    ram_[a] = static_cast<uint8_t>(v >> 24);
    storeAt(a + 1, static_cast<uint8_t>(v >> 16));
    storeAt(a + 2, static_cast<uint8_t>(v >> 8));
    storeAt(a + 3, static_cast<uint8_t>(v));
}

uint8_t MacPlusMemory::read8(uint32_t a) {
    return read_byte(a);
}
uint16_t MacPlusMemory::read16(uint32_t a) {
    return read_word(a);
}
uint32_t MacPlusMemory::read32(uint32_t a) {
    return read_dword(a);
}
void MacPlusMemory::write8(uint32_t a, uint8_t v) {
    // Writing 0xAB to 0x101 becomes the word 0xABAB at 0x100 with mask 0x00FF, which ends as
    // write_byte(0x101, 0xAB).
    write_word(a & ~1u, static_cast<uint16_t>(v * 0x101u), (a & 1) ? 0x00FF : 0xFF00);
}
void MacPlusMemory::write16(uint32_t a, uint16_t v) {
    write_word(a, v);
}
void MacPlusMemory::write32(uint32_t a, uint32_t v) {
    write_dword(a, v);
}

// ---- MacPlusEmulator ----

MacPlusEmulator::MacPlusEmulator(uint8_t* ramBuffer, size_t memorySize,
                                 AudioBufferSwitch* bufferSwitch)
    : ram(ramBuffer), memorySize_(memorySize),
      bus_(ramBuffer, memorySize, &stopAddress, &stopped, bufferSwitch), cpu_(bus_) {
    // bus_ is declared before cpu_, so it already exists when the processor takes its reference.
    // The link back can be made only here, once both are built.
    bus_.setCpu(&cpu_);
    // Reset reads the stack pointer and PC from 0 and 4 while the stop address is still 0, which
    // may set stopped; call_current_proc clears it before running.
    cpu_.reset();
}

void MacPlusEmulator::set_state(const MyMacPlusState& s) {
    cpu_.setStateInt(m68k::kGenericPc, s.pc);
    cpu_.setStateInt(m68k::kGenericPcBase, s.pc);
    cpu_.setStateInt(m68k::kGenericSp, s.sp);
    cpu_.setStateInt(m68k::kPc, s.pc);
    cpu_.setStateInt(m68k::kSp, s.sp);
    cpu_.setStateInt(m68k::kIsp, s.isp);
    cpu_.setStateInt(m68k::kUsp, s.usp);
    for (int i = 0; i < 8; ++i)
        cpu_.setStateInt(m68k::kD0 + i, s.d[i]);
    for (int i = 0; i < 8; ++i)
        cpu_.setStateInt(m68k::kA0 + i, s.a[i]);
}

void MacPlusEmulator::get_state(MyMacPlusState& s) const {
    s.pc = cpu_.stateInt(m68k::kPc);
    s.sp = cpu_.stateInt(m68k::kSp);
    s.isp = cpu_.stateInt(m68k::kIsp);
    s.usp = cpu_.stateInt(m68k::kUsp);
    for (int i = 0; i < 8; ++i)
        s.d[i] = cpu_.stateInt(m68k::kD0 + i);
    for (int i = 0; i < 8; ++i)
        s.a[i] = cpu_.stateInt(m68k::kA0 + i);
}

bool MacPlusEmulator::call_current_proc(size_t& slices) {
    stopped = false;
    slices = 0;
    // Bounds a program that never reaches the stop address: 360 slices of 1/60 s are 6 seconds of
    // machine time, after which the result is false.
    for (size_t i = 0; i < kMaxSlices; ++i) {
        ++slices;
        cpu_.adjustIcount(kSliceCycles);
        // The buffer may be too short to hold the counter. Counting before the run means the
        // program sees the first tick in its first slice.
        if (kTickAddress < memorySize_)
            ++ram[kTickAddress];
        cpu_.executeRun();
        if (stopped)
            return true;
    }
    return false;
}

void MacPlusEmulator::set_pc(uint32_t pc) {
    cpu_.setStateInt(m68k::kGenericPc, pc);
}

size_t MacPlusEmulator::spend_time(size_t n) {
    if (irqPending && irqMode == 1) {
        static constexpr struct {
            uint16_t bit;
            uint32_t address;
        } kSources[] = {{1u << 4, 0x110}, {1u << 5, 0x114}, {1u << 8, 0x120}, {1u << 13, 0x134}};
        uint32_t pc = 0;
        // The first matching entry wins, so table order is the priority: with bits 5 and 8 both
        // set, the address is read from 0x114. The low 16 bits alone are kept, and no match leaves
        // 0.
        for (const auto& s : kSources) {
            if (irqBits & s.bit) {
                pc = bus_.read_dword(s.address) & 0xFFFF;
                break;
            }
        }
        set_pc(pc);
        cpu_.setInput(6, 1);
        size_t ignored = 0;
        call_current_proc(ignored);
    }
    irqPending = false;
    return n;
}
