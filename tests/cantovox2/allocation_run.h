#pragma once
// A performance for the no-allocation tests of both singers: two voices over three phrases, with
// every block's events made before counting starts.

#include <string>

#include "singer_host.h"

namespace singer_test {

// Sings the performance through the singer's loaded module and checks, with gtest expectations,
// that it allocated nothing and played two voices at once. voicePath names the voice in messages.
void expectSingingAllocatesNothing(Singer& singer, const std::string& voicePath);

} // namespace singer_test
