/*
 * Works out where a folder lives under a home or system root and, on request, creates it.
 * findFolder picks the root by domain, trims it, appends the fixed subpath for the kind, then
 * either checks or makes the result. The two override strings are shared state guarded by
 * gOverrideLock; the lookups read them at call time, so a new override affects the next lookup but
 * not a path already handed out.
 */
#include "platform/cf/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvar::cf {

namespace {

std::mutex gOverrideLock;
std::string gHomeOverride;
std::string gSystemRootOverride;

std::string passwordHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null found when the user has no entry, so both are tested. The
    // entry's strings point into buffer; the return copies pw_dir before buffer is freed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::string();
    return found->pw_dir;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the last folder gets mode.
bool makeFolders(const std::string& path, mode_t mode) {
    if (path.empty())
        return false;
    if (isDirectory(path))
        return true;
    const auto slash = path.find_last_of('/');
    // For "/a/b/c" this recurses to "/a/b" and "/a", making each missing parent 0755 before its
    // child. The slash > 0 test ends the recursion at the top.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), 0755))
        return false;
    if (::mkdir(path.c_str(), mode) == 0)
        return true;
    // Another process may have made the folder since the check above; that counts as success, but
    // a plain file of that name does not.
    return errno == EEXIST && isDirectory(path);
}

} // namespace

std::string homeDirectory() {
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        if (!gHomeOverride.empty())
            return gHomeOverride;
    }
    const char* env = std::getenv("HOME");
    if (env && *env)
        return env;
    return passwordHome();
}

void setHomeDirectoryOverride(const std::string& path) {
    std::lock_guard<std::mutex> lock(gOverrideLock);
    gHomeOverride = path;
}

std::string passwordHomeDirectory() {
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        if (!gHomeOverride.empty())
            return gHomeOverride;
    }
    return passwordHome();
}

std::string systemRoot() {
    std::lock_guard<std::mutex> lock(gOverrideLock);
    return gSystemRootOverride.empty() ? std::string("/") : gSystemRootOverride;
}

void setSystemRootOverride(const std::string& path) {
    std::lock_guard<std::mutex> lock(gOverrideLock);
    gSystemRootOverride = path;
}

bool findFolder(FolderDomain domain, FolderKind kind, bool create, std::string& path) {
    std::string root = domain == FolderDomain::User ? homeDirectory() : systemRoot();
    if (root.empty())
        return false;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // "/" becomes an empty base, so the result is "/Library/Preferences" and not
    // "//Library/Preferences".
    const std::string base = root == "/" ? std::string() : root;
    std::string folder;
    mode_t mode = 0755;
    switch (kind) {
    case FolderKind::ApplicationSupport:
        folder = base + "/Library/Application Support";
        break;
    case FolderKind::Preferences:
        folder = base + "/Library/Preferences";
        break;
    case FolderKind::Desktop:
        if (domain != FolderDomain::User)
            return false;
        folder = base + "/Desktop";
        break;
    case FolderKind::TemporaryItems:
        if (domain != FolderDomain::User)
            return false;
        folder = base + "/Library/Caches/TemporaryItems";
        mode = 0700;
        break;
    }
    if (create ? !makeFolders(folder, mode) : !isDirectory(folder))
        return false;
    path = folder;
    return true;
}

} // namespace zelvar::cf
