// Copying and deleting files and folders, write-access tests and temporary names.
#pragma once

#include <cstdint>
#include <string>

namespace zelvar {

// Status codes in the low 32 bits of PCopyFile's result; the system's error number is in the
// high 32 bits.
enum PCopyFileStatus : uint32_t {
    kPCopyDone = 0,
    kPCopyRefused = 1, // permission error or an item of that name exists
    kPCopyBadName = 2, // the new name cannot be used (error field 999999)
    kPCopyOtherError = 5,
};

// Copies the file or folder at source into destination's folder under destination's last
// component. With overwrite an existing item of that name is replaced; a failed copy leaves
// it as it was.
uint64_t PCopyFile(const std::string& source, const std::string& destination, bool overwrite);

// Removes path/.DS_Store, then the (then empty) folder; true when the folder is gone.
bool PDeleteDirectory(const std::string& path);

// True when a file can be created in the folder.
bool directoryWriteAccess(const std::string& path);

// A file name in the temporary folder: "qvr", the clock's tick, the suffix. Not created.
std::string makeTempFileName(const std::string& suffix);

} // namespace zelvar
