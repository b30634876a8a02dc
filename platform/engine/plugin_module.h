// A plugin module loaded from disk: its four exports and its checked info record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin_info.h"

namespace zelvar::engine {

struct ModuleInfo {
    std::string id;
    std::string name;
    std::string menu;
    int32_t sdkVersion = 0;
    int32_t flags = 0;
    VIMOPluginSDK::PluginKind kind = VIMOPluginSDK::kEffectPlugin;
    std::vector<int32_t> blockTypes; // in the order the module lists them
};

const char* pluginKindName(VIMOPluginSDK::PluginKind kind);

class PluginModule {
public:
    // Loads the module (RTLD_NOW | RTLD_LOCAL, so modules never bind to each other's code), finds
    // its exports and checks plugin 0's info record. Null with a one-line reason on failure.
    static std::unique_ptr<PluginModule> load(const std::string& path, std::string& error);
    ~PluginModule();

    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const std::string& path() const { return path_; }
    const ModuleInfo& info() const { return info_; }
    VIMOPluginSDK::NewInstanceFn newInstanceEntry() const { return newInstance_; }
    VIMOPluginSDK::DeleteInstanceFn deleteInstanceEntry() const { return deleteInstance_; }

private:
    PluginModule() = default;

    std::string path_;
    void* handle_ = nullptr;
    VIMOPluginSDK::NewInstanceFn newInstance_ = nullptr;
    VIMOPluginSDK::DeleteInstanceFn deleteInstance_ = nullptr;
    ModuleInfo info_;
};

} // namespace zelvar::engine
