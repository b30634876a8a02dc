/*
 * Writes an archive member by member through one stdio stream. open() starts it empty, addFile()
 * appends a header block and the padded contents, and close() adds the end marker and reports
 * whether everything was written. The checksum goes into a header last, since it sums the other
 * bytes. failed_ and names_ last from one open() to the next: the first keeps a write error, the
 * second keeps member names distinct.
 */
#include "tools/reporter/tar_file.h"

#include "base/file_utils.h"
#include "base/path_utils.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvar::reporter {

namespace {

constexpr size_t kNameLength = 100;

std::string padded(const std::string& digits, size_t width) {
    return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

} // namespace

// Copies at most length bytes and adds no terminator; the NUL after a number is the zero left by
// init().
void TarHeader::putText(size_t offset, size_t length, const std::string& text) {
    std::memcpy(bytes_.data() + offset, text.data(), std::min(length, text.size()));
}

void TarHeader::setFileName(const std::string& name) {
    putText(0, kNameLength, name);
}

// The decimal digits land in a field that tar reads as octal, so the caller's 644 means mode 0644.
void TarHeader::setFileMode(unsigned mode) {
    putText(100, 7, padded(std::to_string(mode), 7));
}

void TarHeader::setOwnerUserId(unsigned id) {
    putText(108, 7, padded(std::to_string(id), 7));
}

void TarHeader::setGroupUserId(unsigned id) {
    putText(116, 7, padded(std::to_string(id), 7));
}

void TarHeader::setFilSize(uint64_t size) {
    putText(124, 11, padded(toOctal(size), 11));
}

void TarHeader::setLastModTime(uint64_t time) {
    putText(136, 11, padded(toOctal(time), 11));
}

void TarHeader::setLinkIndicator(char kind) {
    bytes_[156] = static_cast<unsigned char>(kind);
}

void TarHeader::setCheckSum() {
    // The checksum field counts as eight blanks, 8 * 32 = 256, and its own bytes are skipped. The
    // largest sum, 256 + 504 * 255 = 128776, is below 8^6 = 262144 and so fits six digits.
    unsigned sum = 256;
    for (size_t i = 0; i < kSize; ++i)
        if (i < 148 || i >= 156)
            sum += bytes_[i];
    putText(148, 6, padded(toOctal(sum), 6));
    bytes_[154] = 0;
    bytes_[155] = ' ';
}

std::string TarHeader::toOctal(uint64_t n) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (n & 7)));
        n >>= 3;
    } while (n);
    return digits;
}

TarFile::~TarFile() {
    close();
}

bool TarFile::open(const std::string& path) {
    close();
    names_.clear();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool TarFile::write(const void* data, size_t n) {
    if (std::fwrite(data, 1, n, file_) != n)
        failed_ = true;
    return !failed_;
}

// Cuts to 100 bytes, then shortens further to make room for the suffix, so the result still fits
// the field. A 100-byte name met twice becomes its first 98 bytes plus ~2.
std::string TarFile::memberName(const std::string& name) {
    std::string member = name.substr(0, kNameLength);
    for (int n = 2; names_.count(member); ++n) {
        std::string tail = "~";
        tail += std::to_string(n);
        member = name.substr(0, kNameLength - tail.size()) + tail;
    }
    names_.insert(member);
    return member;
}

bool TarFile::addFile(const std::string& path) {
    if (!file_)
        return false;
    const std::string name = getFileFromPath(path);
    if (name.empty() || name == "." || name == "..")
        return false;
    // Opened once and measured through the descriptor, so that the header and the contents
    // describe the same file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    const bool readable = fd >= 0 && ::fstat(fd, &st) == 0;
    // O_NONBLOCK lets the open of a FIFO return instead of waiting for a writer, so it gets here
    // and is refused by its type.
    if (readable && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // O_NOFOLLOW makes the open of a symbolic link fail, so the type has to come from lstat, which
    // does not follow links either. A regular file that cannot be opened passes and becomes an
    // empty member.
    if (fd < 0 && fileExists(path, true)) {
        struct stat what {};
        if (::lstat(path.c_str(), &what) == 0 && !S_ISREG(what.st_mode))
            return false;
    }
    const uint64_t size = readable ? static_cast<uint64_t>(st.st_size) : 0;
    TarHeader header;
    header.init();
    header.setFileName(memberName(name));
    header.setFileMode(644);
    header.setOwnerUserId(765);
    header.setGroupUserId(765);
    header.setFilSize(size);
    header.setLastModTime(static_cast<uint64_t>(std::max<long>(0, fileDate(path))));
    header.setLinkIndicator('0');
    header.setLinkedFileName("");
    header.setCheckSum();
    write(header.bytes().data(), TarHeader::kSize);

    // The contents in pieces, padded with zeros to the size in the header whatever the file
    // holds by now.
    std::vector<char> buffer(1 << 16);
    uint64_t left = size;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        std::memset(buffer.data(), 0, want);
        size_t got = 0;
        while (readable && got < want) {
            const ssize_t n = ::read(fd, buffer.data() + got, want - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        write(buffer.data(), want);
        left -= want;
    }
    if (fd >= 0)
        ::close(fd);
    // Bytes up to the next 512 boundary: size 513 needs 511, and size 1024 needs 0 thanks to the
    // outer remainder.
    const size_t pad = (TarHeader::kSize - size % TarHeader::kSize) % TarHeader::kSize;
    std::memset(buffer.data(), 0, pad);
    return write(buffer.data(), pad);
}

bool TarFile::close() {
    if (!file_)
        return false;
    const std::vector<char> zeros(2 * TarHeader::kSize, 0);
    write(zeros.data(), zeros.size());
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace zelvar::reporter
