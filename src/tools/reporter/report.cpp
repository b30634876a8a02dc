// The report of the configuration, the engine bundle and the machine, written into the
// reporter's log.
#include "tools/reporter/log_getter.h"

#include "base/config.h"
#include "base/plugin_listing.h"
#include "base/text_format.h"
#include "platform/cf/preferences.h"
#include "platform/system/system_probe.h"
#include "tools/common/engine_domain.h"
#include "tools/legacy/legacy_config.h"
#include "tools/legacy/legacy_logger.h"
#include "tools/reporter/bundle_measure.h"
#include "tools/reporter/plugin_listing.h"

#include <sstream>

namespace zelvar {

using legacy::logInfo;

namespace {

// Dotted form of a key path for messages: {"Products", "7", "vendor"} gives Products.7.vendor.
std::string keyPathText(const std::vector<std::string>& keyPath) {
    std::ostringstream text;
    text << keyPath;
    return text.str();
}

// Logs one lookup and passes its value on. A key that was not found comes back as an empty string,
// the same as a key holding an empty value; logRegKeysValue treats both as absent.
std::string reportValue(const std::string& domain, const std::string& keyText, bool found,
                        const std::string& value) {
    logInfo("    config : " + domain);
    logInfo("    key    : " + keyText);
    logInfo(found ? "    value  : " + value : std::string("    Not found."));
    logInfo("");
    return found ? value : std::string();
}

// Names each preference file of the domain that exists but cannot be read, with the cause:
// its keys would otherwise be logged only as not found.
void logUnreadablePreferences(const std::string& domain) {
    for (const cf::PreferenceScope scope :
         {cf::PreferenceScope::CurrentUser, cf::PreferenceScope::AnyUser}) {
        cf::PlistValue root;
        std::string why;
        if (cf::readPreferenceFile(domain, scope, root, &why) != cf::PlistFileStatus::Read &&
            !why.empty())
            legacy::logError("    cannot read " + why);
    }
}

// An absent value becomes "unknown"; a present zero is still printed as 0.
template <typename T> std::string orUnknown(const std::optional<T>& v) {
    if (!v)
        return "unknown";
    std::ostringstream text;
    text << *v;
    return text.str();
}

} // namespace

// Joins the keys with dots; an empty path prints nothing. The operand's type belongs to std, so
// code outside zelvar does not find this operator by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const std::vector<std::string>& keyPath) {
    for (size_t i = 0; i < keyPath.size(); ++i)
        out << (i ? "." : "") << keyPath[i];
    return out;
}

std::string getRegKeyValue(const std::string& domain, const std::string& key) {
    std::string value;
    const bool found = legacy::readConfigStringValue(domain, key, value, CONFIG_LEVEL_SYSTEM);
    return reportValue(domain, key, found, value);
}

// The lookup gets the path as separate elements; the dotted text is only for the log.
std::string getRegKeyValue(const std::string& domain, const std::vector<std::string>& keyPath) {
    std::string value;
    const bool found = legacy::readConfigStringValue(domain, keyPath, value, CONFIG_LEVEL_SYSTEM);
    return reportValue(domain, keyPathText(keyPath), found, value);
}

