/*
 * Maps a preference domain and scope to one property-list file and reads or changes that file
 * whole. Readers go through readPreferenceFile, take no lock and return copies. Changes go through
 * updatePreferenceFile, which locks the folder, reads the file, runs the caller's edit and saves
 * only if the edit reports a change. No state is kept between calls, so the files themselves are
 * all that callers share.
 */
#include "platform/cf/preferences.h"

#include "platform/cf/user_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace zelvar::cf {

namespace {

constexpr const char* kNoDictionary = "its top level is not a dictionary";

FolderDomain folderDomain(PreferenceScope scope) {
    return scope == PreferenceScope::CurrentUser ? FolderDomain::User : FolderDomain::System;
}

// Holds an exclusive lock on the Preferences folder while a file in it is read, changed and
// replaced, so that two processes changing one domain do not lose each other's keys.
class FolderLock {
public:
    // The lock is on the folder because a save replaces the file, and a lock on the old file would
    // not guard the new one. O_CLOEXEC matters as the lock belongs to the open file: a program
    // started meanwhile would inherit the descriptor and keep the lock after the destructor's
    // close.
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A signal can interrupt the wait for another holder, so the call is repeated until it
        // ends otherwise.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

} // namespace

bool isValidPreferenceDomain(const std::string& domain) {
    return !domain.empty() && domain[0] != '.' && domain.find('/') == std::string::npos &&
           domain.find('\0') == std::string::npos;
}

bool preferenceFilePath(const std::string& domain, PreferenceScope scope, bool create,
                        std::string& path) {
    if (!isValidPreferenceDomain(domain))
        return false;
    std::string folder;
    if (!findFolder(folderDomain(scope), FolderKind::Preferences, create, folder)) {
        // The file's place is known even while its folder does not exist.
        if (create)
            return false;
        std::string root = scope == PreferenceScope::CurrentUser ? homeDirectory() : systemRoot();
        if (root.empty())
            return false;
        // Trailing slashes go, and a lone "/" becomes empty, before the suffix is added: "/srv/u/"
        // gives "/srv/u/Library/Preferences" and "/" gives "/Library/Preferences".
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        folder = (root == "/" ? std::string() : root) + "/Library/Preferences";
    }
    path = folder + "/" + domain + ".plist";
    return true;
}

PlistFileStatus readPreferenceFile(const std::string& domain, PreferenceScope scope,
                                   PlistValue& out, std::string* why) {
    out = PlistValue::dictionary();
    std::string path;
    if (!preferenceFilePath(domain, scope, false, path))
        return PlistFileStatus::Missing;
    PlistValue root;
    std::string reason;
    PlistFileStatus status = readPlistFile(path, root, nullptr, &reason);
    // No file simply means no keys: out already holds the empty dictionary. readPlistFile reports
    // a file of zero bytes as Missing too, so it ends here as well.
    if (status == PlistFileStatus::Missing)
        return PlistFileStatus::Read;
    if (status == PlistFileStatus::Read && !root.isDictionary()) {
        status = PlistFileStatus::Damaged;
        reason = kNoDictionary;
    }
    if (status != PlistFileStatus::Read) {
        if (why)
            *why = path + ": " + reason;
        return status;
    }
    out = std::move(root);
    return PlistFileStatus::Read;
}

std::optional<PlistValue> copyPreferenceValue(const std::string& domain, const std::string& key,
                                              PreferenceScope scope) {
    PlistValue root;
    if (readPreferenceFile(domain, scope, root) != PlistFileStatus::Read)
        return std::nullopt;
    const PlistValue* value = root.find(key);
    // value points into the local root, so it is copied before root goes away.
    return value ? std::optional<PlistValue>(*value) : std::nullopt;
}

std::optional<PlistValue> copyAppPreferenceValue(const std::string& domain,
                                                 const std::string& key) {
    // The system's file is tried whenever the user's gives no value, whether the key is absent or
    // the file cannot be read.
    if (auto user = copyPreferenceValue(domain, key, PreferenceScope::CurrentUser))
        return user;
    return copyPreferenceValue(domain, key, PreferenceScope::AnyUser);
}

bool copyPreferenceKeyList(const std::string& domain, PreferenceScope scope,
                           std::vector<std::string>& keys) {
    PlistValue root;
    if (!isValidPreferenceDomain(domain) ||
        readPreferenceFile(domain, scope, root) != PlistFileStatus::Read)
        return false;
    keys = root.keys();
    return true;
}

PreferenceWrite updatePreferenceFile(const std::string& domain, PreferenceScope scope,
                                     const std::function<bool(PlistValue& root)>& edit,
                                     std::string* why) {
    const auto fail = [&](PreferenceWrite result, const std::string& reason) {
        if (why)
            *why = reason;
        return result;
    };
    if (!isValidPreferenceDomain(domain))
        return fail(PreferenceWrite::Refused, domain + ": not a name a preference file can have");
    std::string path;
    if (!preferenceFilePath(domain, scope, false, path))
        return fail(PreferenceWrite::Failed, "the preference folder is unknown");
    const std::string folder = path.substr(0, path.rfind('/'));
    // The folder is made only for a change, and the change is worked out again under the
    // folder's lock once it exists.
    const bool folderExists = ::access(folder.c_str(), F_OK) == 0;
    // Once taken, the lock lasts until the function returns, so it covers the read, the edit and
    // the save.
    std::optional<FolderLock> hold;
    if (folderExists)
        hold.emplace(folder);

    PlistValue root;
    // Used for a new file only; reading an existing one sets its own format here, and the save
    // keeps it.
    PlistFormat format = PlistFormat::XML;
    std::string reason;
    switch (readPlistFile(path, root, &format, &reason)) {
    case PlistFileStatus::Read:
        if (!root.isDictionary())
            return fail(PreferenceWrite::Damaged, path + ": " + kNoDictionary);
        break;
    case PlistFileStatus::Missing:
        root = PlistValue::dictionary();
        break;
    case PlistFileStatus::Unreadable:
        return fail(PreferenceWrite::Failed, path + ": " + reason);
    case PlistFileStatus::Damaged:
        return fail(PreferenceWrite::Damaged, path + ": " + reason);
    }
    if (!edit(root))
        return PreferenceWrite::Unchanged;
    if (!folderExists) {
        if (!preferenceFilePath(domain, scope, true, path))
            return fail(PreferenceWrite::Failed, "cannot make the folder " + folder);
        // The first pass ran without a lock, and another process may have written the file since,
        // so everything is read and edited again. edit can thus run twice, each time on a fresh
        // root, and must not rely on being called once. No lock is held here; holding one would
        // make the inner call wait for its own caller.
        return updatePreferenceFile(domain, scope, edit, why);
    }
    if (!writePlistFileAtomically(path, root, format, 0644, &reason))
        return fail(PreferenceWrite::Failed, path + ": " + reason);
    return PreferenceWrite::Saved;
}

PreferenceWrite setPreferenceValue(const std::string& domain, const std::string& key,
                                   const PlistValue* value, PreferenceScope scope) {
    return updatePreferenceFile(domain, scope, [&](PlistValue& root) {
        if (!value)
            return root.remove(key);
        const PlistValue* old = root.find(key);
        // An equal value counts as no change and spares the write. The kind is compared too, so
        // integer 1 does replace boolean true.
        if (old && *old == *value)
            return false;
        // Copied, not moved, since this edit may run a second time and needs the value again.
        root.set(key, *value);
        return true;
    });
}

} // namespace zelvar::cf
