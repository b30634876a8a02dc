// Random numbers: the C library's rand() sequence for a seed.
//
// The process-wide generator (Psrand, PUrand, ...) is one state shared by every thread, as
// rand()'s is. Voices do not draw from it: each keeps a RandomStream of its own in its rendering
// session, seeded when the session starts, so the audio thread touches no shared, per-thread or
// heap memory to draw.
#pragma once

#include <cstdint>

namespace zelvar {

// One generator state: the values rand() gives after srand(seed), in order. Plain data, copied
// by assignment; it lives in engine-owned session memory.
class RandomStream {
public:
    // As rand() without srand: seed 1.
    constexpr RandomStream() { seed(1); }
    constexpr explicit RandomStream(unsigned long s) { seed(s); }

    // Restarts the sequence of the seed truncated to 32 bits (0 counts as 1, as for srand).
    constexpr void seed(unsigned long s) {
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
            step();
    }

    // The next rand() value, 0 to 2^31 - 1.
    int next() { return static_cast<int>(step() >> 1); }
    // rand() * 2^-31, in [0, 1).
    double urand() { return next() * (1.0 / 2147483648.0); }
    // urand rounded to float (can round up to 1.0).
    float urandf() { return static_cast<float>(urand()); }
    // rand() * 2^-30 - 1, in [-1, 1).
    double brand() { return next() * (1.0 / 1073741824.0) - 1.0; }
    // brand rounded to float.
    float brandf() { return static_cast<float>(brand()); }
    // count values of brandf into out: the values count calls would return, in the same order.
    void brandfFill(float* out, int count);
    // Moves the sequence on by count draws, as count calls of any of the above would.
    void skip(int count);

private:
    // r[i] = r[i-3] + r[i-31] over a ring of 34 words; returns the new word.
    constexpr uint32_t step() {
        const uint32_t v = r_[(i_ + 34 - 31) % 34] + r_[(i_ + 34 - 3) % 34];
        r_[i_] = v;
        i_ = (i_ + 1) % 34;
        return v;
    }
    template <class Emit> void draw(int count, Emit&& emit);

    uint32_t r_[34] = {};
    int i_ = 0;
};

// Seeds the process-wide generator with the seed truncated to 32 bits (0 counts as 1, as for
// srand); a voice's RandomStream takes the same seed when its session starts.
void Psrand(unsigned long seed);
// The seed Psrand was last given, truncated to 32 bits; 1 before any call.
uint32_t PsrandSeed();
// The next value of the process-wide generator: rand() * 2^-31, in [0, 1). The process-wide
// functions take a lock around the shared state: not for the audio thread.
double PUrand();
// PUrand rounded to float (can round up to 1.0).
float PUrandf();
// rand() * 2^-30 - 1, in [-1, 1).
double PBrand();
// PBrand rounded to float.
float PBrandf();

} // namespace zelvar
