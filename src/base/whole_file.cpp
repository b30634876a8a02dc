/*
 * Reads and writes files as a whole. The readers open their input with openInputFile;
 * binFileInternalize then measures the file and has readAll fill one block, while textInternalize
 * collects the text and splits it with getLine. Output goes straight into the path
 * (binFileExternalize) or through a new file beside it, with a mode derived from currentUmask. A
 * descriptor opened here is closed before the return or handed to the caller.
 */
#include "base/whole_file.h"

#include "base/replace_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

namespace {

// One read may deliver fewer bytes than asked for, so this loops until n have arrived. An end of
// file before that (the file shrank after it was measured) is a failure; n of 0 succeeds without a
// read.
bool readAll(int fd, unsigned char* into, unsigned long n) {
    unsigned long done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, into + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<unsigned long>(got);
    }
    return true;
}

} // namespace

std::FILE* openInputStream(const std::string& path, std::string& why) {
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and fclose closes it; only a failed fdopen leaves it to be
    // closed here.
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        // Taken before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

namespace {

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t currentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    // The mask used when the status file cannot be opened or has no Umask line.
    mode_t mask = 022;
    if (status == nullptr)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned int value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace

int createFileBeside(const std::string& path, std::string& temporary) {
    // mkostemp overwrites the six X in place, so name holds the real file name afterwards.
    std::string name = path + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // mkostemp makes the file private to its owner; the result is a file like any other.
    if (::fchmod(fd, 0666 & ~currentUmask()) != 0) {
        ::close(fd);
        ::unlink(name.c_str());
        return -1;
    }
    // Set only on success, so after -1 the caller has no file to remove.
    temporary = name;
    return fd;
}

bool replaceFile(const std::string& path, const void* bytes, size_t n, std::string& why) {
    // With a mask of 022 the mode passed on is 0644.
    return replaceFileThroughLinks(path, bytes, n, 0666 & ~currentUmask(), why);
}

unsigned char* binFileInternalize(const std::string& path, unsigned long& size,
                                  unsigned long& slack) {
    size = 0;
    std::string why;
    // Only regular files have a length that can be trusted: a folder or a device would give
    // a meaningless size.
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    // From here on a null return can leave size non-zero, so callers must test the pointer. slack
    // changes only on success.
    size = static_cast<unsigned long>(st.st_size);
    const unsigned long max = std::numeric_limits<unsigned long>::max();
    // The first test keeps size + slack from wrapping in the second, which leaves room for the 15
    // added in rounding up.
    if (slack > max - size || size + slack > max - 15) {
        ::close(fd);
        return nullptr;
    }
    // A size of 100 with a slack of 1 gives 116, cut down to 112, and slack comes back as 12.
    const unsigned long total = (size + slack + 15) & ~15UL;
    // An empty file with no slack still gets one byte, so null always means failure.
    unsigned char* block = new (std::nothrow) unsigned char[total == 0 ? 1 : total]();
    if (!block) {
        ::close(fd);
        return nullptr;
    }
    const bool ok = readAll(fd, block, size);
    ::close(fd);
    if (!ok) {
        delete[] block;
        return nullptr;
    }
    slack = total - size;
    return block;
}

void binFileFree(unsigned char* block) {
    delete[] block;
}

bool binFileExternalize(const std::string& path, const unsigned char* bytes, unsigned long n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // With n of 0 bytes is not touched and the file is just created or emptied.
    const size_t written = n ? std::fwrite(bytes, 1, n, f) : 0;
    // A failing close (a full disk seen only at flush) is a failed write too.
    const bool closed = std::fclose(f) == 0;
    return written == n && closed;
}

bool getLine(std::istream& in, std::string& line) {
    line.clear();
    // Straight on the stream buffer: one virtual call per character instead of a sentry.
    std::streambuf* buffer = in.rdbuf();
    // The stream buffer knows nothing of the stream's state, so the checks and flags a formatted
    // read would handle are kept by hand here and below.
    if (!in.good() || !buffer) {
        in.setstate(std::ios::failbit);
        return false;
    }
    using Traits = std::char_traits<char>;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == Traits::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\n')
            break;
        if (c == '\r') {
            // Only a look ahead: the character after a lone CR belongs to the next line and must
            // stay in the buffer.
            const int next = buffer->sgetc();
            if (next == '\n')
                buffer->sbumpc();
            else if (next == Traits::eof())
                in.setstate(std::ios::eofbit);
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without an end is still returned: "a\r\nb" gives "a", then "b", then false.
    return !line.empty() || !in.eof();
}

bool opensWithoutBlocking(const std::string& path) {
    struct stat st {};
    // A path that stat cannot examine counts as not blocking.
    return ::stat(path.c_str(), &st) != 0 || (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode));
}

bool textInternalize(const std::string& path, std::vector<std::string>& lines) {
    std::string why, text;
    bool cut = false;
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    const bool read = readAtMost(fd, std::numeric_limits<size_t>::max() - 1, text, cut);
    ::close(fd);
    if (!read)
        return false;
    std::istringstream in(text);
    std::string line;
    while (getLine(in, line))
        lines.push_back(line);
    return true;
}

} // namespace zelvar
