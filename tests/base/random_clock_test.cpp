#include "base/clocks.h"
#include "base/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace zelvar {
namespace {

// The formulas on the values the C generator gives for the same seed.
TEST(Random, FormulasOverTheSharedGenerator) {
    const unsigned long seeds[] = {0, 1, 12345, 0x1FFFFFFFFUL};
    for (unsigned long seed : seeds) {
        std::srand(static_cast<unsigned>(seed));
        int raw[4];
        for (int& r : raw)
            r = std::rand();
        Psrand(seed);
        EXPECT_EQ(PUrand(), raw[0] / 2147483648.0);
        EXPECT_EQ(PUrandf(), static_cast<float>(raw[1] / 2147483648.0));
        EXPECT_EQ(PBrand(), raw[2] / 1073741824.0 - 1.0);
        EXPECT_EQ(PBrandf(), static_cast<float>(raw[3] / 1073741824.0 - 1.0));
    }
}

// Each thread draws the seed's whole sequence from a state of its own, so the audio threads
// never wait on one another; the values are still rand()'s for that seed.
TEST(Random, EveryThreadDrawsTheSeedsSequenceWithoutSharingState) {
    std::srand(2024);
    std::vector<int> want(1000);
    for (int& r : want)
        r = std::rand();
    Psrand(2024);
    std::vector<std::vector<double>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g] {
            for (int i = 0; i < 1000; ++i)
                g.push_back(PUrand());
        });
    for (auto& t : threads)
        t.join();
    for (const auto& g : got)
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(g[i], want[i] / 2147483648.0) << i;
    // A new seed restarts a thread that has drawn before.
    Psrand(2024);
    EXPECT_EQ(PUrand(), want[0] / 2147483648.0);
}

// A batch of draws is the same values as the calls one by one, and leaves the generator where
// they would: short batches, batches that are no multiple of the three values drawn at a time,
// batches across the generator's lag of 31 and its chunks of 255.
TEST(Random, BatchedDrawsAndSkipsFollowTheSequence) {
    const int counts[] = {1, 2, 3, 4, 5, 30, 31, 32, 254, 255, 256, 257, 510, 511, 700};
    for (int count : counts) {
        Psrand(99);
        std::vector<float> want(static_cast<size_t>(count) * 3);
        for (float& v : want)
            v = PBrandf();
        const float after = PBrandf();
        Psrand(99);
        std::vector<float> got(want.size());
        PBrandfFill(got.data(), count);
        Pskip(count);
        PBrandfFill(got.data() + 2 * count, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << count;
        for (int i = 2 * count; i < 3 * count; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << count;
        EXPECT_EQ(PBrandf(), after) << count;
    }
    // Batches between single draws, the generator's ring at every offset.
    Psrand(3);
    std::vector<float> want(2000);
    for (float& v : want)
        v = PBrandf();
    Psrand(3);
    size_t at = 0;
    for (int step = 1; at + static_cast<size_t>(step) + 1 < want.size(); ++step) {
        ASSERT_EQ(PBrandf(), want[at++]) << step;
        std::vector<float> got(static_cast<size_t>(step % 40));
        PBrandfFill(got.data(), static_cast<int>(got.size()));
        for (float g : got)
            ASSERT_EQ(g, want[at++]) << step;
    }
    // Nothing drawn for an empty batch.
    Psrand(5);
    const float first = PBrandf();
    Psrand(5);
    PBrandfFill(nullptr, 0);
    Pskip(0);
    EXPECT_EQ(PBrandf(), first);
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
