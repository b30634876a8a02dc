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

} // namespace zelvar
