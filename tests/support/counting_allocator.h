// Counts every operator new of the program that links this library, a loaded module's
// included: a test reads the count before and after the work that must not allocate.
#pragma once

#include <atomic>

// How many times operator new has run in this process so far.
extern std::atomic<long> gAllocations;
