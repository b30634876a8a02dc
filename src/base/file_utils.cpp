/*
 * Thin helpers over the system's file calls, which report failure through plain return values
 * instead of exceptions or log lines. The temporary folder's path is the only state kept between
 * calls, and a mutex guards it. PGetVolumeUIDForPath finds the mount a path lies on by reading the
 * kernel's mount table, and startBrowser and startEditor check or adjust their argument before
 * launchOpener hands it to a separate process.
 */
#include "base/file_utils.h"

#include "base/path_utils.h"
#include "platform/cf/user_folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelvar {

// Any kind of item counts. stat follows links, so a link whose target is missing counts as not
// existing.
bool fileExists(const std::string& path, bool /*isFile*/) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool directoryExists(const std::string& path) {
    return fileExists(path, false);
}

// Removes a symbolic link itself, not its target.
int PDeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : -1;
}

// Seconds since 1970; 0 also stands for an item that cannot be examined.
long fileDate(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : 0;
}

// An empty file and one that cannot be examined both give 0. ConsoleLogger::init relies on this to
// skip the copy of the old log in either case.
uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Returns an empty string when the folder cannot be found. Only a found path is cached, so a
// failure is tried again at the next call.
std::string getTempDir() {
    static std::mutex lock;
    static std::string cached;
    std::lock_guard<std::mutex> guard(lock);
    if (cached.empty()) {
        std::string found;
        if (cf::findFolder(cf::FolderDomain::User, cf::FolderKind::TemporaryItems, true, found))
            cached = found;
    }
    return cached;
}

namespace {
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

// Creates missing parents first by calling itself: for "/a/b/c" with only "/a" present, "/a/b" is
// made and then "/a/b/c". Returns 0 on success and 2 on failure; parents already made stay when a
// later step fails.
int PCreateDir(const std::string& path) {
    if (path.empty())
        return 2;
    const std::string parent = getPathFromFile(path);
    if (!parent.empty() && !fileExists(parent, false) && PCreateDir(parent) != 0)
        return 2;
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    // "Already there" counts only when what is there is a folder.
    return errno == EEXIST && isDirectory(path) ? 0 : 2;
}

namespace {

// Undoes the octal escapes (\040 for a blank...) of /proc/self/mountinfo.
std::string unescapeMountPath(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound ensures that three characters follow the backslash. One not followed by three
        // octal digits is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string digits = s.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                // With the loop's own step this passes all four characters of the escape.
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The slash test keeps "/mnt/ab" from counting as under "/mnt/a". The root needs its own case
// because it already ends in a slash.
bool isUnder(const std::string& path, const std::string& mount) {
    if (mount == "/")
        return true;
    return path.compare(0, mount.size(), mount) == 0 &&
           (path.size() == mount.size() || path[mount.size()] == '/');
}

} // namespace

// The identifier returned is the mount point's path, the longest one that contains the resolved
// path. out is changed only on success.
bool PGetVolumeUIDForPath(const std::string& path, std::string& out, bool /*isFolder*/) {
    if (path.empty())
        return false;
    char resolved[PATH_MAX];
    // Links are resolved first, so the answer is the mount of the real item; a path that does not
    // exist fails here.
    if (!::realpath(path.c_str(), resolved))
        return false;
    std::ifstream mounts("/proc/self/mountinfo");
    if (!mounts)
        return false;
    std::string best;
    std::string line;
    while (std::getline(mounts, line)) {
        // Fields: id parent major:minor root mount-point ...
        size_t pos = 0;
        // Each pass steps over one field and its blank. In "36 35 98:0 / /mnt/a rw" pos goes 3, 6,
        // 11, 13 and ends at the start of "/mnt/a".
        for (int field = 0; field < 4 && pos != std::string::npos; ++field) {
            pos = line.find(' ', pos);
            if (pos != std::string::npos)
                ++pos;
        }
        if (pos == std::string::npos)
            continue;
        const size_t endPos = line.find(' ', pos);
        const std::string mount = unescapeMountPath(line.substr(pos, endPos - pos));
        // For "/home/x" both "/" and "/home" match, and the longer one wins whatever their order
        // in the table.
        if (isUnder(resolved, mount) && mount.size() >= best.size())
            best = mount;
    }
    if (best.empty())
        return false;
    out = best;
    return true;
}

// Gives the item the owner, group and permission bits of the folder that holds it. Nothing is
// reported: if either cannot be examined, the item stays as it was.
void fixFilePermission(const std::string& folder, const std::string& name) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return;
    const std::string item = folder + "/" + name;
    struct stat target {};
    if (::lstat(item.c_str(), &target) != 0)
        return;
    // Ownership first: chown may clear set-id bits that chmod then restores.
    if (::lchown(item.c_str(), st.st_uid, st.st_gid) != 0) {
        // Not the owner: the permissions can still be copied.
    }
    // chmod follows links, so for a link it would change the target instead.
    if (!S_ISLNK(target.st_mode))
        (void)::chmod(item.c_str(), st.st_mode & 07777);
}

std::string getSandboxResourcePath() {
    return std::string();
}

namespace {

// Starts the desktop's opener detached (double fork, so no zombie is left), with the
// argument passed as is: no shell ever sees it.
void launchOpener(const std::string& argument) {
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        // The middle process exits at once, which leaves the opener to be adopted and reaped by
        // the system. If exec fails, the inner process falls through to _exit as well and never
        // returns into the program's own code.
        if (::fork() == 0) {
            std::vector<char*> argv{const_cast<char*>("xdg-open"),
                                    const_cast<char*>(argument.c_str()), nullptr};
            ::execvp("xdg-open", argv.data());
        }
        ::_exit(0);
    }
    int status = 0;
    // The wait is brief because the direct child only forks and exits. It is repeated when a
    // signal interrupts it, so that the child is reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void startBrowser(const std::string& url) {
    if (url.empty())
        return;
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and fail the
    // first comparison. A raw "é" or a line break makes the call do nothing, while percent-encoded
    // text passes.
    for (unsigned char c : url)
        if (c >= 0x80 || c < 0x20)
            return;
    launchOpener(url);
}

// "-a.txt" is passed on as "./-a.txt", which names the same file.
void startEditor(const std::string& path) {
    if (path.empty())
        return;
    // A path that starts with "-" must not be read as an option of the opener.
    launchOpener(path[0] == '-' ? "./" + path : path);
}

bool PGzipFile(const std::string& /*src*/, const std::string& /*dst*/) {
    return false;
}

std::string PcalcMD5(const std::string& /*path*/) {
    return "DUMMYMD5";
}

void IDELog(const char* /*text*/) {}

// Both divisions round down: 4095 gives 4095 + 0 + 0 + 11 = 4106, and 16384 gives 16384 + 4 + 1 +
// 11 = 16400. Zero gives 11.
unsigned long PcompressBound(unsigned long n) {
    return n + n / 4096 + n / 16384 + 11;
}

} // namespace zelvar
