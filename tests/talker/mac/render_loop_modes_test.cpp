// The render loop's alternative modes: the V0 tables (whole decaying waves read once a period,
// phases that stop instead of wrapping, the four-sample noise tick) and the second oscillator set
// (sweeping restarts and the crossfade), checked against hand computation; and the default
// mode's output, pinned by checksums taken before these modes were added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "phonetics/phoneme.h"
#include "talker/mac/render_loop.h"

namespace {

using acme::MacintalkFormantFrame;
using acme::MacintalkRenderLoop;

constexpr MacintalkFormantFrame kEnd = {{0x80, 0, 0, 0, 0, 0, 0, 0x80}};

// A varied line: voiced frames across the whole byte ranges, pure and mixed noise frames.
std::vector<MacintalkFormantFrame> variedLine() {
    std::vector<MacintalkFormantFrame> frames;
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>((seed >> 16) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < 80; ++i) {
        MacintalkFormantFrame f{};
        f.b[0] = next(128);
        f.b[1] = next(256);
        f.b[2] = next(128);
        f.b[3] = next(32);
        f.b[4] = next(32);
        f.b[5] = next(32);
        if (i % 7 == 3)
            f.b[6] = static_cast<uint8_t>(next(128) | 1);
        else if (i % 7 == 5)
            f.b[6] = static_cast<uint8_t>(next(128) | 0x81);
        f.b[7] = static_cast<uint8_t>(30 + next(200));
        frames.push_back(f);
    }
    frames.push_back(kEnd);
    return frames;
}

uint32_t fnv1a(const std::vector<uint8_t>& samples) {
    uint32_t h = 2166136261u;
    for (uint8_t s : samples)
        h = (h ^ s) * 16777619u;
    return h;
}

std::vector<uint8_t> renderAll(MacintalkRenderLoop& loop, size_t cap = 400000) {
    std::vector<uint8_t> out;
    while (!loop.hasEnded() && out.size() < cap)
        out.push_back(loop.renderLoop());
    return out;
}

// Checksums of the default mode taken before the alternative modes were added, then once more
// after the last entry of sine pages 13 to 15 was corrected from -1 to 0 (the same code with the
// old entry still gives the first checksums: 0xDFF6B934, 0xAD8C12CA, 0x1B364C95, 0x873BC643,
// 0x918639CB, 0xC3C164C4, 0x39E42B1C).
TEST(RenderLoopDefaultMode, OutputIsUnchanged) {
    struct Case {
        uint16_t divisor, decay;
        float pitch, depth, length;
        int restartMode;
        float jitterOffset, jitterSpread;
        size_t samples;    // until the line has ended
        uint32_t checksum; // FNV-1a of the samples
    };
    const Case cases[] = {
        {352, 0, 1.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f, 6400, 0x2A980050},
        {352, 1, 1.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f, 6400, 0xC082FB02},
        {120, 0, 0.8f, 1.5f, 1.3f, 0, 0.0f, 0.0f, 23840, 0x8C97F4CA},
        {352, 0, 1.0f, 0.0f, 0.7f, 2, 0.0f, 0.0f, 4480, 0x873BC643},
        {352, 1, 1.2f, 1.0f, 1.0f, 5, 0.0f, 0.0f, 6400, 0x348E4E26},
        {352, 0, 1.0f, 1.0f, 1.0f, 7, 0.0f, 0.0f, 6400, 0xC3C164C4},
        {352, 0, 1.0f, 1.0f, 1.0f, 0, 0.3f, 0.7f, 6400, 0x2234727A},
    };
    const std::vector<MacintalkFormantFrame> frames = variedLine();
    for (const Case& c : cases) {
        MacintalkRenderLoop loop;
        loop.pitchFactor = c.pitch;
        loop.intonationDepth = c.depth;
        loop.lengthFactor = c.length;
        loop.restartMode = c.restartMode;
        loop.jitterOffset = c.jitterOffset;
        loop.jitterSpread = c.jitterSpread;
        loop.setInitialState(frames.data(), 0, c.divisor, c.decay);
        loop.init();
        const std::vector<uint8_t> out = renderAll(loop);
        EXPECT_EQ(out.size(), c.samples);
        EXPECT_EQ(fnv1a(out), c.checksum);
    }
}

MacintalkRenderLoop& start(MacintalkRenderLoop& loop, const std::vector<MacintalkFormantFrame>& f,
                           uint16_t divisor) {
    loop.setInitialState(f.data(), 0, divisor, 0);
    loop.init();
    return loop;
}

std::vector<int> take(MacintalkRenderLoop& loop, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(loop.renderLoop());
    return out;
}

TEST(RenderLoopV0, TablesHoldTheDecayingPagesEndToEnd) {
    // Entries from the printed sine pages: page 3 entry 16 is 07, page 2 entry 8 is 07, page 14
    // entry 40 is 1F; the V0 wave takes page p at entries 64p on, formant 1's wave page 2p.
    struct Row {
        const uint8_t* table;
        int index, expected;
    };
    const Row rows[] = {
        {MacintalkRenderLoop::cV0SinTbl, 3 * 64 + 16, 0x07},
        {MacintalkRenderLoop::cV0SinTbl, 14 * 64 + 40, 0x1F},
        {MacintalkRenderLoop::cV0SinTbl, 1023, 0x00}, // a stopped phase is silent
        {MacintalkRenderLoop::cV0F1Tbl, 1 * 64 + 8, 0x07},
        {MacintalkRenderLoop::cV0F1Tbl, 7 * 64 + 40, 0x1F},
        {MacintalkRenderLoop::cV0F1Tbl, 511, 0x00},
        // a * s / 4 truncated towards zero, as a byte
        {MacintalkRenderLoop::cV0MulTbl, 31 * 32 + 15, 116},       // 465 / 4
        {MacintalkRenderLoop::cV0MulTbl, 31 * 32 + 16, 256 - 124}, // -496 / 4
        {MacintalkRenderLoop::cV0MulTbl, 31 * 32 + 31, 256 - 7},   // -31 / 4 = -7.75
        {MacintalkRenderLoop::cV0MulTbl, 5 * 32 + 29, 256 - 3},    // -15 / 4 = -3.75
        {MacintalkRenderLoop::cV0MulTbl, 3 * 32 + 31, 0},          // -3 / 4
        {MacintalkRenderLoop::cV0MulTbl, 0 * 32 + 9, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.table[r.index], r.expected) << r.index;
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(MacintalkRenderLoop::cV0SinTbl[k], MacintalkRenderLoop::cSinTbl[k]) << k;
        EXPECT_EQ(MacintalkRenderLoop::cV0F1Tbl[k], MacintalkRenderLoop::cSinTbl[k]) << k;
    }
}

TEST(RenderLoopV0, NoiseTablesHaveTheDefaultLevelsButOwnValues) {
    const double sds[8] = {2.2, 2.4, 1.35, 1.35, 1.35, 1.35, 0.8, 2.8};
    const int lows[8] = {-8, -8, -5, -5, -5, -5, -2, -8};
    const int highs[8] = {7, 7, 4, 4, 4, 4, 2, 7};
    int same = 0;
    for (int t = 0; t < 8; ++t) {
        const uint8_t* v0 = MacintalkRenderLoop::cV0NoiTbl + 480 * t;
        const uint8_t* classic = MacintalkRenderLoop::cNoiTbl + 480 * t;
        double sum = 0, squares = 0;
        int lowest = 99, highest = -99;
        for (int i = 0; i < 960; ++i) {
            const int nibble = (v0[i / 2] >> (i % 2 ? 4 : 0)) & 15;
            const int v = nibble < 8 ? nibble : nibble - 16;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            sum += v;
            squares += v * v;
        }
        for (int i = 0; i < 480; ++i)
            same += v0[i] == classic[i];
        const double mean = sum / 960;
        EXPECT_NEAR(std::sqrt(squares / 960 - mean * mean), sds[t], 0.3) << t;
        EXPECT_GE(lowest, lows[t]) << t;
        EXPECT_LE(highest, highs[t]) << t;
    }
    EXPECT_LT(same, 8 * 480 / 4);
}

TEST(RenderLoopV0, VoicedTicksReadTheWholeWaveOnce) {
    // Formant 1 alone at increment 64, amplitude 31: tick m reads entry 4m of formant 1's wave
    // (page 2 * (4m / 64)); the value is 128 + 31 * s / 4 truncated, the tick's first sample
    // the midpoint with the previous value.
    const std::vector<MacintalkFormantFrame> f = {{{64, 0, 0, 31, 0, 0, 0, 100}}, kEnd};
    MacintalkRenderLoop v0;
    v0.v0Tables = true;
    const std::vector<int> out = take(start(v0, f, 40), 42);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 151); // entry 4 = 6: 46, v = 174
    EXPECT_EQ(out[3], 174);
    EXPECT_EQ(out[18], 101); // after entry 32 (0): entry 36 = -7: -54, v = 74
    EXPECT_EQ(out[19], 74);
    EXPECT_EQ(out[40], 201); // entry 76 = page 2 entry 12 = 9: 197; entry 80 = 10: 205
    EXPECT_EQ(out[41], 205);
    EXPECT_EQ(v0.sinePageIndex(), 0); // the wave does not step

