#include "singer/riff_writer.h"

#include "base/whole_file.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include <unistd.h>

namespace zelvar {

RiffWriter::RiffWriter(const char chunkId[4], std::vector<unsigned char> bytes)
    : data(std::move(bytes)) {
    std::memcpy(id, chunkId, 4);
}

RiffWriter RiffWriter::list(const char chunkId[4], const char type[4]) {
    RiffWriter writer;
    std::memcpy(writer.id, chunkId, 4);
    std::memcpy(writer.listType, type, 4);
    writer.isList = true;
    return writer;
}

uint64_t RiffWriter::getSize() const {
    if (!isList)
        return data.size();
    uint64_t size = 4;
    for (const auto& child : children)
        size += 8 + child.getSize();
    return size;
}

void RiffWriter::writeData(std::ostream& out) const {
    out.write(id, 4);
    const uint64_t size = getSize();
    const unsigned char sizeBytes[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    out.write(reinterpret_cast<const char*>(sizeBytes), 4);
    writeContents(out);
}

void RiffWriter::writeContents(std::ostream& out) const {
    if (isList) {
        out.write(listType, 4);
        for (const auto& child : children)
            child.writeData(out);
    } else if (!data.empty()) {
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
}

bool RiffWriter::writeFile(const std::string& path) const {
    if (getSize() > 0xFFFFFFFFull)
        return false;
    std::ostringstream buffer;
    writeData(buffer);
    const std::string bytes = buffer.str();
    if (!buffer)
        return false;

    // Written beside the target under a name of its own and renamed over it, so a failure never
    // leaves a truncated file under the real name and two writers of one file never share a
    // temporary.
    std::string temporary;
    const int fd = createFileBeside(path, temporary);
    if (fd < 0)
        return false;
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace zelvar
