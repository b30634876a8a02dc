#include "singer/mem_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "base/whole_file.h"

namespace zelvar {

namespace {

struct MemMapData {
    int fd;
    uint64_t length;
};

std::map<const void*, MemMapData>& g_memMapHandle() {
    static std::map<const void*, MemMapData> registry;
    return registry;
}

} // namespace

const unsigned char* AllocMemFile(const std::string& path, uint64_t& size) {
    size = 0;
    std::string why;
    // Only a regular file can be mapped; a FIFO is refused at once instead of waiting for a writer.
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return nullptr;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0 || static_cast<uint64_t>(end) > 0xFFFFFFFEull) {
        // A zero-length mapping is refused by mmap anyway.
        ::close(fd);
        return nullptr;
    }
    void* base = ::mmap(nullptr, static_cast<size_t>(end), PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    g_memMapHandle()[base] = MemMapData{fd, static_cast<uint64_t>(end)};
    size = static_cast<uint64_t>(end);
    return static_cast<const unsigned char*>(base);
}

void FreeMemFile(const void* base) {
    if (base == nullptr)
        return;
    auto& registry = g_memMapHandle();
    auto it = registry.find(base);
    if (it == registry.end())
        return;
    ::munmap(const_cast<void*>(base), static_cast<size_t>(it->second.length));
    ::close(it->second.fd);
    registry.erase(it);
}

size_t MemFileCount() {
    return g_memMapHandle().size();
}

} // namespace zelvar