// Logs the engine's keys, then each product with its plug-ins, then lists the converters. On the
// way it fills enginePaths_ and products_; logFilesInfo goes through enginePaths_, so it must run
// after this. Neither list is cleared first: a second call on the same object appends to what is
// there.
void LogGetter::logRegKeysValue() {
    const std::string engine = engineConfigName();
    logInfo("Scan Registry:");
    step("Scan Registry");
    logInfo("");
    logUnreadablePreferences(engine);

    step("getRegKeyValue(" + engine + ", base_dir)");
    getRegKeyValue(engine, std::string("base_dir"));
    logInfo("");

    step("getRegKeyValue(" + engine + ", path)");
    if (const std::string path = getRegKeyValue(engine, std::string("path")); !path.empty())
        enginePaths_.push_back(path);
    logInfo("");

    logInfo("  Listing Products:");
    step("Listing Products");
    step("listConfigKeys(" + engine + ", Products...)");
    std::vector<std::string> ids;
    listConfigKeys(engine, std::string("Products"), ids, CONFIG_LEVEL_SYSTEM);
    for (const std::string& id : ids)
        products_.push_back(Product{id, "", "", ""});

    // By reference, because the loop fills in product, vendor and base_dir; a key that is not
    // found leaves the empty string set above.
    for (Product& p : products_) {
        logInfo("");
        logInfo("  " + p.id);
        const std::vector<std::string> productKey{"Products", p.id, "product"};
        step("getRegKeyValue(" + engine + ", " + keyPathText(productKey) + ")");
        if (const std::string v = getRegKeyValue(engine, productKey); !v.empty())
            p.product = v;
        const std::vector<std::string> vendorKey{"Products", p.id, "vendor"};
        step("getRegKeyValue(" + engine + ", " + keyPathText(vendorKey) + ")");
        if (const std::string v = getRegKeyValue(engine, vendorKey); !v.empty())
            p.vendor = v;
        logInfo("");

        // Vendor and product together name the product's own preference domain, so both must have
        // been read by now.
        const std::string domain = getConfigName(p.vendor, p.product);
        logUnreadablePreferences(domain);
        step("getRegKeyValue(" + domain + ", base_dir)");
        if (const std::string v = getRegKeyValue(domain, std::string("base_dir")); !v.empty())
            p.base_dir = v;
        logInfo("");

        for (const char* format : {"VST", "AU"}) {
            logInfo(std::string("    Listing plugins ") + format);
            step(std::string("Listing plugins ") + format);
            // New for each format: the listing functions append, so a shared vector would log the
            // VST entries again under AU.
            std::vector<PluginInfo> plugins;
            // Compared as std::string, since == on two char pointers compares addresses. The
            // reporter:: prefix picks the listings that read the configuration, not the base
            // library's empty ones.
            const bool any = std::string(format) == "VST"
                                 ? reporter::listVSTPathVersion(p.vendor, p.product, plugins)
                                 : reporter::listAUPathVersion(p.vendor, p.product, plugins);
            // Also the outcome when ids are registered but none has both a path and a version.
            if (!any) {
                logInfo(std::string("      no ") + format + " seems to be installed.");
                continue;
            }
            for (const PluginInfo& plugin : plugins) {
                logInfo("      id      : " + plugin.id);
                logInfo("      path    : " + plugin.path);
                logInfo("      version : " + plugin.version);
                logInfo("");
            }
        }
    }

    logInfo("");
    logInfo("  Listing Converters:");
    step("Listing Converters:");
    step("listConfigKeys(" + engine + ", Converters...)");
    std::vector<std::string> converters;
    listConfigStringKeys(engine, "Converters", converters, CONFIG_LEVEL_SYSTEM);
    logInfo("");
}

// Describes each engine path found by logRegKeysValue. Every step() comes before the call it
// announces, so its text names work about to start.
void LogGetter::logFilesInfo() {
    logInfo("Vimo info:");
    logInfo("");
    step("Getting Vimo info");
    for (const std::string& path : enginePaths_) {
        logInfo("  " + path);
        // Tested once and used twice below: a path that is no bundle folder gets size 0 and an
        // empty MD5, while version and time are asked for either way.
        const bool bundle = reporter::isBundleFolder(path);
        step("Get Vimo version");
        logInfo("  Version : " + MacGetBundleVersion(path));
        step("Get Vimo time");
        logInfo("  Time    : " + getFileTimeDetails(path));
        step("Get Vimo size");
        logInfo("  Size    : " + std::to_string(bundle ? reporter::GetFolderSize(path) : 0u));
        step("Get Vimo MD5");
        logInfo("  MD5     : " + (bundle ? reporter::MacGetBundleMD5(path) : std::string()));
    }
    logInfo("");
}

void LogGetter::logSystemInfo() {
    sys::SystemProbe& probe = sys::systemProbe();
    logInfo("System info:");
    logInfo("");
    step("Getting system info");
    logInfo("  Machine : " + orUnknown(probe.machine()));
    logInfo("  Model   : " + orUnknown(probe.model()));
    logInfo("  CPUs    : " + orUnknown(probe.activeCPUs()));
    logInfo("  CPU Hz  : " + orUnknown(probe.cpuFrequency()));
    logInfo("  Memory  : " + orUnknown(probe.physicalMemory()));
    logInfo("  Free    : " + orUnknown(probe.freeMemory()));
    int major = 0, minor = 0, patch = 0;
    // The numbers are used only when the call returns true; otherwise the line is left out. 5, 15
    // and 2 give 5.15.2.
    if (probe.osVersion(major, minor, patch))
        logInfo("  Kernel  : " + std::to_string(major) + "." + std::to_string(minor) + "." +
                std::to_string(patch));
    logInfo("");
}

} // namespace zelvar
