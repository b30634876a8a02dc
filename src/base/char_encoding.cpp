/*
 * Recognises a text's encoding by comparing its first bytes with a table of byte order marks and
 * taking the first row that matches. The path version reads four bytes from the file and hands
 * them to the byte version, so both judge the same start alike.
 */
#include "base/char_encoding.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace zelvar {

namespace {

// Only the first length bytes are compared; zeros beyond that are padding.
struct MarkRow {
    int32_t kind;
    unsigned char bytes[4];
    uint64_t length;
};

// Tried in this order: the UTF-32 little-endian mark must win over the UTF-16 one it starts
// with.
constexpr MarkRow kMarks[] = {
    {ENCODING_UTF8, {0xEF, 0xBB, 0xBF, 0}, 3},
    {ENCODING_UTF16_BE, {0xFE, 0xFF, 0, 0}, 2},
    {ENCODING_UTF32_LE, {0xFF, 0xFE, 0x00, 0x00}, 4},
    {ENCODING_UTF16_LE, {0xFF, 0xFE, 0, 0}, 2},
    {ENCODING_UTF32_BE, {0x00, 0x00, 0xFE, 0xFF}, 4},
    {ENCODING_UTF7, {0x2B, 0x2F, 0x76, 0}, 3},
    {ENCODING_UTF1, {0xF7, 0x64, 0x4C, 0}, 3},
    {ENCODING_UTF_EBCDIC, {0xDD, 0x73, 0x66, 0x73}, 4},
    {ENCODING_SCSU, {0x0E, 0xFE, 0xFF, 0}, 3},
    {ENCODING_BOCU1, {0xFB, 0xEE, 0x28, 0}, 3},
};

} // namespace

bool getCharEncoding(const unsigned char* bytes, CHARACTER_ENCODING& kind,
                     unsigned long& markLength) {
    kind = ENCODING_NONE;
    if (!bytes)
        return false;
    for (const MarkRow& row : kMarks) {
        bool match = true;
        // FF FE 00 00 matches the UTF-32 little-endian row, while FF FE 41 00 fails there at the
        // third byte and goes on to the two-byte UTF-16 row.
        for (uint64_t i = 0; i < row.length && match; ++i)
            match = bytes[i] == row.bytes[i];
        if (match) {
            kind = static_cast<CHARACTER_ENCODING>(row.kind);
            markLength = static_cast<unsigned long>(row.length);
            return true;
        }
    }
    return false;
}

bool getCharEncoding(const std::string& path, CHARACTER_ENCODING& kind, unsigned long& markLength) {
    // Non-blocking: a FIFO without a writer opens at once and reads as empty instead of
    // stalling the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    unsigned char head[4];
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so it is repeated until four are in, the file
    // ends or an error other than an interruption occurs.
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got < sizeof head)
        return false;
    return getCharEncoding(head, kind, markLength);
}

} // namespace zelvar
