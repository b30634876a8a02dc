#include "singer/mem_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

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

// A loaded voice keeps its mapping, so mappings are made and freed by many threads.
std::mutex& g_memMapLock() {
    static std::mutex lock;
    return lock;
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
    {
        const std::lock_guard<std::mutex> hold(g_memMapLock());
        g_memMapHandle()[base] = MemMapData{fd, static_cast<uint64_t>(end)};
    }
    size = static_cast<uint64_t>(end);
    return static_cast<const unsigned char*>(base);
}

void FreeMemFile(const void* base) {
    if (base == nullptr)
        return;
    const std::lock_guard<std::mutex> hold(g_memMapLock());
    auto& registry = g_memMapHandle();
    auto it = registry.find(base);
    if (it == registry.end())
        return;
    ::munmap(const_cast<void*>(base), static_cast<size_t>(it->second.length));
    ::close(it->second.fd);
    registry.erase(it);
}

void PrefaultMemFile(const void* data, uint64_t size) {
    if (data == nullptr || size == 0)
        return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(data) + size;
    // One call fills the page tables; kernels before 5.14 refuse it and get each page read.
    if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_READ) == 0)
        return;
    unsigned char sum = 0;
    for (uintptr_t at = first; at < end; at += page)
        sum =
            static_cast<unsigned char>(sum + *reinterpret_cast<const volatile unsigned char*>(
                                                 std::max(at, reinterpret_cast<uintptr_t>(data))));
    static_cast<void>(sum);
}

size_t MemFileCount() {
    const std::lock_guard<std::mutex> hold(g_memMapLock());
    return g_memMapHandle().size();
}

} // namespace zelvar
