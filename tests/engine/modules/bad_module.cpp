// Broken modules, one fault each (chosen by BAD_FAULT), for the engine's refusals.
#include <cstring>

#include "sdk/module_exports.h"

using namespace zelvar::VIMOPluginSDK;

#define BAD_MISSING_EXPORT 1
#define BAD_SDK_VERSION 2
#define BAD_REFUSES_ID 3
#define BAD_NULL_OBJECT 4
#define BAD_BLOCK_TYPE 5
#define BAD_UNTERMINATED_ID 6

namespace {
const char* const kId = "com.zelvar.test.bad";
PluginStruct gEmpty; // a record without a plugin object
} // namespace

ZV_VIMO_EXPORT int64_t getNumVimoPlugins() {
    return 1;
}

ZV_VIMO_EXPORT int32_t fillVimoPluginInfo(int64_t index, PluginInfoRecord* info) {
    if (index != 0)
        return 1;
    std::strcpy(info->pluginId, kId);
    std::strcpy(info->name, "Bad");
    std::strcpy(info->menu, "Zelvar\tBad");
    info->sdkVersion = BAD_FAULT == BAD_SDK_VERSION ? 1905 : kSDKVersion;
    info->kind = kEffectPlugin;
    if (BAD_FAULT == BAD_BLOCK_TYPE) {
        info->customDataTypes[0] = 12345;
        info->numCustomDataTypes = 1;
    }
    if (BAD_FAULT == BAD_UNTERMINATED_ID)
        std::memset(info->pluginId, 'x', sizeof info->pluginId);
    return 0;
}

ZV_VIMO_EXPORT PluginStruct* newInstance(const char* id, Host*) {
    if (BAD_FAULT == BAD_REFUSES_ID || std::strcmp(id, kId) != 0)
        return nullptr;
    return &gEmpty;
}

#if BAD_FAULT != BAD_MISSING_EXPORT
ZV_VIMO_EXPORT void deleteInstance(PluginStruct*) {}
#endif
