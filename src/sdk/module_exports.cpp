/*
 * Describes a module to the engine, matches plugin ids and destroys instances on behalf of the
 * exported entry points. An instance is made only for an id that equals the one in the
 * description, and it is later destroyed through the record the engine was given.
 */
#include "sdk/module_exports.h"

#include <cstdio>
#include <cstring>

namespace zelvar::VIMOPluginSDK {

namespace {

// A null text becomes an empty one and a long text is cut: of 300 bytes the first 255 are kept,
// leaving room for the terminator.
void copyInfoText(char (&field)[kInfoTextSize], const char* text) {
    const char* t = text ? text : "";
    const size_t n = strnlen(t, kInfoTextSize - 1);
    std::memcpy(field, t, n);
    field[n] = '\0';
}

} // namespace

int32_t fillModuleInfo(const ModuleDescription& d, int64_t index, PluginInfoRecord* info) {
    if (index != 0 || info == nullptr)
        return 1;
    copyInfoText(info->pluginId, d.pluginId);
    copyInfoText(info->name, d.name);
    char menu[kInfoTextSize];
    std::snprintf(menu, sizeof menu, "Zelvar\t%s", d.name ? d.name : "");
    copyInfoText(info->menu, menu);
    info->sdkVersion = kSDKVersion;
    info->kind = d.kind;
    if (d.kind == kSourcePlugin)
        info->flags = kSourcePluginFlags;
    if (d.numCustomDataTypes > 0 && d.customDataTypes != nullptr) {
        // The record has 8 slots, so a description with 10 types writes the first 8 and reports 8.
        const int32_t n =
            d.numCustomDataTypes < kMaxCustomDataTypes ? d.numCustomDataTypes : kMaxCustomDataTypes;
        for (int32_t i = 0; i < n; ++i)
            info->customDataTypes[i] = d.customDataTypes[i];
        info->numCustomDataTypes = n;
    }
    return 0;
}

bool isModulePluginId(const ModuleDescription& d, const char* pluginId) {
    return pluginId != nullptr && d.pluginId != nullptr && std::strcmp(pluginId, d.pluginId) == 0;
}

void deleteModuleInstance(PluginStruct* plugin) {
    if (plugin == nullptr || plugin->plugin == nullptr)
        return;
    // The record is a member of the object deleted here, so it is gone too.
    delete plugin->plugin;
}

} // namespace zelvar::VIMOPluginSDK
