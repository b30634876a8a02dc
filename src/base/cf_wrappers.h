// Owning holders of CoreFoundation references: each releases what it holds when it goes out
// of scope, so that every way out of a function frees its objects.
#pragma once

#include "platform/cf/cf_bundle.h"
#include "platform/cf/cf_number.h"
#include "platform/cf/cf_string.h"
#include "platform/cf/cf_url.h"

#include <string>

namespace zelvar {

class CFStringWrapper {
public:
    // Adopts the reference (no extra retain).
    explicit CFStringWrapper(CFStringRef s = nullptr) : ref_(s) {}
    // The bytes in the encoding; when that fails and retry is set, in the system's text
    // encoding; when both fail the wrapper holds none.
    CFStringWrapper(const char* text, CFStringEncoding encoding, bool retry);
    CFStringWrapper(const std::string& text, CFStringEncoding encoding, bool retry);
    // The wide text's bytes (four per character) read as UTF-32 little-endian whatever the
    // encoding says; with retry, the same bytes in the system's text encoding.
    CFStringWrapper(const std::wstring& text, CFStringEncoding encoding, bool retry);
    ~CFStringWrapper() { CFRelease(ref_); }
    CFStringWrapper(const CFStringWrapper&) = delete;
    CFStringWrapper& operator=(const CFStringWrapper&) = delete;

    CFStringRef getCFStringRef() const { return ref_; }
    // Takes a new reference; only for a wrapper that holds none (the held one is not released).
    void reset(CFStringRef s) { ref_ = s; }

    // Converts into a zero-filled buffer of 64..2048 bytes. False when none is held or the
    // text (plus its NUL) does not fit or convert; out is then unchanged.
    bool getCString64(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;
    bool getCString256(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;
    bool getCString512(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;
    bool getCString1024(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;
    bool getCString2048(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;
    bool getCStringPath(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;

    // Clears the whole record, then copies the UTF-16 units. False when none is held, and
    // when the string is longer than the record's 255 units (the record then stays empty).
    bool getCharacters(HFSUniStr255& record) const;

private:
    CFStringRef ref_;
};

class CFURLWrapper {
public:
    explicit CFURLWrapper(CFURLRef url = nullptr) : ref_(url) {}
    CFURLWrapper(CFStringRef path, bool isFolder);
    CFURLWrapper(const uint8_t* path, CFIndex length, bool isFolder);
    explicit CFURLWrapper(const FSRef& ref);
    // The bundle's resources folder when resources is set, otherwise the bundle's own folder.
    CFURLWrapper(CFBundleRef bundle, bool resources);
    // A resource of the bundle (Contents/Resources[/subfolder]/name.type); none when missing.
    CFURLWrapper(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subfolder);
    ~CFURLWrapper() { CFRelease(ref_); }
    CFURLWrapper(const CFURLWrapper&) = delete;
    CFURLWrapper& operator=(const CFURLWrapper&) = delete;

    CFURLRef getCFURLRef() const { return ref_; }
    // False when none is held or nothing exists at the URL.
    bool getFSRef(FSRef& ref) const;
    // The path resolved against its base, converted through a 1024-byte buffer; out is set in
    // any case (empty when nothing could be written). False when none is held or it failed.
    bool getFileSystemRepresentation(std::string& out) const;

private:
    CFURLRef ref_;
};

class CFTypeWrapper {
public:
    explicit CFTypeWrapper(CFTypeRef object = nullptr) : ref_(object) {}
    ~CFTypeWrapper() { CFRelease(ref_); }
    CFTypeWrapper(const CFTypeWrapper&) = delete;
    CFTypeWrapper& operator=(const CFTypeWrapper&) = delete;

    CFTypeRef getCFTypeRef() const { return ref_; }
    void reset(CFTypeRef object) { ref_ = object; }
    // False when none is held or the object is not a string.
    bool getCString2048(std::string& out, CFStringEncoding encoding = kCFStringEncodingUTF8) const;

private:
    CFTypeRef ref_;
};

} // namespace zelvar
