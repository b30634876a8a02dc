// The V0 tables of the render loop. Ours, made here at compile time:
//
// - cV0SinTbl (1,024 entries) is the sixteen sounding sine pages laid end to end, so that a
//   formant read once a period with an unwrapped phase (entry = phase / 16) weakens by one page
//   with every cycle it completes, instead of every 11 or 8 ticks. Its last entry is 0: an
//   oscillator whose phase has stopped is silent.
// - cV0F1Tbl (512 entries) is every second of those pages (0, 2, ..., 14): formant 1, low and
//   broad, fades over eight cycles; its last entry is 0 as well.
// - cV0MulTbl is the multiplication table with the quotient truncated towards zero instead of
//   floored: the two half-waves scale alike, and the -1 tails of the late pages fall silent at
//   low amplitudes rather than leaving a standing offset for the rest of the period.
// - cV0NoiTbl is made like the default noise tables (same generator, shapes and levels) from
//   another seed, so the mode has a full table set of its own; its noise tick reads no samples
//   from them.
#include "talker/mac/render_loop.h"
#include "talker/mac/render_loop_table_makers.h"

namespace acme {
namespace {

using namespace macintalk_tables;

struct V0Waves {
    uint8_t sine[1024];
    uint8_t f1[512];
    constexpr V0Waves() : sine(), f1() {
        constexpr SinTable pages;
        for (int i = 0; i < 1024; ++i)
            sine[i] = pages.v[i];
        for (int i = 0; i < 512; ++i)
            f1[i] = pages.v[(i / 64) * 128 + i % 64];
    }
};

constexpr V0Waves kV0Waves;
constexpr MulTable kV0Mul(true);
constexpr NoiseTable kV0Noise(0x9E3779B9u);

static_assert(kV0Waves.sine[1023] == 0 && kV0Waves.f1[511] == 0, "stopped phases are silent");

} // namespace

const uint8_t* const MacintalkRenderLoop::cV0SinTbl = kV0Waves.sine;
const uint8_t* const MacintalkRenderLoop::cV0F1Tbl = kV0Waves.f1;
const uint8_t* const MacintalkRenderLoop::cV0MulTbl = kV0Mul.v;
const uint8_t* const MacintalkRenderLoop::cV0NoiTbl = kV0Noise.v;

} // namespace acme
