#include "platform/engine/commands/out_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zelvar::engine {

namespace {

// As the kernel counts links in one path.
constexpr int kMaxLinks = 40;

bool isNumber(const std::string& s) {
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The descriptor that name in folder stands for, or -1. otherProcess is set when it is one of
// another process's (/proc/PID/fd/N).
int descriptorNamed(const std::string& folder, const std::string& name, bool& otherProcess) {
    otherProcess = false;
    if (folder == "/dev") {
        if (name == "stdin")
            return 0;
        if (name == "stdout")
            return 1;
        if (name == "stderr")
            return 2;
        return -1;
    }
    if (!isNumber(name))
        return -1;
    const int fd = std::atoi(name.c_str());
    if (folder == "/dev/fd" || folder == "/proc/self/fd" || folder == "/proc/thread-self/fd")
        return fd;
    // /proc/PID/fd and /proc/PID/task/TID/fd.
    const std::string proc = "/proc/";
    if (folder.rfind(proc, 0) != 0 || folder.size() < proc.size() + 4 ||
        folder.compare(folder.size() - 3, 3, "/fd") != 0)
        return -1;
    const std::string middle = folder.substr(proc.size(), folder.size() - 3 - proc.size());
    const std::string pid = middle.substr(0, middle.find('/'));
    const std::string rest = middle.substr(pid.size());
    if (!isNumber(pid) ||
        !(rest.empty() || (rest.rfind("/task/", 0) == 0 && isNumber(rest.substr(6)))))
        return -1;
    otherProcess = std::atol(pid.c_str()) != static_cast<long>(::getpid());
    return fd;
}

OutTarget refused(const std::string& why) {
    OutTarget t;
    t.why = why;
    return t;
}

} // namespace

OutTarget findOutTarget(const std::string& path) {
    OutTarget end;
    end.kind = OutTarget::Path;
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        const size_t slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : current.substr(0, slash);
        const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        // A folder (a path ending in "/", ".", ".."): nothing to follow; it is refused as such.
        if (name.empty() || name == "." || name == "..") {
            end.path = current;
            return end;
        }
        // The folder as written, then as it resolves (/dev/fd is itself a link to /proc/self/fd).
        std::string resolved = folder;
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            resolved = real;
            std::free(real);
        }
        for (const std::string& f : {folder, resolved}) {
            bool otherProcess = false;
            const int fd = descriptorNamed(f, name, otherProcess);
            if (fd >= 0 && otherProcess)
                return refused("it names a descriptor of another process");
            if (fd >= 0) {
                end.kind = OutTarget::Descriptor;
                end.descriptor = fd;
                return end;
            }
        }
        const std::string full = (resolved == "/" ? "" : resolved) + "/" + name;
        struct stat st {};
        // Missing (the end of a dangling link, or a new file), or no link: the walk ends here.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            end.path = full;
            return end;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(full.c_str(), link, sizeof link - 1);
        if (n <= 0)
            return refused(std::strerror(n < 0 ? errno : EINVAL));
        const std::string to(link, static_cast<size_t>(n));
        current = to[0] == '/' ? to : (resolved == "/" ? "" : resolved) + "/" + to;
    }
    return refused(std::strerror(ELOOP));
}

} // namespace zelvar::engine
