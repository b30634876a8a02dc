// The support archive's tar writer: the old (V7) format, one 512-byte header per file, the
// contents padded to 512 bytes, two zero blocks at the end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

namespace zelvar::reporter {

class TarHeader {
public:
    static constexpr size_t kSize = 512;

    void init() { bytes_.fill(0); }
    // The name's bytes, at most 100 of them, with no terminator when it fills the field.
    void setFileName(const std::string& name);
    void setFileMode(unsigned mode);    // its decimal digits, as tar readers take them
    void setOwnerUserId(unsigned id);   // the same
    void setGroupUserId(unsigned id);   // the same
    void setFilSize(uint64_t size);     // octal, 11 digits
    void setLastModTime(uint64_t time); // octal, 11 digits
    void setLinkIndicator(char kind);
    void setLinkedFileName(const std::string&) {}
    // 256 plus every other byte, as 6 octal digits, NUL and blank. Last of all.
    void setCheckSum();

    // An unsigned number as octal digits without leading zeros ("0" for 0).
    static std::string toOctal(uint64_t n);

    const std::array<unsigned char, kSize>& bytes() const { return bytes_; }

private:
    void putText(size_t offset, size_t length, const std::string& text);
    std::array<unsigned char, kSize> bytes_{};
};

class TarFile {
public:
    TarFile() = default;
    virtual ~TarFile();
    TarFile(const TarFile&) = delete;
    TarFile& operator=(const TarFile&) = delete;

    // Closes an open archive, then creates (truncates) the file.
    bool open(const std::string& path);
    // Appends one regular file under its own name (text after the last "/"). Anything that is
    // not a regular file, and a name that is empty, "." or "..", is refused (false). A name
    // already in the archive (long names cut at 100 bytes can meet) gets "~2", "~3"... at
    // its end, so extraction never replaces one member by another.
    bool addFile(const std::string& path);
    // Appends the two zero blocks and closes; false when a write failed at any point.
    bool close();

private:
    std::string memberName(const std::string& name);
    bool write(const void* data, size_t n);

    FILE* file_ = nullptr;
    bool failed_ = false;
    std::set<std::string> names_;
};

} // namespace zelvar::reporter
