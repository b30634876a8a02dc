#include "singer/riff_writer.h"

#include "base/whole_file.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>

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

namespace {

// An output stream buffer that hands every write straight to a C file, so a large chunk tree is
// written without a second copy of it in memory.
class FileOutput : public std::streambuf {
public:
    explicit FileOutput(FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file_));
    }

private:
    FILE* file_;
};

} // namespace

bool RiffWriter::writeFile(const std::string& path) const {
    if (getSize() > 0xFFFFFFFFull)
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
    FileOutput output(file);
    std::ostream out(&output);
    writeData(out);
    bool ok = static_cast<bool>(out);
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace zelvar
