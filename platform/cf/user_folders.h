// Where the user's and the system's folders live on this machine.
//
// The user's folders sit under <home>/Library/... as they do on the system this code came
// from; the system's under <system root>/Library/.... Both roots can be replaced for tests,
// which must never write the machine's own folders.
#pragma once

#include <string>

namespace zelvar::cf {

// Home of the current user: the override when one is set, else $HOME, else the password
// database's entry for the real user id.
std::string homeDirectory();
// "" returns to the default.
void setHomeDirectoryOverride(const std::string& path);

// Home of the real user id from the password database (ignores $HOME), or the override.
std::string passwordHomeDirectory();

// Root of the system's folders, "/" by default.
std::string systemRoot();
void setSystemRootOverride(const std::string& path);

enum class FolderDomain { User, System };
enum class FolderKind {
    ApplicationSupport, // Library/Application Support
    Preferences,        // Library/Preferences
    Desktop,            // Desktop (user domain only)
    TemporaryItems,     // Library/Caches/TemporaryItems, private to the user (user domain only)
};

// Path of a folder, created (with its parents) when create is set. False when the folder has
// no place in that domain, the root is unknown, or it is missing and cannot be created.
bool findFolder(FolderDomain domain, FolderKind kind, bool create, std::string& path);

} // namespace zelvar::cf
