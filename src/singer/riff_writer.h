#pragma once
// Builds a little-endian RIFF file as a tree of chunks in memory and writes it in one go.
// No pad byte follows an odd-sized leaf: callers write even sizes only.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zelvar {

class RiffWriter {
public:
    RiffWriter() = default;
    // A leaf chunk.
    RiffWriter(const char id[4], std::vector<unsigned char> data);
    // A list chunk ("RIFF", "LIST") with its form type.
    static RiffWriter list(const char id[4], const char type[4]);

    // A leaf's data length, or for a list 4 plus, per child, 8 plus the child's size.
    uint64_t getSize() const;
    // Id, size (u32 little-endian), then the list type and children or the data.
    void writeData(std::ostream& out) const;
    // The same without the id and size.
    void writeContents(std::ostream& out) const;
    // Writes the whole chunk to path. False when the file cannot be created, a write fails,
    // the chunk is too large for its 32-bit size field, or closing the file fails; a failed
    // write leaves no partial file at path.
    bool writeFile(const std::string& path) const;

    char id[4] = {' ', ' ', ' ', ' '};
    bool isList = false;
    std::vector<unsigned char> data;
    char listType[4] = {' ', ' ', ' ', ' '};
    std::vector<RiffWriter> children;
};

} // namespace zelvar
