/*
 * Answers plug-in registration and listing calls with fixed results, and reads a bundle's version
 * from disk. The version lookup goes from path text to CF string, URL, bundle and information
 * dictionary; a failure at any step returns the fallback text.
 */
#include "base/plugin_listing.h"

#include "base/cf_wrappers.h"

namespace zelvar {

bool registerVimoPlugin(const std::string&, const std::string&, const std::string&) {
    return true;
}

bool listPluginPathVersion(const std::string& vendor, const std::string& product,
                           std::vector<PluginInfo>&, const std::string&) {
    const std::string domain = "com." + vendor + "." + product;
    (void)domain;
    return false;
}

bool listVSTPathVersion(const std::string& vendor, const std::string& product,
                        std::vector<PluginInfo>& plugins) {
    // The outcome is that of listPluginPathVersion: false, with plugins unchanged.
    return listPluginPathVersion(vendor, product, plugins, "VST");
}

bool listAUPathVersion(const std::string& vendor, const std::string& product,
                       std::vector<PluginInfo>& plugins) {
    return listPluginPathVersion(vendor, product, plugins, "AU");
}

std::string MacGetBundleVersion(const std::string& bundlePath) {
    std::string version = "Can't get version.";
    CFStringWrapper path(bundlePath, kCFStringEncodingUTF8, false);
    if (!path.getCFStringRef())
        return version;
    CFURLWrapper url(path.getCFStringRef(), true);
    if (!url.getCFURLRef())
        return version;
    // CFBundleCreate hands over a reference that must be released once. Past the null check below,
    // a new early return would have to release it too.
    CFBundleRef bundle = CFBundleCreate(url.getCFURLRef());
    if (!bundle)
        return version;
    cf::PlistValue info;
    if (cf::copyBundleInfoDictionary(bundle, info)) {
        // The version must be a string of at most 1023 bytes without an embedded NUL; otherwise
        // the fallback text stays.
        const cf::PlistValue* v = info.find("CFBundleVersion");
        // Converted into a 1024-byte buffer, its NUL included.
        if (v && v->isString() && v->text().size() < 1024 &&
            v->text().find('\0') == std::string::npos)
            version = v->text();
    }
    CFRelease(bundle);
    return version;
}

} // namespace zelvar