    MacintalkRenderLoop classic; // the same frame on the default tables differs
    const std::vector<int> d = take(start(classic, f, 40), 42);
    EXPECT_EQ(d[19], 73);  // floor(-54.25)
    EXPECT_EQ(d[41], 221); // phase 1280 wraps to 256, page 1 entry 16 = 12: 93
}

TEST(RenderLoopV0, PhasesStopAtTheEndOfTheirWaves) {
    // Increments 100, 200, 2 x 100: 82 ticks take formant 1 past 8191 and the others past
    // 16383; there they stay, silent, until the period of 201 ticks restarts them.
    const std::vector<MacintalkFormantFrame> f = {{{100, 200, 100, 31, 20, 10, 0, 200}}, kEnd};
    MacintalkRenderLoop loop;
    loop.v0Tables = true;
    start(loop, f, 40);
    take(loop, 2 * 81);
    EXPECT_EQ(loop.phaseOf(0), 8100);
    EXPECT_EQ(loop.phaseOf(1), 16200);
    EXPECT_EQ(loop.phaseOf(2), 16200);
    take(loop, 2);
    EXPECT_EQ(loop.phaseOf(0), 8191);
    EXPECT_EQ(loop.phaseOf(1), 16383);
    EXPECT_EQ(loop.phaseOf(2), 16383);
    const std::vector<int> held = take(loop, 2 * (201 - 83));
    for (size_t i = 1; i < held.size(); ++i)
        ASSERT_EQ(held[i], 128) << i;
    EXPECT_EQ(loop.phaseOf(1), 16383);
    take(loop, 2);
    EXPECT_EQ(loop.phaseOf(0), 0); // the next period starts on the wave's first entry
    EXPECT_EQ(loop.phaseOf(1), 0);
}

