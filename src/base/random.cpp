#include "base/random.h"

#include "base/vector_clones.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
    // count values of next() into out, in order: a loop without the ring's wrap-around
    // arithmetic, the seed checked once.
    template <class Emit> [[gnu::always_inline]] void draw(int count, Emit&& emit) {
        const uint64_t s = g_seed.load(std::memory_order_acquire);
        if (s != seeded_)
            seed(s);
        // The 31 newest values, oldest first, then the new ones after them (and room for the
        // last step's spare lane).
        constexpr int kLag = 31, kChunk = 255;
        uint32_t w[kLag + kChunk + 1];
        const int oldest = (i_ + 34 - kLag) % 34, upper = std::min(34 - oldest, kLag);
        std::copy(r_ + oldest, r_ + oldest + upper, w);
        std::copy(r_, r_ + (kLag - upper), w + upper);
        typedef uint32_t U4 __attribute__((vector_size(16)));
        while (count > 0) {
            const int n = count < kChunk ? count : kChunk;
            // Three values a step (each new value needs the one three places back, so three
            // are independent), kept as triples: triple j holds values 3j to 3j + 2 of the
            // chunk, and the values 31 places back of triple j are the last of triple j - 11
            // and the first two of triple j - 10. Each triple is stored whole in its own slot
            // and read back whole, as store forwarding needs; the three newest values also ride
            // in a register. Lane 3 is spare.
            U4 slot[11 + kChunk / 3];
            for (int i = 0; i < 11; ++i)
                for (int m = 0; m < 4; ++m) {
                    const int at = kLag + 3 * (i - 11) + m; // values before w[0] are not used
                    slot[i][m] = m < 3 && at >= 0 ? w[at] : 0;
                }
            U4 recent = slot[10];
            for (int j = 11, k = kLag; k < kLag + n; ++j, k += 3) {
                recent += __builtin_shufflevector(slot[j - 11], slot[j - 10], 2, 4, 5, 6);
                slot[j] = recent;
                // Its spare lane lands on the next triple's place and is overwritten there.
                std::memcpy(w + k, &recent, sizeof recent);
            }
            emit(w + kLag, n);
            for (int k = 0; k < kLag; ++k)
                w[k] = w[n + k];
            count -= n;
        }
        // Back into the ring, the newest 31 values just before the write index; the other three
        // places are written before they are read.
        std::copy(w, w + kLag, r_);
        i_ = kLag;
    }
    // Back to a thread that has not drawn yet: the next draw seeds.
    void forget() { seeded_ = 0; }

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

// Where each thread's state lives. The singers draw on the engine's audio thread inside a
// module the engine loaded with dlopen, and a thread_local of such a module is reached through
// __tls_get_addr: a call on every draw, and on a thread's first draw the loader's lock and a
// malloc. The initial-exec model avoids both but takes space in the static TLS surplus, which
// glibc does not get back when modules are unloaded in another order than they were loaded: a
// host that loads and unloads plugins soon fails to load one. So the states are slots in this
// module's own static storage, found by the thread pointer (one register read); a pthread key,
// created at load, gives a slot back when its thread ends. Its value sits in the thread's first
// block of keys, which takes no memory from the heap either.
struct alignas(64) Slot {
    std::atomic<uintptr_t> owner{0}; // the thread pointer of the owning thread, 0 when free
    Generator generator;
};
constexpr size_t kSlots = 64;
Slot g_slots[kSlots];

// The state of a thread that found no slot (more than kSlots threads drawing at once), and the
// key value that marks such a thread.
thread_local Generator t_overflow;
char g_overflowMark;

void releaseSlot(void* value) {
    if (value != &g_overflowMark)
        static_cast<Slot*>(value)->owner.store(0, std::memory_order_release);
}

struct ExitKey {
    ExitKey() { made = pthread_key_create(&key, releaseSlot) == 0; }
    ~ExitKey() {
        if (made)
            pthread_key_delete(key);
        made = false;
    }
    pthread_key_t key{};
    bool made = false;
};
ExitKey g_exitKey;

uintptr_t threadPointer() {
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
}

size_t home(uintptr_t self) {
    // Thread pointers are page-aligned blocks far apart; their page numbers spread well.
    return static_cast<size_t>(((self >> 12) * 0x9E3779B97F4A7C15ull) >> 58) % kSlots;
}

// A thread's first draw (or every draw of an overflow thread): takes a free slot.
Generator& claimSlot(uintptr_t self) {
    if (g_exitKey.made && pthread_getspecific(g_exitKey.key) == nullptr) {
        const size_t start = home(self);
        for (size_t probe = 0; probe < kSlots; ++probe) {
            Slot& slot = g_slots[(start + probe) % kSlots];
            uintptr_t unowned = 0;
            if (!slot.owner.compare_exchange_strong(unowned, self, std::memory_order_acquire,
                                                    std::memory_order_relaxed))
                continue;
            slot.generator.forget();
            if (pthread_setspecific(g_exitKey.key, &slot) == 0)
                return slot.generator;
            slot.owner.store(0, std::memory_order_release);
            break;
        }
        pthread_setspecific(g_exitKey.key, &g_overflowMark);
    }
    return t_overflow;
}

// The thread's slot away from its home place (taken when the home place was in use), or a new
// one.
[[gnu::noinline]] Generator& findSlot(uintptr_t self) {
    const size_t start = home(self);
    for (size_t probe = 1; probe < kSlots; ++probe) {
        Slot& slot = g_slots[(start + probe) % kSlots];
        if (slot.owner.load(std::memory_order_relaxed) == self)
            return slot.generator;
    }
    return claimSlot(self);
}

inline Generator& threadGenerator() {
    // Only this thread writes its own pointer into a slot, and it frees the slot before it ends,
    // so a slot holding it is this thread's. Nearly always it is the one at its home place.
    const uintptr_t self = threadPointer();
    Slot& slot = g_slots[home(self)];
    if (slot.owner.load(std::memory_order_relaxed) == self) [[likely]]
        return slot.generator;
    return findSlot(self);
}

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
    return threadGenerator().next() * (1.0 / 2147483648.0);
}

float PUrandf() {
    return static_cast<float>(PUrand());
}

double PBrand() {
    return threadGenerator().next() * (1.0 / 1073741824.0) - 1.0;
}

float PBrandf() {
    return static_cast<float>(PBrand());
}

ZV_VECTOR_CLONES
void PBrandfFill(float* out, int count) {
    if (count <= 0)
        return;
    // rand() * 2^-30 - 1 is (rand() - 2^30) * 2^-30, and rounding that integer to float before
    // the exact scaling by a power of two rounds as PBrandf does: four values an instruction.
    threadGenerator().draw(count, [&out](const uint32_t* v, int n) {
        for (int k = 0; k < n; ++k)
            out[k] = static_cast<float>(static_cast<int32_t>(v[k] >> 1) - 0x40000000) *
                     (1.0f / 1073741824.0f);
        out += n;
    });
}

void Pskip(int count) {
    if (count > 0)
        threadGenerator().draw(count, [](const uint32_t*, int) {});
}

} // namespace zelvar
