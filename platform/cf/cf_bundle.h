// Bundles: a folder with its resources under Contents/Resources, its information under
// Contents/Info.plist and its shared object in Contents/MacOS.
#pragma once

#include "platform/cf/cf_url.h"
#include "platform/cf/property_list.h"

#include <string>

namespace zelvar::cf {

class Bundle final : public Object {
public:
    // folder: absolute path of the bundle's folder, without a trailing "/".
    explicit Bundle(std::string folder) : Object(kBundleTypeID), folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

} // namespace zelvar::cf

using CFBundleRef = const zelvar::cf::Bundle*;

CFTypeID CFBundleGetTypeID();

// The bundle of the folder the URL names; null when no folder is there.
CFBundleRef CFBundleCreate(CFURLRef bundleURL);
// The bundle's own folder.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// Contents/Resources of the bundle, whether it exists or not.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// Contents/Resources[/subfolder]/name[.type] when something exists there, else null. type
// and subfolder may be null or empty; name must be a plain name (no "/", not "." or "..").
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type,
                                 CFStringRef subfolder);

namespace zelvar::cf {

// The bundle's information dictionary, Contents/Info.plist (XML or binary). False when the
// file is missing or damaged or its root is no dictionary.
bool copyBundleInfoDictionary(CFBundleRef bundle, PlistValue& info);

} // namespace zelvar::cf
