// The generator inside a loaded module, drawn from on new threads as an engine's audio threads
// would: no heap call on a thread's first draw, and every thread, however many and however they
// follow each other, draws the seed's whole sequence.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <barrier>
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
    }
    ~Probe() {
        if (handle != nullptr)
            dlclose(handle);
    }
    bool ready() const { return seed != nullptr && draw != nullptr; }

    void* handle = nullptr;
    void (*seed)(unsigned long) = nullptr;
    double (*draw)() = nullptr;
};

std::vector<double> randSequence(unsigned seed, int count) {
    std::srand(seed);
    std::vector<double> values(static_cast<size_t>(count));
    for (double& v : values)
        v = std::rand() / 2147483648.0;
    return values;
}

TEST(RandomOnAudioThreads, FirstDrawOnANewThreadMakesNoHeapCall) {
    Probe probe;
    ASSERT_TRUE(probe.ready()) << dlerror();
    probe.seed(5);
    for (int thread = 0; thread < 3; ++thread) {
        const long calls = heapCallsOnFreshThread([&] {
            for (int i = 0; i < 100; ++i)
                probe.draw();
        });
        EXPECT_EQ(calls, 0) << "thread " << thread;
    }
}

// Threads that end before the next one starts get the same thread pointer again; each still
// starts the sequence from its beginning.
TEST(RandomOnAudioThreads, EachNewThreadDrawsTheWholeSequence) {
    Probe probe;
    ASSERT_TRUE(probe.ready()) << dlerror();
    const std::vector<double> want = randSequence(2024, 200);
    probe.seed(2024);
    for (int round = 0; round < 5; ++round) {
        std::vector<double> got;
        std::thread([&] {
            for (size_t i = 0; i < want.size(); ++i)
                got.push_back(probe.draw());
        }).join();
        EXPECT_EQ(got, want) << "thread " << round;
    }
}

// More threads drawing at once than the module keeps states for: the extra ones still draw the
// sequence, from a state of their own.
TEST(RandomOnAudioThreads, ManyThreadsAtOnceEachDrawTheSequence) {
    Probe probe;
    ASSERT_TRUE(probe.ready()) << dlerror();
    const std::vector<double> want = randSequence(77, 300);
    probe.seed(77);
    constexpr int kThreads = 100;
    std::barrier together(kThreads);
    std::vector<std::vector<double>> got(kThreads, std::vector<double>(want.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto& mine = got[static_cast<size_t>(t)];
            mine[0] = probe.draw();
            together.arrive_and_wait(); // every thread holds its state from here on
            for (size_t i = 1; i < mine.size(); ++i)
                mine[i] = probe.draw();
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(got[static_cast<size_t>(t)], want) << "thread " << t;
}

} // namespace
