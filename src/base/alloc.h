// Allocation hooks: zero-filled memory, optionally from a caller's allocator.
#pragma once

#include <cstddef>

namespace zelvar {

// The three operations take the first three slots of the table, in this order; the
// destructor comes after them.
class Allocator {
public:
    virtual void* allocate(size_t bytes) = 0;
    virtual void* reallocate(void* block, size_t bytes) = 0; // nothing in the system calls it
    virtual void deallocate(void* block) = 0;
    virtual ~Allocator() = default;
};

// Zero-filled memory (calloc); null when none can be had.
void* defaultAlloc(size_t bytes);
void defaultFree(void* block);
void* defaultRealloc(void* block, size_t bytes);

// With an allocator its operation, without the default one.
void* THEALLOC(size_t bytes, Allocator* allocator = nullptr);
void THEFREE(void* block, Allocator* allocator = nullptr);

} // namespace zelvar
