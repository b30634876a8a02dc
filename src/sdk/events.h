// Events in both directions between engine and plugin, and the transport record of a block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvar::VIMOPluginSDK {

enum MidiStatus : int32_t {
    kNoteOff = 128,
    kNoteOn = 144,
    kController = 176,
    kProgramChange = 192,
    kPitchBend = 224,
};

struct HDMIDIEvent {
    int32_t status = 0;    // without channel
    int32_t number = 0;    // note, controller (may exceed 127) or program
    float value = 0;       // 0 to 1 for MIDI values
    uint8_t flags[4] = {}; // set by the engine; byte 15 qualifies controllers 2 and 3
    uint8_t reserved[12] = {};
    int32_t offset = 0; // sample offset in the block

    HDMIDIEvent() = default;
    HDMIDIEvent(int32_t s, int32_t n, float v, int32_t off)
        : status(s), number(n), value(v), offset(off) {}
};
static_assert(sizeof(HDMIDIEvent) == 32);
static_assert(offsetof(HDMIDIEvent, number) == 4);
static_assert(offsetof(HDMIDIEvent, value) == 8);
static_assert(offsetof(HDMIDIEvent, flags) == 12);
static_assert(offsetof(HDMIDIEvent, reserved) == 16);
static_assert(offsetof(HDMIDIEvent, offset) == 28);

struct HDMIDIEvents {
    static constexpr uint64_t kCapacity = 2048;
    uint64_t count = 0;
    HDMIDIEvent events[kCapacity];

    // Appends in time order; an event that finds the list full is dropped (false).
    bool push(const HDMIDIEvent& e) {
        if (count >= kCapacity)
            return false;
        events[count++] = e;
        return true;
    }
    // The valid part of the list, whatever the count word says.
    uint64_t size() const { return count < kCapacity ? count : kCapacity; }
};
static_assert(sizeof(HDMIDIEvents) == 65544);
static_assert(offsetof(HDMIDIEvents, events) == 8);

// Transport of one block. Plugins read only `playing`.
struct SyncInfo {
    double samplePos = 0;
    double sampleRate = 44100.0;
    double unused16 = 0;
    double ppqPos = 0;
    double tempo = 120.0;
    double barStartPos = 0;
    double loopStart = 0;
    double loopEnd = 0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    uint8_t zero72[12] = {};
    uint8_t playing = 0;
    uint8_t unused85 = 0;
    uint8_t cycling = 0;
    uint8_t transportChanged = 0;
    uint8_t barLineInBlock = 0;
    uint8_t loopEndInBlock = 0;
    int16_t blockFrames = 0;
    int32_t samplesToNextBar = 0;
    double barLength = 4.0; // quarters
    double blockLength = 0; // quarters
    uint8_t zero112[16] = {};
};
static_assert(sizeof(SyncInfo) == 128);
static_assert(offsetof(SyncInfo, ppqPos) == 24);
static_assert(offsetof(SyncInfo, tempo) == 32);
static_assert(offsetof(SyncInfo, timeSigNumerator) == 64);
static_assert(offsetof(SyncInfo, playing) == 84);
static_assert(offsetof(SyncInfo, blockFrames) == 90);
static_assert(offsetof(SyncInfo, samplesToNextBar) == 92);
static_assert(offsetof(SyncInfo, barLength) == 96);
static_assert(offsetof(SyncInfo, blockLength) == 104);

} // namespace zelvar::VIMOPluginSDK
