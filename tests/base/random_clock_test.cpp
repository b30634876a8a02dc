#include "base/clocks.h"
#include "base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace zelvar {
namespace {

std::vector<int> randSequence(unsigned seed, size_t count) {
    std::srand(seed);
    std::vector<int> values(count);
    for (int& r : values)
        r = std::rand();
    return values;
}

// The formulas on the values the C generator gives for the same seed, from the process-wide
// generator and from a stream of a voice's own.
TEST(Random, FormulasOverTheCGenerator) {
    const unsigned long seeds[] = {0, 1, 12345, 0x1FFFFFFFFUL};
    for (unsigned long seed : seeds) {
        const std::vector<int> raw = randSequence(static_cast<unsigned>(seed), 5);
        Psrand(seed);
        EXPECT_EQ(PsrandSeed(), static_cast<uint32_t>(seed));
        EXPECT_EQ(PUrand(), raw[0] / 2147483648.0);
        EXPECT_EQ(PUrandf(), static_cast<float>(raw[1] / 2147483648.0));
        EXPECT_EQ(PBrand(), raw[2] / 1073741824.0 - 1.0);
        EXPECT_EQ(PBrandf(), static_cast<float>(raw[3] / 1073741824.0 - 1.0));

        RandomStream stream(seed);
        EXPECT_EQ(stream.urand(), raw[0] / 2147483648.0);
        EXPECT_EQ(stream.urandf(), static_cast<float>(raw[1] / 2147483648.0));
        EXPECT_EQ(stream.brand(), raw[2] / 1073741824.0 - 1.0);
        EXPECT_EQ(stream.brandf(), static_cast<float>(raw[3] / 1073741824.0 - 1.0));
        EXPECT_EQ(stream.next(), raw[4]);
    }
    // Unseeded, both start as rand() does without srand.
    const std::vector<int> unseeded = randSequence(1, 2);
    RandomStream fresh;
    EXPECT_EQ(fresh.next(), unseeded[0]);
    EXPECT_EQ(fresh.next(), unseeded[1]);
}

// The process-wide generator is one state, as rand()'s: threads drawing at once share out the
// seed's sequence, each value going to one of them.
TEST(Random, ThreadsShareTheProcessWideSequence) {
    constexpr int kThreads = 4, kEach = 1000;
    std::vector<int> want = randSequence(2024, kThreads * kEach);
    Psrand(2024);
    std::vector<std::vector<int>> got(kThreads);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g] {
            for (int i = 0; i < kEach; ++i)
                g.push_back(static_cast<int>(PUrand() * 2147483648.0));
        });
    for (auto& t : threads)
        t.join();
    std::vector<int> all;
    for (const auto& g : got)
        all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(all, want);
    // A new seed restarts it.
    Psrand(2024);
    EXPECT_EQ(PUrand(), randSequence(2024, 1)[0] / 2147483648.0);
}

// Streams are states of their own: drawing from one moves neither another nor the process-wide
// generator, and a copy goes on from where the original was.
TEST(Random, StreamsAreIndependent) {
    const std::vector<int> want = randSequence(77, 20);
    Psrand(77);
    RandomStream a(77), b(77);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(a.next(), want[static_cast<size_t>(i)]);
    RandomStream copy = a;
    EXPECT_EQ(b.next(), want[0]);
    EXPECT_EQ(PUrand(), want[0] / 2147483648.0);
    for (int i = 10; i < 20; ++i) {
        ASSERT_EQ(a.next(), want[static_cast<size_t>(i)]);
        ASSERT_EQ(copy.next(), want[static_cast<size_t>(i)]);
    }
    // Reseeding restarts the sequence.
    b.seed(77);
    EXPECT_EQ(b.next(), want[0]);
}

// A batch of draws is the same values as the calls one by one, and leaves the stream where they
// would: short batches, batches that are no multiple of the three values drawn at a time,
// batches across the generator's lag of 31 and its chunks of 255.
TEST(Random, BatchedDrawsAndSkipsFollowTheSequence) {
    const int counts[] = {1, 2, 3, 4, 5, 30, 31, 32, 254, 255, 256, 257, 510, 511, 514, 700};
    for (int count : counts) {
        RandomStream single(99);
        std::vector<float> want(static_cast<size_t>(count) * 3);
        for (float& v : want)
            v = single.brandf();
        const float after = single.brandf();
        RandomStream batched(99);
        std::vector<float> got(want.size());
        batched.brandfFill(got.data(), count);
        batched.skip(count);
        batched.brandfFill(got.data() + 2 * count, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << count;
        for (int i = 2 * count; i < 3 * count; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << count;
        EXPECT_EQ(batched.brandf(), after) << count;
    }
    // Batches between single draws, the generator's ring at every offset.
    RandomStream single(3);
    std::vector<float> want(2000);
    for (float& v : want)
        v = single.brandf();
    RandomStream mixed(3);
    size_t at = 0;
    for (int step = 1; at + static_cast<size_t>(step) + 1 < want.size(); ++step) {
        ASSERT_EQ(mixed.brandf(), want[at++]) << step;
        std::vector<float> got(static_cast<size_t>(step % 40));
        mixed.brandfFill(got.data(), static_cast<int>(got.size()));
        for (float g : got)
            ASSERT_EQ(g, want[at++]) << step;
    }
    // Nothing drawn for an empty batch.
    RandomStream empty(5);
    const float first = RandomStream(5).brandf();
    empty.brandfFill(nullptr, 0);
    empty.skip(0);
    empty.skip(-3);
    EXPECT_EQ(empty.brandf(), first);
}

TEST(Random, DoubleRangesAreHalfOpen) {
    Psrand(7);
    for (int i = 0; i < 100000; ++i) {
        const double u = PUrand();
        const double b = PBrand();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_GE(b, -1.0);
        ASSERT_LT(b, 1.0);
    }
}

TEST(Clocks, MonotonicAndConsistent) {
    const uint64_t t0 = cpuTick();
    const uint64_t u0 = uS();
    PmilliSleep(20);
    const uint64_t t1 = cpuTick();
    const uint64_t u1 = uS();
    EXPECT_GE(t1 - t0, 20000000u);
    EXPECT_GE(u1 - u0, 20000u);
    const double m = PTimeMilli();
    EXPECT_GE(m, static_cast<double>(u1) * 0.001);
    EXPECT_LE(m, static_cast<double>(uS()) * 0.001);
}

} // namespace
} // namespace zelvar
