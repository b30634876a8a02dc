/*
 * Replaces a file's content in one step and keeps the symbolic links that lead to it.
 * findReplaceTarget follows the links by hand to the final path, which need not exist yet;
 * replaceFileThroughLinks writes a temporary file beside it, syncs it and renames it over the
 * target. Someone opening the target gets either the old content or the new, and a failure before
 * the rename leaves the old file untouched.
 */
#include "base/replace_target.h"

#include "base/open_input_file.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvar {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the result can be joined with a relative
// link text.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the folder, with its own links resolved, lies in /proc, where every link names a
// descriptor or a process rather than a place.
bool inProc(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    const std::string real = resolved;
    std::free(resolved);
    // The slash in "/proc/" keeps a folder such as "/process" from matching.
    return real == "/proc" || real.rfind("/proc/", 0) == 0;
}

bool readLink(const std::string& path, std::string& text) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        // readlink neither ends the text with a NUL nor reports truncation, so a completely filled
        // buffer may hold a cut text; it is doubled and the link read again.
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool findReplaceTarget(const std::string& path, std::string& target, std::string& why) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // A missing name is a valid target, also at the end of a dangling link: the file is
            // then created there.
            if (errno != ENOENT) {
                why = std::strerror(errno);
                return false;
            }
            target = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode)) {
                why = current == path ? "is not a regular file"
                                      : "leads to " + current + ", which is not a regular file";
                return false;
            }
            target = current;
            return true;
        }
        const std::string folder = folderOf(current);
        // links counts the links followed so far, so 40 are followed and meeting a 41st link gives
        // ELOOP; a loop of links ends here too.
        if (links == kMaxLinks) {
            why = std::strerror(ELOOP);
            return false;
        }
        if (inProc(folder)) {
            why = "leads to a descriptor's link (" + current + "), not to a file";
            return false;
        }
        std::string text;
        if (!readLink(current, text)) {
            why = std::strerror(errno);
            return false;
        }
        // A relative link counts from the folder that holds it: "../c" in "/a/b" becomes
        // "/a/../c", and the kernel resolves the "..".
        current = !text.empty() && text[0] == '/' ? text : folder + "/" + text;
    }
}

bool replaceFileThroughLinks(const std::string& path, const void* bytes, size_t n, unsigned newMode,
                             std::string& why) {
    std::string target;
    if (!findReplaceTarget(path, target, why))
        return false;
    struct stat old {};
    // An existing file passes on its permission bits, including set-user-ID, set-group-ID and
    // sticky; newMode applies only when stat fails.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : newMode;
    // The same folder keeps the rename within one file system. mkostemp writes the chosen name
    // over the X's, so temporary afterwards names the real file.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // fchmod comes first because mkostemp creates the file for its owner only, and fchmod ignores
    // the umask. fsync must precede the rename, or after a crash the name could lead to incomplete
    // data.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, n) && ::fsync(fd) == 0;
    if (!ok)
        why = std::strerror(errno);
    // A failing close (a full disk seen only then) is a failed write too.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace zelvar
