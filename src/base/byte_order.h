// Byte order of the machine, bit reversal and in-place byte swapping.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvar {

// Entry i is i with its eight bits in reverse order.
extern const unsigned char BitReverseTable256[256];

// True when the machine stores the low byte of a 16-bit value first.
bool LittleEndian();
// Reverses the bits of b in place and returns the result.
unsigned char bitswap(unsigned char& b);
// Reverses the bytes of each of the first count words, in place.
void Swap_16_block(uint16_t* words, size_t count);
void Swap_32_block(uint32_t* words, size_t count);

} // namespace zelvar
