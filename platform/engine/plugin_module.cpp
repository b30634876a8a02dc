#include "platform/engine/plugin_module.h"

#include <dlfcn.h>

#include <cstring>

#include "sdk/custom_data.h"

namespace zelvar::engine {

using namespace VIMOPluginSDK;

const char* pluginKindName(PluginKind kind) {
    switch (kind) {
    case kEffectPlugin:
        return "effect";
    case kSourcePlugin:
        return "source";
    case kInstrumentPlugin:
        return "instrument";
    }
    return "unknown";
}

namespace {

// A text field of the record, or false when it has no NUL inside its 256 bytes.
bool readInfoText(const char (&field)[kInfoTextSize], std::string& out) {
    const size_t n = strnlen(field, kInfoTextSize);
    if (n == kInfoTextSize)
        return false;
    out.assign(field, n);
    return true;
}

bool isKnownBlockType(int32_t type) {
    using namespace Vimo::effect_plugin;
    return type == kLyricTextBlock || type == kPhoneticTextBlock || type == kPhonemeTableBlock;
}

std::string oneLine(const char* text) {
    std::string s = text ? text : "unknown error";
    for (char& c : s) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return s;
}

} // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->path_ = path;
    dlerror();
    // A bare file name means the file in the current folder, as for any other command-line
    // path; dlopen would search the system's library folders for it instead.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    m->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m->handle_ == nullptr) {
        error = "cannot load module " + path + ": " + oneLine(dlerror());
        return nullptr;
    }
    auto find = [&](const char* name) -> void* {
        void* sym = dlsym(m->handle_, name);
        if (sym == nullptr)
            error = "module " + path + " lacks the export " + name;
        return sym;
    };
    auto getNum = reinterpret_cast<GetNumVimoPluginsFn>(find("getNumVimoPlugins"));
    if (!getNum)
        return nullptr;
    auto fillInfo = reinterpret_cast<FillVimoPluginInfoFn>(find("fillVimoPluginInfo"));
    if (!fillInfo)
        return nullptr;
    m->newInstance_ = reinterpret_cast<NewInstanceFn>(find("newInstance"));
    if (!m->newInstance_)
        return nullptr;
    m->deleteInstance_ = reinterpret_cast<DeleteInstanceFn>(find("deleteInstance"));
    if (!m->deleteInstance_)
        return nullptr;

    if (getNum() < 1) {
        error = "module " + path + " holds no plugin";
        return nullptr;
    }
    auto record = std::make_unique<PluginInfoRecord>();
    std::memset(record.get(), 0, sizeof(PluginInfoRecord));
    if (fillInfo(0, record.get()) != 0) {
        error = "module " + path + " gives no info record for plugin 0";
        return nullptr;
    }
    ModuleInfo& info = m->info_;
    if (!readInfoText(record->pluginId, info.id) || info.id.empty()) {
        error = "module " + path + " has no valid plugin id in its info record";
        return nullptr;
    }
    if (!readInfoText(record->name, info.name) || !readInfoText(record->menu, info.menu)) {
        error = "module " + path + " has an unterminated name or menu in its info record";
        return nullptr;
    }
    info.sdkVersion = record->sdkVersion;
    if (info.sdkVersion != kSDKVersion) {
        error = "module " + path + " has SDK version " + std::to_string(info.sdkVersion) +
                ", expected " + std::to_string(kSDKVersion);
        return nullptr;
    }
    const int32_t kind = record->kind;
    if (kind != kEffectPlugin && kind != kSourcePlugin && kind != kInstrumentPlugin) {
        error = "module " + path + " has unknown plugin kind " + std::to_string(kind);
        return nullptr;
    }
    info.kind = static_cast<PluginKind>(kind);
    info.flags = record->flags;
    const int32_t n = record->numCustomDataTypes;
    if (n < 0 || n > kMaxCustomDataTypes) {
        error = "module " + path + " lists " + std::to_string(n) + " block types, at most " +
                std::to_string(kMaxCustomDataTypes) + " allowed";
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t type = record->customDataTypes[i];
        if (!isKnownBlockType(type)) {
            error = "module " + path + " lists unknown block type " + std::to_string(type);
            return nullptr;
        }
        info.blockTypes.push_back(type);
    }
    return m;
}

PluginModule::~PluginModule() {
    if (handle_)
        dlclose(handle_);
}

} // namespace zelvar::engine
