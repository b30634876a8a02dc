// The build's fixed configuration of the Audio Unit: names, channel counts, parameters.
#pragma once

#include <cstdint>

namespace zelvar::brassoon {

// The initializer of conf below is positional, so a field added, removed or moved here needs the
// same change there. Swapping two neighbouring uint32_t fields would still compile and silently
// exchange their values.
struct Conf {
    uint32_t guard1;
    uint32_t word1;
    uint32_t code1;
    uint32_t mainInputs;
    uint32_t mainOutputs;
    uint32_t word2;
    uint32_t midiOutput;
    uint32_t reserved1[2];
    uint32_t parameterCount;
    uint32_t reserved2[6];
    // The text and its terminating zero must fit, which leaves 63 characters.
    char vendor[64];
    char product[64];
    uint8_t multiOutput;
    uint8_t spare[3];
    uint32_t multiInputs;
    uint32_t multiMaxOutputs;
    uint32_t word3;
    uint32_t code2;
    uint32_t code3;
    uint32_t word4;
    uint32_t reserved3[8];
    uint32_t guard2;
};

#ifndef ZV_BRASSOON_MULTI_OUTPUT
// A build may define this beforehand; the value must fit the uint8_t multiOutput.
#define ZV_BRASSOON_MULTI_OUTPUT 0
#endif

inline constexpr Conf conf = {
    0x12345678,
    0,
    0x51565255 /* 'QVRU' */,
    0,
    2,
    1,
    0,
    {0, 0},
    128,
    {},
    "Zelvar Sound Labs, Inc",
    "Brassoon",
    ZV_BRASSOON_MULTI_OUTPUT,
    {},
    0,
    32,
    0,
    0x54425255 /* 'TBRU' */,
    0x54625255 /* 'TbRU' */,
    1,
    {},
    0x87654321,
};

} // namespace zelvar::brassoon
