#include "base/open_input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

int openInputFile(const std::string& path, std::string& why, bool allowDevices) {
    // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    const char* refusal = nullptr;
    if (::fstat(fd, &st) != 0)
        refusal = "cannot be examined";
    else if (S_ISDIR(st.st_mode))
        refusal = "is a folder, not a file";
    else if (S_ISFIFO(st.st_mode))
        refusal = "is a FIFO, not a file";
    else if (S_ISSOCK(st.st_mode))
        refusal = "is a socket, not a file";
    else if (!S_ISREG(st.st_mode) && !(allowDevices && S_ISCHR(st.st_mode)))
        refusal = "is not a regular file";
    // Reads from here on may wait as any file read does (a terminal for its user).
    const int flags = refusal ? 0 : ::fcntl(fd, F_GETFL);
    if (!refusal && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        refusal = "cannot be read";
    if (refusal) {
        ::close(fd);
        why = refusal;
        return -1;
    }
    return fd;
}

bool readInputFile(const std::string& path, std::string& bytes, std::string& why, size_t limit) {
    bytes.clear();
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<size_t>(st.st_size) <= limit)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (static_cast<size_t>(got) > limit - bytes.size()) {
            why = "is larger than " + std::to_string(limit) + " bytes";
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace zelvar
