// URLs of file-system paths, and the file references and names of the old file API.
#pragma once

#include "platform/cf/cf_string.h"

#include <cstdint>
#include <string>

namespace zelvar::cf {

class URL final : public Object {
public:
    // path: file-system bytes (UTF-8); base: folder that a relative path is resolved against.
    URL(std::string path, bool isDirectory, std::string base)
        : Object(kURLTypeID), path_(std::move(path)), isDirectory_(isDirectory),
          base_(std::move(base)) {}
    const std::string& path() const { return path_; }
    bool isDirectory() const { return isDirectory_; }
    // The path made absolute against the base when it is relative.
    std::string resolvedPath() const;

private:
    std::string path_;
    bool isDirectory_;
    std::string base_;
};

} // namespace zelvar::cf

using CFURLRef = const zelvar::cf::URL*;

// A reference to an existing file or folder.
struct FSRef {
    std::string path;
};

// A file name of at most 255 UTF-16 units.
struct HFSUniStr255 {
    uint16_t length;
    uint16_t unicode[255];
};

CFTypeID CFURLGetTypeID();

// A relative path is resolved against the working folder at the time of creation. Null for
// an empty path or one that holds a NUL.
CFURLRef CFURLCreateWithFileSystemPath(CFStringRef path, bool isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(const uint8_t* bytes, CFIndex length,
                                                 bool isDirectory);
// Null unless the reference names an existing item.
CFURLRef CFURLCreateFromFSRef(const FSRef* ref);

// Writes the path and a NUL; false when it does not fit in maxLength bytes.
bool CFURLGetFileSystemRepresentation(CFURLRef url, bool resolveAgainstBase, uint8_t* buffer,
                                      CFIndex maxLength);
// The path as a new string, or null when it is not UTF-8.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url);
// True when the URL names an existing item; fills ref.
bool CFURLGetFSRef(CFURLRef url, FSRef* ref);

// 0 and ref filled when something exists at path, else the system's error number.
int FSPathMakeRef(const uint8_t* path, FSRef* ref, bool* isDirectory);
