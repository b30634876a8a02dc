/*
 * Opens outside files for reading and moves bytes between descriptors and memory. openInputFile
 * judges the kind of file through the open descriptor; readInputFile combines it with readAtMost
 * to load a whole file under a size limit. The read and write loops retry after EINTR and carry on
 * after short transfers. Descriptors passed in stay open and belong to the caller.
 */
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
    // The checks use the descriptor rather than the path, so the file examined is the one read
    // later, even if the path is replaced in between.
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

bool readAtMost(int fd, size_t limit, std::string& text, bool& cut) {
    text.clear();
    cut = false;
    char buffer[65536];
    for (;;) {
        // One byte past the limit at most: enough to know that there was more.
        const size_t room = limit + 1 - text.size();
        const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, static_cast<size_t>(got));
        // With limit 10, a longer input can bring text to 11 bytes, which is trimmed to 10 with
        // cut set. An input of exactly 10 bytes leaves room for 1, the next read returns 0, and
        // cut stays false.
        if (text.size() > limit) {
            text.resize(limit);
            cut = true;
            return true;
        }
    }
}

bool writeAll(int fd, const void* bytes, size_t n) {
    const char* from = static_cast<const char*>(bytes);
    for (size_t done = 0; done < n;) {
        const ssize_t put = ::write(fd, from + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing does not set errno, so one is supplied here; the caller would
        // otherwise report a stale error.
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool copyAll(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!writeAll(to, buffer, static_cast<size_t>(got)))
            return false;
    }
}

bool readInputFile(const std::string& path, std::string& bytes, std::string& why, size_t limit) {
    bytes.clear();
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size only helps to reserve memory, with one byte more for the one readAtMost uses to
    // detect an overrun. The limit itself is enforced while reading, so a file that grows
    // meanwhile is still caught.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<size_t>(st.st_size) <= limit)
        bytes.reserve(static_cast<size_t>(st.st_size) + 1);
    bool cut = false;
    const bool read = readAtMost(fd, limit, bytes, cut);
    // Taken before the close below, which may change errno.
    if (!read)
        why = std::strerror(errno);
    else if (cut)
        why = "is larger than " + std::to_string(limit) + " bytes";
    ::close(fd);
    if (!read || cut)
        bytes.clear();
    return read && !cut;
}

} // namespace zelvar
