/*
 * Reads a product's registered plug-ins from its system-level configuration and appends the
 * complete ones to the caller's list. The VST and AU forms differ only in the format name they
 * pass on.
 */
#include "tools/reporter/plugin_listing.h"

#include "base/config.h"
#include "tools/common/engine_domain.h"
#include "tools/legacy/legacy_config.h"

namespace zelvar::reporter {

bool listPluginPathVersion(const std::string& vendor, const std::string& product,
                           std::vector<PluginInfo>& plugins, const std::string& format) {
    const std::string domain = getConfigName(vendor, product);
    std::vector<std::string> ids;
    // A failed listing and an empty one end alike: false, with plugins untouched.
    if (!zelvar::listConfigKeys(domain, ConfigKeyPath{"Plugins", format}, ids,
                                CONFIG_LEVEL_SYSTEM) ||
        ids.empty())
        return false;
    bool appended = false;
    for (const std::string& id : ids) {
        PluginInfo info;
        info.id = id;
        // The version is read only after the path was found; an id lacking either is dropped and
        // the loop goes on.
        if (legacy::readConfigStringValue(domain, {"Plugins", format, id, "path"}, info.path,
                                          CONFIG_LEVEL_SYSTEM) &&
            legacy::readConfigStringValue(domain, {"Plugins", format, id, "version"}, info.version,
                                          CONFIG_LEVEL_SYSTEM)) {
            plugins.push_back(info);
            appended = true;
        }
    }
    return appended;
}

bool listVSTPathVersion(const std::string& vendor, const std::string& product,
                        std::vector<PluginInfo>& plugins) {
    // Qualified because PluginInfo lives in zelvar: argument-dependent lookup would also find the
    // base library's function of the same name.
    return reporter::listPluginPathVersion(vendor, product, plugins, "VST");
}

bool listAUPathVersion(const std::string& vendor, const std::string& product,
                       std::vector<PluginInfo>& plugins) {
    return reporter::listPluginPathVersion(vendor, product, plugins, "AU");
}

} // namespace zelvar::reporter
