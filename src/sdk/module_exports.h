// The four module entry points, written once for every module:
//
//   ZV_VIMO_MODULE(MyPlugin, kMyDescription)
//
// in exactly one source file of the module, where kMyDescription is a ModuleDescription.
// Effect and instrument plugins are constructed with the Host; source plugins are constructed
// without one and receive it through setHost right after.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "sdk/plugin.h"
#include "sdk/plugin_info.h"
#include "sdk/source_plugin.h"

namespace zelvar::VIMOPluginSDK {

struct ModuleDescription {
    const char* pluginId;
    const char* name;
    PluginKind kind;
    const int32_t* customDataTypes = nullptr; // blocks the engine links to each instance
    int32_t numCustomDataTypes = 0;
};

// Index 0: fills the record and returns 0; any other index: 1 and the record untouched. Only the
// fields this module sets are written, so a module without block types leaves them as handed over.
int32_t fillModuleInfo(const ModuleDescription& d, int64_t index, PluginInfoRecord* info);

// True when the id is byte for byte the module's plugin id.
bool isModulePluginId(const ModuleDescription& d, const char* pluginId);

// Destroys an instance through its object; a null record or object is ignored.
void deleteModuleInstance(PluginStruct* plugin);

template <class P>
PluginStruct* newModuleInstance(const ModuleDescription& d, const char* pluginId, Host* host) {
    if (!isModulePluginId(d, pluginId))
        return nullptr;
    if constexpr (std::is_base_of_v<SourcePlugin, P>) {
        P* p = new (std::nothrow) P();
        if (p == nullptr)
            return nullptr;
        p->setHost(host);
        return p->getPluginStruct();
    } else {
        P* p = new (std::nothrow) P(host);
        return p ? p->getPluginStruct() : nullptr;
    }
}

} // namespace zelvar::VIMOPluginSDK

#define ZV_VIMO_EXPORT extern "C" __attribute__((visibility("default")))

#define ZV_VIMO_MODULE(PluginClass, description)                                                   \
    ZV_VIMO_EXPORT int64_t getNumVimoPlugins() {                                                   \
        return 1;                                                                                  \
    }                                                                                              \
    ZV_VIMO_EXPORT int32_t fillVimoPluginInfo(int64_t index,                                       \
                                              ::zelvar::VIMOPluginSDK::PluginInfoRecord* info) {   \
        return ::zelvar::VIMOPluginSDK::fillModuleInfo(description, index, info);                  \
    }                                                                                              \
    ZV_VIMO_EXPORT ::zelvar::VIMOPluginSDK::PluginStruct* newInstance(                             \
        const char* pluginId, ::zelvar::VIMOPluginSDK::Host* host) {                               \
        return ::zelvar::VIMOPluginSDK::newModuleInstance<PluginClass>(description, pluginId,      \
                                                                       host);                      \
    }                                                                                              \
    ZV_VIMO_EXPORT void deleteInstance(::zelvar::VIMOPluginSDK::PluginStruct* plugin) {            \
        ::zelvar::VIMOPluginSDK::deleteModuleInstance(plugin);                                     \
    }
