/*
 * Converts text to UTF-8 by wrapping it in a CFString under its source encoding and copying it out
 * again. The QVRSConv overloads report failure as marker text in the result, so a caller must
 * compare to notice it, while localToFileSystem falls back to its input.
 */
#include "base/text_conversion.h"

#include "base/cf_wrappers.h"

namespace zelvar {

std::string QVRSConv(const std::string& text, unsigned kind) {
    if (kind != 12)
        return text;
    CFStringWrapper s(text, kCFStringEncodingWindowsLatin1, false);
    std::string out;
    if (!cf::copyText(s.getCFStringRef(), kCFStringEncodingUTF8, out))
        return "QVRSConv_ERROR6";
    return out;
}

std::string QVRSConv(const std::wstring& text, unsigned /*kind*/) {
    CFStringWrapper s(text, kCFStringEncodingUTF32LE, false);
    std::string out;
    if (!cf::copyText(s.getCFStringRef(), kCFStringEncodingUTF8, out))
        return "QVRSConv_ERROR8";
    return out;
}

std::string localToFileSystem(const std::string& path) {
    CFStringWrapper s(path, CFStringGetSystemEncoding(), false);
    std::string out;
    if (!cf::copyText(s.getCFStringRef(), kCFStringEncodingUTF8, out))
        return path;
    return out;
}

} // namespace zelvar
