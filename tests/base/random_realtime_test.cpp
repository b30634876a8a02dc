// The generators inside a loaded module, drawn from on new threads as an engine's audio threads
// would, in a program that made 40 thread-specific keys before loading it: no heap call on a
// thread's first draw, and the values are rand()'s.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/counting_allocator.h"

namespace {

struct Probe {
    Probe() {
        handle = dlopen(ZV_RANDOM_PROBE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        seed = reinterpret_cast<void (*)(unsigned long)>(dlsym(handle, "zvProbeSeed"));
        draw = reinterpret_cast<double (*)()>(dlsym(handle, "zvProbeDraw"));
        voiceDraws = reinterpret_cast<void (*)(float*, int)>(dlsym(handle, "zvProbeVoiceDraws"));
    }
    ~Probe() {
        if (handle != nullptr)
            dlclose(handle);
    }
    bool ready() const { return seed != nullptr && draw != nullptr && voiceDraws != nullptr; }

    void* handle = nullptr;
    void (*seed)(unsigned long) = nullptr;
    double (*draw)() = nullptr;
    void (*voiceDraws)(float*, int) = nullptr;
};

std::vector<int> randSequence(unsigned seed, int count) {
    std::srand(seed);
    std::vector<int> values(static_cast<size_t>(count));
    for (int& v : values)
        v = std::rand();
    return values;
}

TEST(RandomOnAudioThreads, FirstDrawsOnANewThreadMakeNoHeapCall) {
    ASSERT_GE(nextThreadKey(), 32u) << "the program's keys fill each thread's first block";
    Probe probe;
    ASSERT_TRUE(probe.ready()) << dlerror();
    probe.seed(5);
    std::vector<float> noise(514);
    for (int thread = 0; thread < 3; ++thread) {
        const long calls = heapCallsOnFreshThread([&] {
            probe.voiceDraws(noise.data(), static_cast<int>(noise.size()));
            for (int i = 0; i < 100; ++i)
                probe.draw();
        });
        EXPECT_EQ(calls, 0) << "thread " << thread;
    }
}

// Threads that follow each other go on with the one process-wide sequence.
TEST(RandomOnAudioThreads, ProcessWideSequenceRunsOnAcrossThreads) {
    Probe probe;
    ASSERT_TRUE(probe.ready()) << dlerror();
    const std::vector<int> want = randSequence(2024, 200);
    probe.seed(2024);
    std::vector<double> got;
    for (int round = 0; round < 5; ++round)
        std::thread([&] {
            for (int i = 0; i < 40; ++i)
                got.push_back(probe.draw());
        }).join();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i] / 2147483648.0) << i;
}

// A voice's stream starts on the seed last given to the process-wide generator, whatever that
// generator has drawn since and whichever thread the voice starts on.
TEST(RandomOnAudioThreads, EachVoiceDrawsTheSeedsSequence) {
    Probe probe;
    ASSERT_TRUE(probe.ready()) << dlerror();
    const std::vector<int> raw = randSequence(77, 300);
    std::vector<float> want;
    for (int r : raw)
        want.push_back(static_cast<float>(r / 1073741824.0 - 1.0));
    probe.seed(77);
    probe.draw();
    for (int round = 0; round < 3; ++round) {
        std::vector<float> got(want.size());
        std::thread([&] { probe.voiceDraws(got.data(), static_cast<int>(got.size())); }).join();
        EXPECT_EQ(got, want) << "voice " << round;
    }
}

} // namespace
