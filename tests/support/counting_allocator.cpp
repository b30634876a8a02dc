#include "tests/support/counting_allocator.h"

#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// Constant-initialised: the C library allocates before any constructor of this program runs.
constinit std::atomic<long> gAllocations{0};
constinit std::atomic<long> gFrees{0};

// The C library's own entry points, which the replacements below hand every call to. The
// replacements stand for the whole program's: the loaded modules, the C++ library's operator new
// and the loader (its thread-local blocks) all call them.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

void free(void* block) noexcept {
    if (block != nullptr)
        gFrees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}
}

// Before the program's own constructors (and so before any module is loaded).
__attribute__((constructor(101))) static void makeHostThreadKeys() {
    for (int i = 0; i < kHostThreadKeys; ++i) {
        pthread_key_t key;
        if (pthread_key_create(&key, nullptr) != 0)
            std::abort();
    }
}

unsigned nextThreadKey() {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0)
        return 0;
    pthread_key_delete(key);
    return static_cast<unsigned>(key);
}
