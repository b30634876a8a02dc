// Singing makes no heap call on the audio thread: every malloc, calloc, realloc and free of this
// program, the loaded module's included, is counted while voices start, render, change phonemes
// and end. The compiled default voice comes first, while the module has sung nothing yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allocation_run.h"
#include "tests/support/counting_allocator.h"

namespace singer_test {
namespace {

TEST(SingerAudioThread, SingingAllocatesNothing) {
    std::vector<std::string> voices = {generatedVoicePath(), lpcVoicePath()};
    if (!compiledDefaultVoicePath().empty())
        voices.insert(voices.begin(), compiledDefaultVoicePath());
    else
        std::printf("no default voice recordings (festival) in the build: generated voices only\n");
    for (const std::string& voicePath : voices) {
        const long beforeInit = gAllocations.load();
        Singer singer(voicePath);
        ASSERT_EQ(singer.status, 1);
        // Loading the voice allocates inside the module; seeing it shows the module's
        // allocations are counted.
        ASSERT_GT(gAllocations.load(), beforeInit);

        expectSingingAllocatesNothing(singer, voicePath);
    }
}

} // namespace
} // namespace singer_test
