/*
 * Makes Bundle objects from folder URLs and finds resources and Info.plist beneath them. A Bundle
 * stores nothing but its folder path, so those lookups go to the file system anew on each call.
 * Bundles and URLs returned here carry a reference that the caller must release.
 */
#include "platform/cf/cf_bundle.h"

#include <sys/stat.h>

namespace {

bool statPath(const std::string& path, bool& isFolder) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    isFolder = S_ISDIR(st.st_mode);
    return true;
}

CFURLRef urlOf(const std::string& path, bool isFolder) {
    return CFURLCreateFromFileSystemRepresentation(reinterpret_cast<const uint8_t*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isFolder);
}

// Optional texts of a resource name: null and empty are both "none".
bool textOf(CFStringRef s, std::string& out) {
    out.clear();
    return !s || zelvar::cf::copyText(s, kCFStringEncodingUTF8, out);
}

// A resource name or type must stay inside its folder.
bool isPlainName(const std::string& name) {
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

CFTypeID CFBundleGetTypeID() {
    return zelvar::cf::kBundleTypeID;
}

CFBundleRef CFBundleCreate(CFURLRef bundleURL) {
    if (!bundleURL)
        return nullptr;
    std::string folder = bundleURL->resolvedPath();
    // "/x/Foo//" becomes "/x/Foo", while a lone "/" is kept. Paths are built by appending
    // "/Contents", and the code loader uses the folder as a key, so one spelling matters.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    bool isFolder = false;
    if (!statPath(folder, isFolder) || !isFolder)
        return nullptr;
    return new zelvar::cf::Bundle(std::move(folder));
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    return bundle ? urlOf(bundle->folder(), true) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    return bundle ? urlOf(bundle->folder() + "/Contents/Resources", true) : nullptr;
}

// With subfolder "a/b", name "icon" and type "png" the path ends in
// Contents/Resources/a/b/icon.png. Null and empty type or subfolder are simply left out.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type,
                                 CFStringRef subfolder) {
    std::string nameText, typeText, subfolderText;
    if (!bundle || !name || !textOf(name, nameText) || !textOf(type, typeText) ||
        !textOf(subfolder, subfolderText))
        return nullptr;
    if (nameText.empty() || !isPlainName(nameText) || !isPlainName(typeText))
        return nullptr;
    // The subfolder may have several levels, none of which may climb out.
    for (size_t start = 0; start <= subfolderText.size();) {
        // For "a/b" the parts are "a" and then "b", where no slash is left and the loop ends.
        // After a trailing slash start equals the size, and substr then gives an empty part, which
        // passes.
        const size_t slash = subfolderText.find('/', start);
        const std::string part = subfolderText.substr(
            start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            return nullptr;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string path = bundle->folder() + "/Contents/Resources";
    if (!subfolderText.empty())
        path += "/" + subfolderText;
    path += "/" + nameText;
    if (!typeText.empty())
        path += "." + typeText;
    // The URL is told whether it names a folder, so the kind is taken from the disk along with the
    // existence check.
    bool isFolder = false;
    if (!statPath(path, isFolder))
        return nullptr;
    return urlOf(path, isFolder);
}

namespace zelvar::cf {

bool copyBundleInfoDictionary(CFBundleRef bundle, PlistValue& info) {
    if (!bundle)
        return false;
    // Read into a local first, so info is untouched on failure.
    PlistValue root;
    if (readPlistFile(bundle->folder() + "/Contents/Info.plist", root) != PlistFileStatus::Read ||
        !root.isDictionary())
        return false;
    info = std::move(root);
    return true;
}

} // namespace zelvar::cf
