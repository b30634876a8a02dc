// The per-instance record the engine talks through, the dispatch opcodes and the host record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/plugin_info.h"

namespace zelvar::VIMOPluginSDK {

struct HDMIDIEvents;
struct SyncInfo;
struct RenderingSession;
class Plugin;

enum PluginOpcodes1 : int32_t {
    kOpInit = 0, // data: init text, value: second text; status dropped
    kOpIdle = 1,
    kOpSetDSPInfo = 2,     // data: DSPInfo
    kOpGetNumAudioIns = 3, // value: out int32
    kOpGetNumAudioOuts = 4,
    kOpGetNumMIDIIns = 5,
    kOpGetNumMIDIOuts = 6,
    kOpCapableOf = 7, // value: in uint32 request, data: out int32 0/1
    kOpStart = 8,
    kOpStop = 9,
    kOpGetDefaults = 10,              // data: HDMIDIEvents to fill
    kOpStartSession = 11,             // source plugins: data RenderingSession, value text
    kOpEndSession = 12,               // source plugins: data RenderingSession
    kOpGetParameterDetails = 15,      // value: ParameterDetails, data: out int32 0/1
    kOpSetIOConfig = 17,              // data: ChannelInfo, value: out count
    kOpGetLatency = 18,               // data: LatencyInfo, value: out count
    kOpInitEx = 19,                   // data: InitExRecord
    kOpSetCustomDataLink = 20,        // data: CustomDataLink
    kOpSetInstrumentSlotSetting = 21, // data: InstrumentSlotSetting
};

using DispatchEntry = void (*)(PluginStruct* plugin, PluginOpcodes1 opcode, void* data,
                               int32_t* value);
using ProcessEntry = void (*)(PluginStruct* plugin, float** audio, int32_t frames,
                              const HDMIDIEvents* in, HDMIDIEvents* out, const SyncInfo* sync);
using RenderEntry = int32_t (*)(PluginStruct* plugin, RenderingSession* session, int32_t frames);

struct PluginStruct {
    int32_t version = kSDKVersion;
    int32_t unused4 = 0;
    DispatchEntry dispatch = nullptr;
    ProcessEntry process = nullptr;
    RenderEntry render = nullptr; // source plugins only
    Plugin* plugin = nullptr;
};
static_assert(sizeof(PluginStruct) == 40);
static_assert(offsetof(PluginStruct, version) == 0);
static_assert(offsetof(PluginStruct, dispatch) == 8);
static_assert(offsetof(PluginStruct, process) == 16);
static_assert(offsetof(PluginStruct, render) == 24);
static_assert(offsetof(PluginStruct, plugin) == 32);

// Data record of kOpInitEx: the status of initEx comes back zero-extended in `result`.
struct InitExRecord {
    uint64_t unused0 = 0;
    uint64_t result = 0;
    const char* init = nullptr;
    const char* extra = nullptr;
};
static_assert(sizeof(InitExRecord) == 32);
static_assert(offsetof(InitExRecord, result) == 8);
static_assert(offsetof(InitExRecord, init) == 16);
static_assert(offsetof(InitExRecord, extra) == 24);

enum HostOpcodes : int32_t {
    kHostOpenAudioFile = 1,    // data: HostAudioFile
    kHostReleaseAudioFile = 2, // data: the same HostAudioFile
    kHostGetSDKVersion = 5,    // data: int32 that receives the engine's SDK version
};

// Engine-owned; the engine may keep its own state after the callback.
using HostCallback = intptr_t (*)(Host* host, int32_t opcode, int64_t arg, void* data);
struct Host {
    HostCallback callback = nullptr;
};
static_assert(offsetof(Host, callback) == 0);

} // namespace zelvar::VIMOPluginSDK
