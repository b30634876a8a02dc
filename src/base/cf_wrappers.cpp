/*
 * Creates CoreFoundation strings and URLs from C++ data and copies them back out. The constructors
 * store whatever the create or copy call returned, null included, so a failed construction shows
 * only later, when a getter returns false. The getCString variants differ just in the buffer size
 * they hand to one shared conversion, which touches the output only after success.
 */
#include "base/cf_wrappers.h"

#include <cstring>
#include <vector>

namespace zelvar {

namespace {

// The second attempt reads the same bytes in the system encoding. The caller owns the result,
// which can still be null.
CFStringRef createWithRetry(const uint8_t* bytes, size_t n, CFStringEncoding encoding, bool retry) {
    CFStringRef s = CFStringCreateWithBytes(bytes, static_cast<CFIndex>(n), encoding, false);
    if (!s && retry)
        s = CFStringCreateWithBytes(bytes, static_cast<CFIndex>(n), CFStringGetSystemEncoding(),
                                    false);
    return s;
}

bool convertInto(CFStringRef s, size_t bufferSize, std::string& out, CFStringEncoding encoding) {
    if (!s)
        return false;
    // The size counts the NUL, so a 64-byte buffer takes at most 63 bytes of converted text.
    std::vector<char> buffer(bufferSize, 0);
    if (!CFStringGetCString(s, buffer.data(), static_cast<CFIndex>(bufferSize), encoding))
        return false;
    // The assignment copies up to the first NUL, not the whole buffer.
    out = buffer.data();
    return true;
}

} // namespace

CFStringWrapper::CFStringWrapper(const char* text, CFStringEncoding encoding, bool retry)
    : ref_(text ? createWithRetry(reinterpret_cast<const uint8_t*>(text), std::strlen(text),
                                  encoding, retry)
                : nullptr) {}

// The length comes from the string object, so a NUL inside the text is handed on instead of ending
// it.
CFStringWrapper::CFStringWrapper(const std::string& text, CFStringEncoding encoding, bool retry)
    : ref_(createWithRetry(reinterpret_cast<const uint8_t*>(text.data()), text.size(), encoding,
                           retry)) {}

CFStringWrapper::CFStringWrapper(const std::wstring& text, CFStringEncoding /*encoding*/,
                                 bool retry)
    : ref_(nullptr) {
    static_assert(sizeof(wchar_t) == 4, "wide text is read as four bytes per character");
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 4);
    for (wchar_t w : text) {
        const uint32_t c = static_cast<uint32_t>(w);
        // Shifting writes the low byte first on a machine of either byte order: L'A' (0x41) gives
        // 41 00 00 00, which matches the UTF-32LE encoding named below.
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<uint8_t>(c >> (8 * k)));
    }
    // The helper gets false for retry, so that the fallback is tried once, by the test below.
    ref_ = createWithRetry(bytes.data(), bytes.size(), kCFStringEncodingUTF32LE, false);
    if (!ref_ && retry)
        ref_ = createWithRetry(bytes.data(), bytes.size(), CFStringGetSystemEncoding(), false);
}

bool CFStringWrapper::getCString64(std::string& out, CFStringEncoding encoding) const {
    return convertInto(ref_, 64, out, encoding);
}
bool CFStringWrapper::getCString256(std::string& out, CFStringEncoding encoding) const {
    return convertInto(ref_, 256, out, encoding);
}
bool CFStringWrapper::getCString512(std::string& out, CFStringEncoding encoding) const {
    return convertInto(ref_, 512, out, encoding);
}
bool CFStringWrapper::getCString1024(std::string& out, CFStringEncoding encoding) const {
    return convertInto(ref_, 1024, out, encoding);
}
bool CFStringWrapper::getCString2048(std::string& out, CFStringEncoding encoding) const {
    return convertInto(ref_, 2048, out, encoding);
}
bool CFStringWrapper::getCStringPath(std::string& out, CFStringEncoding encoding) const {
    return getCString1024(out, encoding);
}

bool CFStringWrapper::getCharacters(HFSUniStr255& record) const {
    std::memset(&record, 0, sizeof record);
    if (!ref_)
        return false;
    // The length counts UTF-16 units, so a character outside the basic plane uses two of the 255.
    const CFIndex length = CFStringGetLength(ref_);
    // A longer name cannot be held whole; cutting it could split a surrogate pair or name
    // another file, so it is refused.
    if (length > 255)
        return false;
    record.length = static_cast<uint16_t>(length);
    CFStringGetCharacters(ref_, 0, length, record.unicode);
    return true;
}

CFURLWrapper::CFURLWrapper(CFStringRef path, bool isFolder)
    : ref_(CFURLCreateWithFileSystemPath(path, isFolder)) {}

CFURLWrapper::CFURLWrapper(const uint8_t* path, CFIndex length, bool isFolder)
    : ref_(CFURLCreateFromFileSystemRepresentation(path, length, isFolder)) {}

CFURLWrapper::CFURLWrapper(const FSRef& ref) : ref_(CFURLCreateFromFSRef(&ref)) {}

// Both calls follow the Copy rule and return a reference the wrapper owns, so either choice ends
// in the same release.
CFURLWrapper::CFURLWrapper(CFBundleRef bundle, bool resources)
    : ref_(resources ? CFBundleCopyResourcesDirectoryURL(bundle) : CFBundleCopyBundleURL(bundle)) {}

CFURLWrapper::CFURLWrapper(CFBundleRef bundle, CFStringRef name, CFStringRef type,
                           CFStringRef subfolder)
    : ref_(CFBundleCopyResourceURL(bundle, name, type, subfolder)) {}

bool CFURLWrapper::getFSRef(FSRef& ref) const {
    return ref_ && CFURLGetFSRef(ref_, &ref);
}

bool CFURLWrapper::getFileSystemRepresentation(std::string& out) const {
    if (!ref_)
        return false;
    std::vector<uint8_t> buffer(1024, 0);
    const bool ok = CFURLGetFileSystemRepresentation(ref_, true, buffer.data(), 1024);
    // Without a URL the method has already returned, so out is replaced only when a conversion was
    // tried.
    out = ok ? reinterpret_cast<const char*>(buffer.data()) : "";
    return ok;
}

bool CFTypeWrapper::getCString2048(std::string& out, CFStringEncoding encoding) const {
    // A CFTypeRef can refer to an object of any CoreFoundation type, so the type ID must be
    // compared before the cast to a string reference.
    if (!ref_ || CFGetTypeID(ref_) != CFStringGetTypeID())
        return false;
    return convertInto(static_cast<CFStringRef>(ref_), 2048, out, encoding);
}

} // namespace zelvar
