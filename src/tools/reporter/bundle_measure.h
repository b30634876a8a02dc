// What the report measures of an engine bundle on disk.
#pragma once

#include <cstdint>
#include <string>

namespace zelvar::reporter {

// The sizes of every file below the folder, at any depth, summed in 32 bits (it wraps at
// 4 GiB, as the report has always shown it).
uint32_t GetFolderSize(const std::string& folder);

// For every file below the folder in order of full path: its name, a blank, its MD5 digest and
// a blank; "" for an empty or missing folder.
std::string MacGetBundleMD5(const std::string& folder);

// A folder with Contents/Info.plist: only such a folder is measured, so that an engine path
// of "/" or of the home folder is not read whole.
bool isBundleFolder(const std::string& path);

} // namespace zelvar::reporter
