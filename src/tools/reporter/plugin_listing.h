// The registered plug-ins of a product, as the reporter lists them (the base library keeps
// empty forms of the same names).
#pragma once

#include "base/plugin_listing.h"

#include <string>
#include <vector>

namespace zelvar::reporter {

using zelvar::PluginInfo;

// Appends { id, path, version } for every id under Plugins/format of the product's domain that
// has both; true when one was appended.
bool listPluginPathVersion(const std::string& vendor, const std::string& product,
                           std::vector<PluginInfo>& plugins, const std::string& format);
bool listVSTPathVersion(const std::string& vendor, const std::string& product,
                        std::vector<PluginInfo>& plugins);
bool listAUPathVersion(const std::string& vendor, const std::string& product,
                       std::vector<PluginInfo>& plugins);

} // namespace zelvar::reporter
