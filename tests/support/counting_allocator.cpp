#include "tests/support/counting_allocator.h"

#include <cstdlib>
#include <new>

std::atomic<long> gAllocations{0};

// The replacements stand for the whole program's, so the loaded modules use them as well; the
// standard library's array forms end in them.
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
