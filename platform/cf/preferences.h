// Preferences: one property-list file per domain and scope, read and written whole on every
// call (no cache).
//
//   current user: <home>/Library/Preferences/<domain>.plist
//   any user:     <system root>/Library/Preferences/<domain>.plist
//
// The host dimension of the platform's preferences is folded into these two files. Readers
// of the application value search the user's file, then the system's. Every change is saved
// at once, atomically; its result is the save's.
#pragma once

#include "platform/cf/property_list.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvar::cf {

enum class PreferenceScope { CurrentUser, AnyUser };

// A domain becomes a file name: refused when empty, when it holds "/" or NUL, or begins
// with "." (which would also make "." and ".." of it).
bool isValidPreferenceDomain(const std::string& domain);

// The domain's file for the scope. False for a refused domain or when the folder's root is
// unknown; with create the Preferences folder is made when missing.
bool preferenceFilePath(const std::string& domain, PreferenceScope scope, bool create,
                        std::string& path);

// The root dictionary of the domain's file for the scope. A missing file is an empty
// dictionary (Read); a file that cannot be read or parsed, or whose root is no dictionary,
// is reported as such, with the file and the cause in why when given ("PATH: nesting too
// deep"), and out is left empty.
PlistFileStatus readPreferenceFile(const std::string& domain, PreferenceScope scope,
                                   PlistValue& out, std::string* why = nullptr);

// The value of a top-level key for the scope, or none.
std::optional<PlistValue> copyPreferenceValue(const std::string& domain, const std::string& key,
                                              PreferenceScope scope);
// The application value: the current user's value, else the system's.
std::optional<PlistValue> copyAppPreferenceValue(const std::string& domain, const std::string& key);
// The top-level keys of the scope's file in its order; false when the file cannot be had.
bool copyPreferenceKeyList(const std::string& domain, PreferenceScope scope,
                           std::vector<std::string>& keys);

enum class PreferenceWrite {
    Saved,     // changed and saved
    Unchanged, // nothing to change, nothing written
    Refused,   // the domain is not a valid file name
    Damaged,   // the existing file is no readable dictionary: kept as it is, nothing written
    Failed,    // the folder or file could not be written (permissions, full or read-only disk)
};

// Reads the scope's file (an empty dictionary when there is none), lets edit change its root
// dictionary, and saves it when edit returns true; all under a lock on the folder, so that
// writers of one domain do not lose each other's changes. A file that is a symbolic link stays
// one: the file it leads to is replaced. For Refused, Damaged and Failed, why (when given)
// names the file and the cause.
PreferenceWrite updatePreferenceFile(const std::string& domain, PreferenceScope scope,
                                     const std::function<bool(PlistValue& root)>& edit,
                                     std::string* why = nullptr);

// Sets (value) or removes (null) a top-level key and saves the file.
PreferenceWrite setPreferenceValue(const std::string& domain, const std::string& key,
                                   const PlistValue* value, PreferenceScope scope);

// True for Saved and Unchanged.
inline bool succeeded(PreferenceWrite w) {
    return w == PreferenceWrite::Saved || w == PreferenceWrite::Unchanged;
}

} // namespace zelvar::cf
