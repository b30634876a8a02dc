/*
 * Turns path text, raw bytes or a file reference into URL objects, and URLs back into paths or
 * references. The creating calls meet in makeURL, which refuses unusable paths and stores the
 * working folder beside a relative one, so a later change of folder does not move the URL.
 * resolvedPath joins the two on demand. Only the calls that deal in FSRef check that the item
 * exists; the others take isDirectory as given.
 */
#include "platform/cf/cf_url.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvar::cf {

std::string URL::resolvedPath() const {
    if (!path_.empty() && path_[0] == '/')
        return path_;
    if (base_.empty())
        return path_;
    // Joins without doubling the slash: base "/" and path "a" give "/a", base "/b" gives "/b/a".
    // Parts such as ".." stay as they are.
    return base_ + (base_.back() == '/' ? "" : "/") + path_;
}

namespace {

std::string workingFolder() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // Only a buffer that is too small is worth another try. Sizes double from 4096 to 2097152
        // bytes, the last one tried; any other error gives an empty folder.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

CFURLRef makeURL(std::string path, bool isDirectory) {
    // A NUL inside would end the path early at c_str(), and CFURLGetFSRef would then look up a
    // different file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    std::string base = path[0] == '/' ? std::string() : workingFolder();
    return new URL(std::move(path), isDirectory, std::move(base));
}

} // namespace

} // namespace zelvar::cf

CFTypeID CFURLGetTypeID() {
    return zelvar::cf::kURLTypeID;
}

CFURLRef CFURLCreateWithFileSystemPath(CFStringRef path, bool isDirectory) {
    std::string bytes;
    if (!zelvar::cf::copyText(path, kCFStringEncodingUTF8, bytes))
        return nullptr;
    return zelvar::cf::makeURL(std::move(bytes), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(const uint8_t* bytes, CFIndex length,
                                                 bool isDirectory) {
    if (!bytes || length <= 0)
        return nullptr;
    return zelvar::cf::makeURL(
        std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
        isDirectory);
}

CFURLRef CFURLCreateFromFSRef(const FSRef* ref) {
    if (!ref)
        return nullptr;
    struct stat st {};
    if (::stat(ref->path.c_str(), &st) != 0)
        return nullptr;
    // stat follows links, so a link to a folder counts as a folder.
    return zelvar::cf::makeURL(ref->path, S_ISDIR(st.st_mode));
}

bool CFURLGetFileSystemRepresentation(CFURLRef url, bool resolveAgainstBase, uint8_t* buffer,
                                      CFIndex maxLength) {
    if (!url || !buffer || maxLength <= 0)
        return false;
    const std::string path = resolveAgainstBase ? url->resolvedPath() : url->path();
    if (path.size() + 1 > static_cast<size_t>(maxLength))
        return false;
    std::memcpy(buffer, path.data(), path.size());
    buffer[path.size()] = 0;
    return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url) {
    return url ? zelvar::cf::createStringUTF8(url->path()) : nullptr;
}

bool CFURLGetFSRef(CFURLRef url, FSRef* ref) {
    if (!url || !ref)
        return false;
    const std::string path = url->resolvedPath();
    bool isDirectory = false;
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), ref, &isDirectory) == 0;
}

int FSPathMakeRef(const uint8_t* path, FSRef* ref, bool* isDirectory) {
    if (!path || !*path)
        return ENOENT;
    struct stat st {};
    if (::stat(reinterpret_cast<const char*>(path), &st) != 0)
        return errno;
    if (ref)
        ref->path = reinterpret_cast<const char*>(path);
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return 0;
}
