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
#define BAD_NO_PLUGINS 7
#define BAD_NO_INFO 8
#define BAD_UNKNOWN_KIND 9
#define BAD_TOO_MANY_TYPES 10
#define BAD_STRUCT_VERSION 11
#define BAD_EFFECT_WITH_RENDER 12
#define BAD_SOURCE_WITHOUT_RENDER 13

namespace {

const char* const kId = "com.zelvar.test.bad";

void noDispatch(PluginStruct*, PluginOpcodes1, void*, int32_t*) {}
void noProcess(PluginStruct*, float**, int32_t, const HDMIDIEvents*, HDMIDIEvents*,
               const SyncInfo*) {}
int32_t noRender(PluginStruct*, RenderingSession*, int32_t) {
    return 1;
}

// The record newInstance hands back: without a plugin object, or with entries that do not fit the
// kind or the SDK version. The engine must refuse it before it reaches the object, which these
// modules do not have.
alignas(16) unsigned char gNotAnObject[64];
PluginStruct makeRecord() {
    PluginStruct r;
    if (BAD_FAULT == BAD_NULL_OBJECT)
        return r;
    r.dispatch = &noDispatch;
    r.process = &noProcess;
    r.plugin = reinterpret_cast<Plugin*>(gNotAnObject);
    if (BAD_FAULT == BAD_STRUCT_VERSION)
        r.version = 1905;
    if (BAD_FAULT == BAD_EFFECT_WITH_RENDER)
        r.render = &noRender;
    return r;
}
PluginStruct gRecord = makeRecord();

} // namespace

ZV_VIMO_EXPORT int64_t getNumVimoPlugins() {
    return BAD_FAULT == BAD_NO_PLUGINS ? 0 : 1;
}

ZV_VIMO_EXPORT int32_t fillVimoPluginInfo(int64_t index, PluginInfoRecord* info) {
    if (index != 0 || BAD_FAULT == BAD_NO_INFO)
        return 1;
    std::strcpy(info->pluginId, kId);
    std::strcpy(info->name, "Bad");
    std::strcpy(info->menu, "Zelvar\tBad");
    info->sdkVersion = BAD_FAULT == BAD_SDK_VERSION ? 1905 : kSDKVersion;
    info->kind = kEffectPlugin;
    if (BAD_FAULT == BAD_UNKNOWN_KIND)
        info->kind = 7;
    if (BAD_FAULT == BAD_SOURCE_WITHOUT_RENDER) {
        info->kind = kSourcePlugin;
        info->flags = kSourcePluginFlags;
    }
    if (BAD_FAULT == BAD_BLOCK_TYPE) {
        info->customDataTypes[0] = 12345;
        info->numCustomDataTypes = 1;
    }
    if (BAD_FAULT == BAD_TOO_MANY_TYPES)
        info->numCustomDataTypes = 9;
    if (BAD_FAULT == BAD_UNTERMINATED_ID)
        std::memset(info->pluginId, 'x', sizeof info->pluginId);
    return 0;
}

ZV_VIMO_EXPORT PluginStruct* newInstance(const char* id, Host*) {
    if (BAD_FAULT == BAD_REFUSES_ID || std::strcmp(id, kId) != 0)
        return nullptr;
    return &gRecord;
}

#if BAD_FAULT != BAD_MISSING_EXPORT
ZV_VIMO_EXPORT void deleteInstance(PluginStruct*) {}
#endif
