#include "base/random.h"

#include "base/vector_clones.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace zelvar {

// count values of next() handed to emit a run at a time, in order: a loop without the ring's
// wrap-around arithmetic.
template <class Emit>
[[gnu::always_inline]] inline void RandomStream::draw(int count, Emit&& emit) {
    // The 31 newest values, oldest first, then the new ones after them (and room for the last
    // step's spare lane).
    constexpr int kLag = 31, kChunk = 255;
    uint32_t w[kLag + kChunk + 1];
    const int oldest = (i_ + 34 - kLag) % 34, upper = std::min(34 - oldest, kLag);
    std::copy(r_ + oldest, r_ + oldest + upper, w);
    std::copy(r_, r_ + (kLag - upper), w + upper);
    typedef uint32_t U4 __attribute__((vector_size(16)));
    while (count > 0) {
        const int n = count < kChunk ? count : kChunk;
        // Three values a step (each new value needs the one three places back, so three are
        // independent), kept as triples: triple j holds values 3j to 3j + 2 of the chunk, and
        // the values 31 places back of triple j are the last of triple j - 11 and the first two
        // of triple j - 10. Each triple is stored whole in its own slot and read back whole, as
        // store forwarding needs; the three newest values also ride in a register. Lane 3 is
        // spare.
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

ZV_VECTOR_CLONES
void RandomStream::brandfFill(float* out, int count) {
    if (count <= 0)
        return;
    // rand() * 2^-30 - 1 is (rand() - 2^30) * 2^-30, and rounding that integer to float before
    // the exact scaling by a power of two rounds as brandf does: four values an instruction.
    draw(count, [&out](const uint32_t* v, int n) {
        for (int k = 0; k < n; ++k)
            out[k] = static_cast<float>(static_cast<int32_t>(v[k] >> 1) - 0x40000000) *
                     (1.0f / 1073741824.0f);
        out += n;
    });
}

void RandomStream::skip(int count) {
    if (count > 0)
        draw(count, [](const uint32_t*, int) {});
}

namespace {

// The process-wide state, as rand()'s: shared by all threads, so each value goes to one caller.
std::mutex g_lock;
constinit RandomStream g_shared{};
std::atomic<uint32_t> g_seed{1};

template <class Draw> auto shared(Draw&& draw) {
    const std::lock_guard<std::mutex> hold(g_lock);
    return draw(g_shared);
}

} // namespace

void Psrand(unsigned long seed) {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_seed.store(static_cast<uint32_t>(seed), std::memory_order_relaxed);
    g_shared.seed(seed);
}

uint32_t PsrandSeed() {
    return g_seed.load(std::memory_order_relaxed);
}

double PUrand() {
    return shared([](RandomStream& g) { return g.urand(); });
}

float PUrandf() {
    return shared([](RandomStream& g) { return g.urandf(); });
}

double PBrand() {
    return shared([](RandomStream& g) { return g.brand(); });
}

float PBrandf() {
    return shared([](RandomStream& g) { return g.brandf(); });
}

} // namespace zelvar
