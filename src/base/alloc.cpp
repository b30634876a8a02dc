/*
 * Each request goes to the caller's allocator when one is passed and to the C heap otherwise, so a
 * block must be freed with the allocator it came from.
 */
#include "base/alloc.h"

#include <cstdlib>

namespace zelvar {

void* defaultAlloc(size_t bytes) {
    // Zero bytes become one, because calloc may answer a zero request with null, which would look
    // like a failure.
    return std::calloc(1, bytes ? bytes : 1);
}

void defaultFree(void* block) {
    std::free(block);
}

void* defaultRealloc(void* block, size_t bytes) {
    return std::realloc(block, bytes ? bytes : 1);
}

void* THEALLOC(size_t bytes, Allocator* allocator) {
    return allocator ? allocator->allocate(bytes) : defaultAlloc(bytes);
}

void THEFREE(void* block, Allocator* allocator) {
    if (allocator)
        allocator->deallocate(block);
    else
        defaultFree(block);
}

} // namespace zelvar
