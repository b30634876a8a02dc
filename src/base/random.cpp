#include "base/random.h"

#include <atomic>
#include <cstdint>

namespace zelvar {
namespace {

// The C library's rand() locks its shared state on every call. The same additive feedback
// generator (r[i] = r[i-3] + r[i-31], seeded by the minimal standard generator and run 310 steps
// before the first value) is kept here per thread, so drawing never waits on another thread.
std::atomic<uint64_t> g_seed{(uint64_t{1} << 32) | 1}; // epoch << 32 | seed

class Generator {
public:
    int next() {
        const uint64_t s = g_seed.load(std::memory_order_acquire);
        if (s != seeded_)
            seed(s);
        const uint32_t v = r_[(i_ + 34 - 31) % 34] + r_[(i_ + 34 - 3) % 34];
        r_[i_] = v;
        i_ = (i_ + 1) % 34;
        return static_cast<int>(v >> 1);
    }

private:
    void seed(uint64_t s) {
        seeded_ = s;
        int32_t word = static_cast<int32_t>(static_cast<uint32_t>(s));
        if (word == 0)
            word = 1;
        r_[0] = static_cast<uint32_t>(word);
        for (int k = 1; k < 31; ++k) {
            // 16807 * word mod (2^31 - 1) without overflow.
            const int32_t hi = word / 127773, lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            r_[k] = static_cast<uint32_t>(word);
        }
        for (int k = 31; k < 34; ++k)
            r_[k] = r_[k - 31];
        i_ = 0;
        for (int k = 0; k < 310; ++k)
            next_raw();
    }
    void next_raw() {
        r_[i_] = r_[(i_ + 34 - 31) % 34] + r_[(i_ + 34 - 3) % 34];
        i_ = (i_ + 1) % 34;
    }

    uint64_t seeded_ = 0; // no epoch is 0: the first draw always seeds
    uint32_t r_[34] = {};
    int i_ = 0;
};

thread_local Generator t_generator;

} // namespace

void Psrand(unsigned long seed) {
    uint64_t old = g_seed.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        const uint64_t epoch = (old >> 32) + 1;
        next = (epoch << 32) | static_cast<uint32_t>(seed);
    } while (!g_seed.compare_exchange_weak(old, next, std::memory_order_release,
                                           std::memory_order_relaxed));
}

double PUrand() {
    return t_generator.next() * (1.0 / 2147483648.0);
}

float PUrandf() {
    return static_cast<float>(PUrand());
}

double PBrand() {
    return t_generator.next() * (1.0 / 1073741824.0) - 1.0;
}

float PBrandf() {
    return static_cast<float>(PBrand());
}

} // namespace zelvar