TEST(RenderLoopV0, MixedNoiseTickYieldsFourSamplesOfFormantOne) {
    // Byte 6 0xB2: formant 1 under the noise. A tick sounds it at phase p and p + 64 and
    // glides to each: 128 (midpoint of 128 and 128), 128, 151, 174 (entry 4: 46); then entries
    // 8 (11: 85) and 12 (14: 108) give 193, 213, 224, 236. No noise is added.
    const std::vector<MacintalkFormantFrame> f = {{{64, 0, 0, 31, 0, 0, 0xB2, 100}}, kEnd};
    MacintalkRenderLoop loop;
    loop.v0Tables = true;
    start(loop, f, 40);
    EXPECT_EQ(take(loop, 4), (std::vector<int>{128, 128, 151, 174}));
    EXPECT_EQ(loop.phaseOf(0), 128);
    EXPECT_EQ(loop.periodTicksLeft(), 98); // the tick counts twice against the period
    EXPECT_EQ(take(loop, 4), (std::vector<int>{193, 213, 224, 236}));
}

TEST(RenderLoopV0, PureNoiseFrameGlidesToSilenceAndLastsAsLong) {
    // 40 voiced ticks (80 samples), then a noise frame without formant 1: it reads no noise
    // samples, so after the glide from the last voiced value everything is 128; counting twice
    // against the frame, its 20 ticks of four samples last as long as 40 default ticks.
    const std::vector<MacintalkFormantFrame> f = {
        {{64, 0, 0, 31, 0, 0, 0, 100}}, {{64, 0, 0, 31, 0, 0, 0x75, 100}}, kEnd};
    MacintalkRenderLoop loop;
    loop.v0Tables = true;
    const std::vector<uint8_t> out = renderAll(start(loop, f, 352));
    ASSERT_EQ(out.size(), 160u);
    // Tick 39 reads formant 1's entry 156, page 4 entry 28 = 2: 15, v = 143.
    EXPECT_EQ(out[79], 143);
    EXPECT_EQ(out[80], (143 + 128) / 2);
    for (size_t i = 81; i < out.size(); ++i)
        ASSERT_EQ(out[i], 128) << i;

    MacintalkRenderLoop classic;
    EXPECT_EQ(renderAll(start(classic, f, 352)).size(), 160u);
}

