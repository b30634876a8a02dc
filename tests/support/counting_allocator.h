// Counts every heap call of the program that links this library, a loaded module's included: a
// test reads the counts before and after the work that must not allocate. The C library's
// malloc, calloc, realloc, the aligned forms and free are replaced, so operator new, the
// loader's thread-local blocks and anything else that takes memory from the heap is seen.
//
// The program also starts as a host with many libraries does: kHostThreadKeys thread-specific
// keys are made before anything else runs, so every key a module makes later lies past the 32
// that the C library keeps in each thread without the heap (a value set under such a key costs
// a calloc on each thread's first use).
#pragma once

#include <atomic>
#include <thread>

// Blocks taken from the heap in this process so far (malloc, calloc, realloc, aligned
// allocations, and through them operator new).
extern std::atomic<long> gAllocations;
// Blocks given back (free of a block; realloc to size 0 counts as an allocation).
extern std::atomic<long> gFrees;

// Keys made at the program's start, before any module is loaded.
inline constexpr int kHostThreadKeys = 40;

// The number the next thread-specific key would get (made and deleted again to see it).
unsigned nextThreadKey();

// Every heap call so far: blocks taken and blocks given back.
inline long heapCalls() {
    return gAllocations.load() + gFrees.load();
}

// Runs work() on a new thread (nothing of this program has run on it before, as on an audio
// thread the engine has just started) and returns the heap calls made while it ran. The
// calling thread waits meanwhile, so the count is the work's own.
template <typename Work> long heapCallsOnFreshThread(Work&& work) {
    long calls = 0;
    std::thread thread([&] {
        const long before = heapCalls();
        work();
        calls = heapCalls() - before;
    });
    thread.join();
    return calls;
}
