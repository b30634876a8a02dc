// The configuration store: strings and signed 32-bit numbers kept in preference domains
// ("com." + vendor + "." + product), at the top level or under nested dictionaries named by a
// key path. It keeps no state between calls. Every operation answers with a bool; an output
// string is replaced only on success, an output list is only appended to.
#pragma once

#include <string>
#include <vector>

namespace zelvar {

// Where a value is read or written.
enum CONFIG_LEVEL : int {
    CONFIG_LEVEL_USER = 0,        // the current user's preferences
    CONFIG_LEVEL_SYSTEM = 1,      // the system's preferences (any user)
    CONFIG_LEVEL_SYSTEM_FILE = 3, // the system's preference file, read directly
    CONFIG_LEVEL_USER_FILE = 4,   // the current user's preference file, read directly
};

using ConfigKeyPath = std::vector<std::string>;

// Strings read are at most 2047 UTF-8 bytes; a longer value cannot be read and a longer key
// name is left out of a listing.
constexpr size_t kConfigStringLimit = 2048;

// Level 4: the user's file directly, keys compared without regard to case (the last match
// wins). Otherwise the user's value, else the system's.
bool readConfigStringValue(const std::string& domain, const std::string& key, std::string& value,
                           CONFIG_LEVEL level);
// The string at the end of a key path. Level 1 starts from the user's or system's value, any
// other level from the user's; without a result the system's file is read directly (level 3).
bool readConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                           std::string& value, CONFIG_LEVEL level);
// A number that is a signed 32-bit integer without loss; the level is ignored.
bool readConfigIntValue(const std::string& domain, const std::string& key, int& value,
                        CONFIG_LEVEL level);

// Writers and deleters answer with the real result of saving the domain's file: a refused
// write (permissions, a full or read-only disk, a damaged file that is kept) is false.

// Top-level string or number for the current user; the level is ignored.
bool writeConfigStringValue(const std::string& domain, const std::string& key,
                            const std::string& value, CONFIG_LEVEL level);
bool writeConfigIntValue(const std::string& domain, const std::string& key, int value,
                         CONFIG_LEVEL level);
// Removes a top-level key of the current user's; true also when there was none.
bool deleteConfigValue(const std::string& domain, const std::string& key, CONFIG_LEVEL level);

// A string at a key path of one to three keys, creating the dictionaries on the way; for any
// user at level 1, else for the current user. False for other lengths, and when a value on
// the way is not a dictionary (it is left as it is).
bool writeConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                            const std::string& value, CONFIG_LEVEL level);
// One string at a key path, and the writes of one domain, for writeConfigStringValues.
struct ConfigStringWrite {
    ConfigKeyPath keyPath;
    std::string value;
};
struct ConfigDomainWrites {
    std::string domain;
    std::vector<ConfigStringWrite> writes;
};
// Key-path writes in several domains, all of them or none. Each domain's writes are made as
// the key-path writer makes each, in one save of its file, domain after domain. When one
// cannot be made (a path of other than one to three keys, text that is not UTF-8, a value on
// the way that is no dictionary) or a file cannot be read or saved, the domains saved before
// are put back: each written key path holds again what it held, and a dictionary made on the
// way is removed (other keys, changed meanwhile by someone else, are kept). False with why
// naming the domain or file and the cause, and ending "; nothing was changed" or naming a
// domain that could not be put back.
bool writeConfigStringValues(const std::vector<ConfigDomainWrites>& changes, CONFIG_LEVEL level,
                             std::string& why);
// Removes key from the dictionary at a key path of up to two keys (the top level for an empty
// path); scope as for the key-path writer. True also when there was nothing to remove.
bool deleteConfigKey(const std::string& domain, const ConfigKeyPath& keyPath,
                     const std::string& key, CONFIG_LEVEL level);
// Does nothing; false.
bool deleteConfigKey(const std::string& domain, const std::string& key, CONFIG_LEVEL level);

// Does nothing; false.
bool listConfigStringKeys(const std::string& domain, const std::string& key,
                          std::vector<std::string>& keys, CONFIG_LEVEL level);
// Keys of the top-level dictionary under key ("Root" for an empty key), in its order; true
// when at least one was appended.
bool listConfigKeys(const std::string& domain, const std::string& key,
                    std::vector<std::string>& keys, CONFIG_LEVEL level);
// Keys of the dictionary at a key path of the current user's (an empty path lists the
// domain's top-level keys, true whenever the list could be had).
bool listConfigKeys(const std::string& domain, const ConfigKeyPath& keyPath,
                    std::vector<std::string>& keys, CONFIG_LEVEL level);
// The byte-ordered union of the keys of the top-level dictionary under key (compared without
// regard to case) in the system's and the user's files; true when it is not empty.
bool listAndMergeSystemUserConfigKeys(const std::string& domain, const std::string& key,
                                      std::vector<std::string>& keys);

} // namespace zelvar
