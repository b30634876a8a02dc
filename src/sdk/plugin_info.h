// The plugin info record a module fills for the engine, and the module entry points.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvar::VIMOPluginSDK {

inline constexpr int32_t kSDKVersion = 1906;
inline constexpr int32_t kSourcePluginFlags = 0x10000;
inline constexpr int kMaxCustomDataTypes = 8;
inline constexpr size_t kInfoTextSize = 256;

enum PluginKind : int32_t {
    kEffectPlugin = 0,
    kSourcePlugin = 1,
    kInstrumentPlugin = 2,
};

// Filled by fillVimoPluginInfo into zero-filled engine memory; modules write only the named fields.
struct PluginInfoRecord {
    char pluginId[kInfoTextSize]; // reverse-DNS id, the text newInstance accepts
    uint8_t unused256[204];
    int32_t sdkVersion;
    int32_t unused464;
    int32_t flags; // kSourcePluginFlags in source plugins
    int32_t customDataTypes[kMaxCustomDataTypes];
    int32_t numCustomDataTypes;
    int32_t unused508;
    char name[kInfoTextSize];
    uint8_t unused768[256];
    char menu[kInfoTextSize]; // "Zelvar", TAB, display name
    uint8_t unused1280[256];
    int32_t kind; // PluginKind
    uint8_t unused1540[508];
};
static_assert(sizeof(PluginInfoRecord) == 2048);
static_assert(offsetof(PluginInfoRecord, pluginId) == 0);
static_assert(offsetof(PluginInfoRecord, sdkVersion) == 460);
static_assert(offsetof(PluginInfoRecord, flags) == 468);
static_assert(offsetof(PluginInfoRecord, customDataTypes) == 472);
static_assert(offsetof(PluginInfoRecord, numCustomDataTypes) == 504);
static_assert(offsetof(PluginInfoRecord, name) == 512);
static_assert(offsetof(PluginInfoRecord, menu) == 1024);
static_assert(offsetof(PluginInfoRecord, kind) == 1536);

struct PluginStruct;
struct Host;

// The four exports every module has, by name, with C linkage.
using GetNumVimoPluginsFn = int64_t (*)();
using FillVimoPluginInfoFn = int32_t (*)(int64_t index, PluginInfoRecord* info);
using NewInstanceFn = PluginStruct* (*)(const char* pluginId, Host* host);
using DeleteInstanceFn = void (*)(PluginStruct* plugin);

} // namespace zelvar::VIMOPluginSDK
