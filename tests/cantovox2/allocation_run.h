#pragma once
// A performance for the no-allocation tests of both singers: two voices over three phrases, with
// every block's events made before counting starts.

#include <string>

#include "singer_host.h"

namespace singer_test {

// Sings the performance through the singer's loaded module, on a thread that is new (as an
// engine's audio thread may be), and checks, with gtest expectations, that it made no heap call
// and played two voices at once. The program made 40 thread-specific keys before it loaded the
// module (tests/support/counting_allocator.h). voicePath names the voice in messages.
void expectSingingAllocatesNothing(Singer& singer, const std::string& voicePath);

// The default voice's recordings of the performance's vowels (A, i, u, with the consonants
// before them), compiled by "vimo compile" in this process, as "make demo" compiles the whole
// voice: the database path, or empty when the build made no recordings (no festival).
const std::string& compiledDefaultVoicePath();

} // namespace singer_test
