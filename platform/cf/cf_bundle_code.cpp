/*
 * Opens a bundle's executable on first use and finds functions in it. Both entry points go through
 * handleOf, which keeps one handle per bundle folder for the whole process, so separate Bundle
 * objects for the same folder share it.
 */
#include "platform/cf/cf_bundle_code.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace {

// Guards loaded(), and is held across dlopen so that two threads cannot both load the same folder.
std::mutex gLock;
// Folder -> handle; entries are never removed.
std::map<std::string, void*>& loaded() {
    static std::map<std::string, void*> handles;
    return handles;
}

void* handleOf(CFBundleRef bundle) {
    if (!bundle)
        return nullptr;
    std::lock_guard<std::mutex> lock(gLock);
    auto it = loaded().find(bundle->folder());
    if (it != loaded().end())
        return it->second;
    zelvar::cf::PlistValue info;
    if (!zelvar::cf::copyBundleInfoDictionary(bundle, info))
        return nullptr;
    const zelvar::cf::PlistValue* exe = info.find("CFBundleExecutable");
    // The name must stay inside Contents/MacOS.
    if (!exe || !exe->isString() || exe->text().empty() ||
        exe->text().find('/') != std::string::npos || exe->text() == "." || exe->text() == "..")
        return nullptr;
    const std::string path = bundle->folder() + "/Contents/MacOS/" + exe->text();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Only successes are stored, so a failed load is tried again at the next call.
    if (handle)
        loaded()[bundle->folder()] = handle;
    return handle;
}

} // namespace

bool CFBundleLoadExecutable(CFBundleRef bundle) {
    return handleOf(bundle) != nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name) {
    std::string text;
    if (!name || !zelvar::cf::copyText(name, kCFStringEncodingUTF8, text) || text.empty())
        return nullptr;
    void* handle = handleOf(bundle);
    return handle ? dlsym(handle, text.c_str()) : nullptr;
}