TEST(RenderLoopSecondSet, HalfCrossfadeMixesTheLaggingSet) {
    // Without a sweep the second set restarts one tick after the first (restart point 99 of
    // a 100-tick count), at the frame's amplitudes. Tick 1: v = 174, v2 = 128 (amplitude not
    // yet loaded): 174 + floor(-46 / 2) = 151. Tick 2: v = 213 (entry 8: 85), v2 = 174:
    // 213 + floor(-39 / 2) = 193.
    const std::vector<MacintalkFormantFrame> f = {{{64, 0, 0, 31, 0, 0, 0, 100}}, kEnd};
    MacintalkRenderLoop loop;
    loop.secondSet = true;
    loop.crossfade = 32768;
    start(loop, f, 40);
    EXPECT_EQ(loop.restartBOf(0), 99);
    EXPECT_EQ(take(loop, 6), (std::vector<int>{128, 128, 139, 151, 172, 193}));
}

TEST(RenderLoopSecondSet, FullCrossfadeIsTheFirstSetOneTickLate) {
    // On the V0 waves the decay lies in the phase, so a set restarted one tick later sounds
    // exactly the first set's values one tick (two samples) later.
    const std::vector<MacintalkFormantFrame> f = {
        {{64, 32, 16, 31, 20, 10, 0, 100}}, {{64, 32, 16, 31, 20, 10, 0, 100}}, kEnd};
    MacintalkRenderLoop single;
    single.v0Tables = true;
    const std::vector<int> a = take(start(single, f, 40), 600);
    MacintalkRenderLoop both;
    both.v0Tables = true;
    both.secondSet = true;
    both.crossfade = 65536;
    const std::vector<int> b = take(start(both, f, 40), 600);
    EXPECT_EQ(b[0], 128);
    EXPECT_EQ(b[1], 128);
    for (size_t i = 2; i < b.size(); ++i)
        ASSERT_EQ(b[i], a[i - 2]) << i;
    int moving = 0;
    for (int v : a)
        moving += v != 128;
    EXPECT_GT(moving, 300);
}

