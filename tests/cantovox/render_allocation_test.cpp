// The first generation sings without allocating on the audio thread: every operator new of this
// program, the loaded module's included, is counted while voices start, render, change phonemes
// and end.
#include <gtest/gtest.h>

#include <string>

#include "allocation_run.h"
#include "cantovox_host.h"
#include "tests/support/counting_allocator.h"

namespace singer_test {
namespace {

TEST(CantovoxAudioThread, SingingAllocatesNothing) {
    for (const std::string& voicePath : {generatedVoicePath(), lpcVoicePath()}) {
        Singer singer(voicePath);
        const long beforeInit = gAllocations.load();
        cantovox_test::useFirstGeneration(singer, voicePath);
        ASSERT_EQ(singer.status, 1);
        // Loading the voice allocates inside the module; seeing it shows the module's
        // allocations are counted.
        ASSERT_GT(gAllocations.load(), beforeInit);

        expectSingingAllocatesNothing(singer, voicePath);
    }
}

} // namespace
} // namespace singer_test
