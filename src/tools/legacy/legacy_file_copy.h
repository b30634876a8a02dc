// The file copy of the earlier base library.
#pragma once

#include <string>

namespace zelvar::legacy {

enum PCopyResult : int {
    kCopyDone = 0,
    kCopyRefused = 1, // permission error, read-only target, or the name exists (no overwrite)
    kCopyFailed = 2,  // anything else, a source that is no regular file included
};

// Copies the file at source to the full path destination (folder and file name), replacing
// an existing file when overwrite is set. The copy is written beside the destination and
// renamed over it, so a failed copy leaves an existing file as it was.
int PCopyFile(const std::string& source, const std::string& destination, bool overwrite);

} // namespace zelvar::legacy