TEST(RenderLoopSecondSet, SweepStaggersTheRestarts) {
    // sweepRate 10 over a 100-tick count: the sweep phases become 0.11, 0.7468, 0.8246 (the
    // negative rates wrap), so the restart points are 99 - 11, 99 - 74, 99 - 82; one period
    // later 0.22, 0.4936, 0.6492 give 77, 50, 35.
    const std::vector<MacintalkFormantFrame> f = {
        {{64, 32, 16, 31, 20, 10, 0, 100}}, {{64, 32, 16, 31, 20, 10, 0, 100}}, kEnd};
    MacintalkRenderLoop loop;
    loop.secondSet = true;
    loop.sweepRate = 10.0f;
    start(loop, f, 40);
    EXPECT_EQ(loop.restartBOf(0), 88);
    EXPECT_EQ(loop.restartBOf(1), 25);
    EXPECT_EQ(loop.restartBOf(2), 17);
    take(loop, 2 * 11); // the count is at 89: nothing has restarted, the set is silent
    EXPECT_EQ(loop.ampBOf(0), 0);
    EXPECT_EQ(loop.phaseBOf(0), 11 * 64 % 1024);
    take(loop, 2); // 88: formant 1 of the second set restarts at frame byte 3
    EXPECT_EQ(loop.phaseBOf(0), 0);
    EXPECT_EQ(loop.ampBOf(0), 31 * 32);
    EXPECT_EQ(loop.ampBOf(1), 0);
    take(loop, 2 * (75 - 12)); // 25: formant 2
    EXPECT_EQ(loop.phaseBOf(1), 0);
    EXPECT_EQ(loop.ampBOf(1), 20 * 32);
    EXPECT_EQ(loop.phaseBOf(0), 63 * 64 % 1024); // formant 1 runs on with the increment
    take(loop, 2 * 8);                           // 17: formant 3
    EXPECT_EQ(loop.phaseBOf(2), 0);
    EXPECT_EQ(loop.ampBOf(2), 10 * 32);
    take(loop, 2 * (101 - 83)); // the next period
    EXPECT_EQ(loop.periodTicksLeft(), 100);
    EXPECT_EQ(loop.restartBOf(0), 77);
    EXPECT_EQ(loop.restartBOf(1), 50);
    EXPECT_EQ(loop.restartBOf(2), 35);
}

// The generator's frames for "s I t" followed by a pause, rendered in generator mode.
std::vector<uint8_t> renderGenerated(MacintalkRenderLoop& loop) {
    const char* const codes[] = {"#", "#", "s", "I", "t", "#", "#", "#"};
    loop.generatorMode = true;
    loop.frameGen.init();
    std::vector<uint8_t> out;
    for (int i = 2; i < 6; ++i) {
        acme::ContextKey key{};
        key.keys[acme::ContextKey::kBeforePrevious].id = zelvar::makePhonemeCode(codes[i - 2]);
        key.keys[acme::ContextKey::kPrevious].id = zelvar::makePhonemeCode(codes[i - 1]);
        key.keys[acme::ContextKey::kCurrent].id = zelvar::makePhonemeCode(codes[i]);
        key.keys[acme::ContextKey::kNext].id = zelvar::makePhonemeCode(codes[i + 1]);
        key.keys[acme::ContextKey::kAfterNext].id = zelvar::makePhonemeCode(codes[i + 2]);
        loop.frameGen.startPhoneme(key);
        if (i == 2) {
            loop.setInitialState(nullptr, 0, 352, 0);
            loop.init();
        }
        for (int n = 0; n < 3000; ++n)
            out.push_back(loop.renderLoop());
    }
    return out;
}

TEST(RenderLoopDefaultMode, GeneratorOutputIsUnchanged) {
    MacintalkRenderLoop loop;
    const std::vector<uint8_t> out = renderGenerated(loop);
    int moving = 0;
    for (uint8_t s : out)
        moving += s != 128;
    EXPECT_GT(moving, 4000); // it speaks
    EXPECT_EQ(fnv1a(out), 0x549CBFF1u);
}

} // namespace
