// Records the engine hands an effect or instrument plugin through dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelvar::VIMOPluginSDK {

struct DSPInfo {
    double sampleRate = 44100.0;
    int32_t sampleRateInt = 44100;
    double samplePeriod = 1.0 / 44100.0;
    int32_t blockSize = 256;
    double blockPeriod = 256.0 / 44100.0;
    double inverseBlockSize = 1.0 / 256.0;
    bool flags[5] = {false, false, false, false, false};

    // A consistent record for a rate and a block size.
    static DSPInfo make(double rate, int32_t block) {
        DSPInfo d;
        d.sampleRate = rate;
        d.sampleRateInt = static_cast<int32_t>(rate + 0.5);
        d.samplePeriod = 1.0 / rate;
        d.blockSize = block;
        d.blockPeriod = block / rate;
        d.inverseBlockSize = 1.0 / block;
        return d;
    }
};
static_assert(sizeof(DSPInfo) == 56);
static_assert(offsetof(DSPInfo, sampleRateInt) == 8);
static_assert(offsetof(DSPInfo, samplePeriod) == 16);
static_assert(offsetof(DSPInfo, blockSize) == 24);
static_assert(offsetof(DSPInfo, blockPeriod) == 32);
static_assert(offsetof(DSPInfo, inverseBlockSize) == 40);
static_assert(offsetof(DSPInfo, flags) == 48);

// The plugin writes its second latency at byte 4 and its first at byte 8; bytes 0-3 are the
// engine's.
struct LatencyInfo {
    int32_t engine0 = 0;
    int32_t secondLatency = 0;
    int32_t firstLatency = 0;
};
static_assert(sizeof(LatencyInfo) == 12);
static_assert(offsetof(LatencyInfo, secondLatency) == 4);
static_assert(offsetof(LatencyInfo, firstLatency) == 8);

struct InstrumentSlotSetting {
    static constexpr int32_t kPitchBendRange = 1;
    uint8_t engine0[8] = {};
    int32_t type = 0;
    uint8_t engine12[20] = {};
    double value = -1.0; // pitch-bend range in cents; -1 the plugin's default
};
static_assert(sizeof(InstrumentSlotSetting) == 40);
static_assert(offsetof(InstrumentSlotSetting, type) == 8);
static_assert(offsetof(InstrumentSlotSetting, value) == 32);

// Records of opcodes 15 and 17: the plugin frame never looks inside.
struct ParameterDetails {
    uint8_t bytes[256] = {};
};
struct ChannelInfo {
    uint8_t bytes[64] = {};
};

// Link to one 32,768-byte custom-data block; the pointer sits unaligned at byte 4, so it is only
// ever copied in and out by bytes.
struct CustomDataLink {
    int32_t engine0 = 0;
    uint8_t blockBytes[sizeof(void*)] = {};

    void* block() const {
        void* p;
        std::memcpy(&p, blockBytes, sizeof p);
        return p;
    }
    void setBlock(void* p) { std::memcpy(blockBytes, &p, sizeof p); }
};
static_assert(sizeof(CustomDataLink) == 12);
static_assert(offsetof(CustomDataLink, blockBytes) == 4);

} // namespace zelvar::VIMOPluginSDK
