// The memory side of a 68000 core: what the processor calls for every access.
#pragma once

#include <cstdint>

namespace m68k {

// The processor reaches memory only through these calls. Addresses arrive masked to the 24
// address lines. Instruction words and immediate operands are fetched with read16; a long
// access is always one read32 or write32 call (never split into words), so a bus can tell a
// long access of an address from a word access of it.
class Bus {
public:
    virtual ~Bus() = default;
    virtual uint8_t read8(uint32_t address) = 0;
    virtual uint16_t read16(uint32_t address) = 0;
    virtual uint32_t read32(uint32_t address) = 0;
    virtual void write8(uint32_t address, uint8_t value) = 0;
    virtual void write16(uint32_t address, uint16_t value) = 0;
    virtual void write32(uint32_t address, uint32_t value) = 0;
    // The RESET instruction pulses the reset line of the devices on the bus.
    virtual void resetDevices() {}
};

} // namespace m68k
