// Installed plug-ins: registration and listing (empty forms in this library; the log
// reporter carries working ones) and the version of a bundle on disk.
#pragma once

#include <string>
#include <vector>

namespace zelvar {

// One registered plug-in.
struct PluginInfo {
    std::string id; // the key under which it is registered
    std::string path;
    std::string version;
};

// Does nothing; true.
bool registerVimoPlugin(const std::string& vendor, const std::string& product,
                        const std::string& format);
// Does nothing with the list; false. format is "VST" or "AU".
bool listPluginPathVersion(const std::string& vendor, const std::string& product,
                           std::vector<PluginInfo>& plugins, const std::string& format);
bool listVSTPathVersion(const std::string& vendor, const std::string& product,
                        std::vector<PluginInfo>& plugins);
bool listAUPathVersion(const std::string& vendor, const std::string& product,
                       std::vector<PluginInfo>& plugins);

// CFBundleVersion of the bundle folder's Contents/Info.plist, or "Can't get version.".
std::string MacGetBundleVersion(const std::string& bundlePath);

} // namespace zelvar
