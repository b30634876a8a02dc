// Reader of the binary single-instruction 68000 test vectors: per case the processor state and
// the memory words before and after one instruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace m68k::vectors {

struct RamWord {
    uint32_t address;
    uint16_t value;
};

struct State {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp, ssp, sr, pc;
    uint32_t prefetch[2];
    std::vector<RamWord> ram;
};

struct Case {
    std::string name;
    State initial, final;
    uint32_t cycles = 0;
    // The recorded bus activity holds an address error (an odd word or long access): the
    // exception's own timing is not part of what the vectors check.
    bool addressError = false;
};

// Reads a whole vector file. Returns false with a message in `error` when the file cannot be
// read or is not a well-formed vector file; nothing of a damaged file is trusted.
bool readFile(const std::string& path, std::vector<Case>& cases, std::string& error);
bool parse(const uint8_t* data, size_t size, std::vector<Case>& cases, std::string& error);

} // namespace m68k::vectors
