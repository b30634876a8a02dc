// The earlier configuration store of the log reporter and the copier. It differs from the
// base library's: the key-path writer always writes the current user's preferences and never
// a path of one key, and the key-path reader has no fallback to the system's file.
#pragma once

#include "base/config.h"

#include <string>
#include <vector>

namespace zelvar::legacy {

using zelvar::CONFIG_LEVEL;
using zelvar::ConfigKeyPath;

// The application value (the user's, else the system's), else the current user's; a string
// of fewer than 2048 bytes. The level is ignored.
bool readConfigStringValue(const std::string& domain, const std::string& key, std::string& value,
                           CONFIG_LEVEL level);
// The string at the end of a key path. The first key's value is the application value at
// level 1, the current user's at any other level.
bool readConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                           std::string& value, CONFIG_LEVEL level);
// Writes for the current user, whatever the level, creating the dictionaries on the way. A
// path of fewer than two keys, a value on the way that is no dictionary, or an existing leaf
// that is no string: false, nothing written. Otherwise the result of saving.
bool writeConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                            const std::string& value, CONFIG_LEVEL level);
struct ConfigWrite {
    ConfigKeyPath keyPath;
    std::string value;
};
// Each write as writeConfigStringValue does it, in order, all in one save of the user's file,
// except that a path of one key also writes: a top-level string is added, or replaced when the
// value there is a string. written[i] tells whether writes[i] was made and saved.
void writeConfigStringValues(const std::string& domain, const std::vector<ConfigWrite>& writes,
                             std::vector<bool>& written, CONFIG_LEVEL level);
// The sorted union of the key names of the dictionary at the key path in the system's and
// the user's preference files, read directly. False for an empty path.
bool listAndMergeSystemUserConfigKeys(const std::string& domain, const ConfigKeyPath& keyPath,
                                      std::vector<std::string>& keys);

} // namespace zelvar::legacy
