// The calls between the Audio Unit and the VIMO engine: the engine's entry point vimoOpcode,
// the host callback the unit registers, their opcodes and the records that cross.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvar {

struct MIDIEvent {
    uint8_t status; // type in the high nibble, channel in the low
    uint8_t data1;
    uint8_t data2;
    uint8_t zero3;
    int32_t deltaFrames; // frame within the block
    uint64_t zero8;
    int32_t zero16;
    uint8_t zero20[12];
};
static_assert(sizeof(MIDIEvent) == 32);
static_assert(offsetof(MIDIEvent, deltaFrames) == 4);

struct MIDIEventBlock {
    static constexpr uint64_t kCapacity = 1024;
    uint64_t count;
    MIDIEvent events[kCapacity];
};
static_assert(sizeof(MIDIEventBlock) == 32776);
static_assert(offsetof(MIDIEventBlock, events) == 8);

struct SyncInfo;

struct EngineInitInfo {
    uint64_t zero;
    int64_t channels;    // even
    uint64_t compat;     // 1 in 1.025 compatibility mode
    const char* dataDir; // base_dir, in a 512-byte buffer that lives as long as the unit
};
static_assert(sizeof(EngineInitInfo) == 32);
static_assert(offsetof(EngineInitInfo, dataDir) == 24);

struct EngineRenderInfo {
    int32_t one; // 1
    MIDIEventBlock* midiIn;
    MIDIEventBlock* midiOut;
    void* unused;
    float** outputs;
    SyncInfo* sync;
    int32_t frames;
};
static_assert(sizeof(EngineRenderInfo) == 56);
static_assert(offsetof(EngineRenderInfo, midiIn) == 8);
static_assert(offsetof(EngineRenderInfo, outputs) == 32);
static_assert(offsetof(EngineRenderInfo, sync) == 40);
static_assert(offsetof(EngineRenderInfo, frames) == 48);

// The engine's descriptor of a parameter; the unit reads only these fields.
struct EngineParameterInfo {
    int32_t reserved0;
    int32_t kind; // 0 generic, 1 indexed, 2 boolean, 3 indexed
    uint8_t reserved8[8];
    float minValue;
    float maxValue;
    float defaultValue;
    int32_t reserved28;
    const char* name;       // UTF-8, null or empty when none
    const char* valueNames; // UTF-8, joined by "|", null when none
};
static_assert(offsetof(EngineParameterInfo, kind) == 4);
static_assert(offsetof(EngineParameterInfo, minValue) == 16);
static_assert(offsetof(EngineParameterInfo, defaultValue) == 24);
static_assert(offsetof(EngineParameterInfo, name) == 32);
static_assert(offsetof(EngineParameterInfo, valueNames) == 40);

enum VIMO_OPCODE : int32_t {
    kVimoVersion = 8,
    kVimoCreate = 9,
    kVimoDestroy = 10,
    kVimoConfigure = 11,
    kVimoStop = 12,
    kVimoSetOffline = 13,
    kVimoRender = 15,
    kVimoGetParameter = 16,
    kVimoSetParameter = 17,
    kVimoGetState = 18,
    kVimoSetState = 19,
    kVimoAttachView = 21,
    kVimoDetachView = 22,
    kVimoCreateView = 23,
    kVimoDestroyView = 24,
    kVimoPlaceView = 25,
    kVimoViewSize = 27,
    kVimoViewObject = 28,
    kVimoVendorProperty = 30,
    kVimoRenderEx = 31,
    kVimoRegisterHost = 32,
    kVimoUnregisterHost = 34,
    kVimoParameterInfo = 37,
};

enum VIMO_HOST_OPCODE : int32_t {
    kVimoHostMessage = 0x1000,
    kVimoHostProgressOpen = 0x1001,
    kVimoHostAccepted1002 = 0x1002,
    kVimoHostProgressClose = 0x1003,
    kVimoHostSlotChanged = 0x2002,
    kVimoHostParameterEdited = 0x2003,
    kVimoHostAccepted2004 = 0x2004,
};

using VimoOpcodeProc = int32_t (*)(void* target, int32_t opcode, void* p1, void* p2, void* p3,
                                   int32_t i1, int32_t i2, int32_t i3, float f);
using VimoHostOpcodeProc = int32_t (*)(int32_t opcode, void* p1, void* p2, int32_t i1, int32_t i2,
                                       int32_t i3, float f, void* userData);

} // namespace zelvar
