/*
 * Copies one regular file by streaming it through a 64 KiB buffer into a uniquely named temporary,
 * then renaming that. The checks on source and destination come first, so a refusal there creates
 * nothing. Once the temporary exists, ok and error hold the first failure, and a single exit
 * unlinks the temporary and turns the errno into a result code.
 */
#include "tools/legacy/legacy_file_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar::legacy {

namespace {

int failure(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EEXIST ? kCopyRefused
                                                                                  : kCopyFailed;
}

bool copyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: with n = 65536 and 4096 taken, the next one
        // starts at buffer + 4096 with 61440 left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

int PCopyFile(const std::string& source, const std::string& destination, bool overwrite) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return failure(errno);
    struct stat st {};
    if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(from);
        return kCopyFailed;
    }
    struct stat existing {};
    // lstat sees a link itself, so even a dangling one counts as existing. A directory is refused
    // even with overwrite.
    if (::lstat(destination.c_str(), &existing) == 0 && (!overwrite || S_ISDIR(existing.st_mode))) {
        ::close(from);
        return kCopyRefused;
    }
    // The same folder keeps the rename within one file system. mkostemp replaces the X's in place,
    // so the string then holds the real name.
    std::string temporary = destination + ".copy-XXXXXX";
    const int to = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return failure(error);
    }
    ::fchmod(to, st.st_mode & 0777);
    bool ok = copyBytes(from, to);
    // Saved at once, since the close calls below may change errno.
    int error = ok ? 0 : errno;
    ::close(from);
    if (::close(to) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return failure(error);
    }
    return kCopyDone;
}

} // namespace zelvar::legacy
