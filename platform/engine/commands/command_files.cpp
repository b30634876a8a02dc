/*
 * Reads the files a user names, up to a byte limit, and finds vimo's own folder through the
 * /proc/self/exe link. Both path helpers start from that link, so neither the current directory
 * nor the way vimo was started changes their answer.
 */
#include "platform/engine/commands/command_files.h"

#include <climits>
#include <unistd.h>

#include "base/whole_file.h"

namespace zelvar::engine {

namespace {

// The path of the running program, or "" when it cannot be learnt.
std::string selfPath() {
    char self[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the count it returns.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

} // namespace

bool readInput(const std::string& path, std::size_t limit, std::string& text, bool& cut,
               std::string& error) {
    std::string why;
    const int fd = openInputFile(path, why, true);
    if (fd < 0) {
        error = path + ": " + why;
        return false;
    }
    const bool read = readAtMost(fd, limit, text, cut);
    ::close(fd);
    if (!read)
        error = path + ": a read failed";
    return read;
}

std::string binFolder() {
    const std::string exe = selfPath();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string besideBin(const std::string& rest) {
    // With the program at /opt/bin/vimo, "plugins" gives /opt/bin/../plugins.
    return selfPath().empty() ? rest : binFolder() + "/../" + rest;
}

} // namespace zelvar::engine
