// The MacinTalk render loop: tick and frame timing, the period formula, the decay pages, noise
// frames and the tables' values, from the voice's own figures and hand computation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "talker/mac/render_loop.h"

namespace {

using acme::MacintalkFormantFrame;
using acme::MacintalkRenderLoop;

// Closes the frame lists below. It adds no samples of its own: in
// FrameLengthFollowsDivisorAndLengthFactor the line has ended once the frame before it runs out.
constexpr MacintalkFormantFrame kEnd = {{0x80, 0, 0, 0, 0, 0, 0, 0x80}};

// Owns the frames beside the loop, so the data behind the pointer given to setInitialState lives
// as long as the loop does. The three factors are set before init(), because init() already starts
// the first period: PeriodFormula reads its length without rendering a sample.
struct Loop {
    std::vector<MacintalkFormantFrame> frames;
    MacintalkRenderLoop loop;
    Loop(std::vector<MacintalkFormantFrame> f, uint16_t divisor, uint16_t decay = 0,
         float pitch = 1.0f, float depth = 1.0f, float length = 1.0f)
        : frames(std::move(f)) {
        loop.pitchFactor = pitch;
        loop.intonationDepth = depth;
        loop.lengthFactor = length;
        loop.setInitialState(frames.data(), 128, divisor, decay);
        loop.init();
    }
    void ticks(int n) {
        // Each renderLoop call yields one sample and a tick lasts two samples, hence the doubled
        // count.
        for (int i = 0; i < 2 * n; ++i)
            loop.renderLoop();
    }
};

TEST(RenderLoop, NeutralFrameIsSilentFromTheFirstSample) {
    Loop l({kEnd}, 352);
    // At divisor 352 a whole frame takes 80 samples, so 200 calls go well past the end and the
    // output has to rest at 128 there too.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(l.loop.renderLoop(), 128) << i;
    EXPECT_TRUE(l.loop.hasEnded());
}

TEST(RenderLoop, EmptyLineEndsAtOnce) {
    MacintalkRenderLoop loop;
    // A null pointer with no frames must survive init() and the first call, which has to give the
    // midpoint and the end flag together.
    loop.setInitialState(nullptr, 0, 352, 0);
    loop.init();
    EXPECT_EQ(loop.renderLoop(), 128);
    EXPECT_TRUE(loop.hasEnded());
}

TEST(RenderLoop, PeriodLastsPitchBytePlusOneTicksAndDecaysEveryElevenTicks) {
    // Divisor 40 makes each frame 344 ticks long, so the 101 ticks played here stay inside the
    // first frame and the restart comes from the period alone.
    Loop l({{{64, 0, 0, 31, 0, 0, 0, 100}}, {{64, 0, 0, 31, 0, 0, 0, 100}}, kEnd}, 40);
    EXPECT_EQ(l.loop.periodTicksLeft(), 100);
    l.ticks(16);
    EXPECT_EQ(l.loop.phaseOf(0), 0); // one formant cycle every 16 ticks
    EXPECT_EQ(l.loop.sinePageIndex(), 1);
    // 16 + 84 = 100 ticks: page 100 / 11 = 9, and phase 6400 mod 1024 = 256. Without a restart the
    // next tick would give 320, not 0.
    l.ticks(84); // 100 ticks into the period
    EXPECT_EQ(l.loop.sinePageIndex(), 9);
    EXPECT_EQ(l.loop.periodTicksLeft(), 0);
    EXPECT_EQ(l.loop.phaseOf(0), (100 * 64) % 1024);
    l.ticks(1); // the 101st tick starts the next period
    EXPECT_EQ(l.loop.sinePageIndex(), 0);
    EXPECT_EQ(l.loop.phaseOf(0), 0);
    EXPECT_EQ(l.loop.periodTicksLeft(), 100);
}

TEST(RenderLoop, FrameLengthFollowsDivisorAndLengthFactor) {
    struct Row {
        uint16_t divisor;
        float length;
        int samples; // until the line has ended
    };
    const Row rows[] = {
        {352, 1.0f, 80},      // 13750 / 352 = 39, + 1 ticks
        {352, 4.0f, 2 * 157}, // 156 + 1 ticks
        {352, 0.25f, 2 * 11}, // floor(39 / 4 + 0.5) = 10, + 1
        {20, 1.0f, 2 * 344},  // clamped to 40: 343 + 1
        {9000, 1.0f, 2 * 28}, // clamped to 500: 27 + 1
    };
    for (const Row& r : rows) {
        Loop l({{{20, 30, 40, 10, 5, 3, 0, 60}}, kEnd}, r.divisor, 0, 1.0f, 1.0f, r.length);
        int n = 0;
        // The cap turns a line that never ends into a failed comparison instead of a hang.
        while (!l.loop.hasEnded() && n < 10000) {
            l.loop.renderLoop();
            ++n;
        }
        EXPECT_EQ(n, r.samples) << r.divisor << " " << r.length;
    }
}

TEST(RenderLoop, PeriodFormula) {
    struct Row {
        uint8_t pitchByte;
        float pitch, depth;
        int ticks; // ticks left after the first period start (the period lasts one more)
    };
    const Row rows[] = {
        {128, 0.5f, 1.0f, 63},  // x = 64, y = 63: a period of 64 ticks
        {200, 1.0f, 0.0f, 83},  // x = 42.14, y = 83.28: 83 + 1 ticks
        {100, 1.0f, 1.0f, 100}, // both controls at 1.0: the byte itself
        {0, 1.0f, 1.0f, 1},     // never below one tick
        {4, 0.25f, 1.0f, 2},    // y below 2
    };
    for (const Row& r : rows) {
        Loop l({{{20, 0, 0, 10, 0, 0, 0, r.pitchByte}}, kEnd}, 40, 0, r.pitch, r.depth);
        // The cast makes the failure message show the byte as a number; a uint8_t would print as a
        // character.
        EXPECT_EQ(l.loop.periodTicksLeft(), r.ticks) << int(r.pitchByte);
    }
}

TEST(RenderLoop, PureNoiseFrameHoldsPhasesAndPeriods) {
    Loop l({{{64, 0, 0, 31, 0, 0, 0x35, 50}}, kEnd}, 40);
    const int period = l.loop.periodTicksLeft();
    std::vector<int> samples;
    // 400 samples are 200 ticks, almost four periods of 51. Had the voice kept running, the phase
    // would now be 47 x 64 mod 1024 = 960 and 3 ticks would be left; both must still have their
    // starting values.
    for (int i = 0; i < 400; ++i)
        samples.push_back(l.loop.renderLoop());
    EXPECT_EQ(l.loop.phaseOf(0), 0);
    EXPECT_EQ(l.loop.periodTicksLeft(), period);
    int distinct = 0;
    // Counts changes between neighbouring samples, 399 pairs in all, so a constant or rarely
    // changing output fails.
    for (size_t i = 1; i < samples.size(); ++i)
        distinct += samples[i] != samples[i - 1];
    EXPECT_GT(distinct, 100); // noise, not a held value
    for (int s : samples)
        EXPECT_LE(std::abs(s - 128), 5 * 16 / 4 + 1); // amplitude 5 of 4-bit noise doubled
}

TEST(RenderLoop, MixedNoiseFrameKeepsFormantOneRunning) {
    Loop l({{{64, 0, 0, 31, 0, 0, 0xB2, 20}}, kEnd}, 40);
    l.ticks(5);
    EXPECT_EQ(l.loop.phaseOf(0), 5 * 64);
    l.ticks(16); // the first period of 21 ticks is over
    EXPECT_EQ(l.loop.periodTicksLeft(), 20);
    EXPECT_EQ(l.loop.phaseOf(0), 0); // restarted, not 21 x 64 mod 1024
}

// restartTick is compared with the ticks left, not the ticks elapsed: mode 10 with 75 restarts
// after 25 ticks, mode 1 with 25 after 75.
TEST(RenderLoop, RestartModesRestartThePhasesWithinThePeriod) {
    struct Row {
        int mode;
        uint16_t tick;      // 100 ticks a period
        uint16_t phases[3]; // right after the restart
        bool pageReturns;
    };
    const Row rows[] = {{6, 50, {78, 881, 122}, true},  {1, 25, {78, 881, 122}, false},
                        {7, 50, {512, 512, 512}, true}, {5, 50, {635, 127, 207}, false},
                        {3, 25, {635, 127, 207}, true}, {10, 75, {78, 881, 122}, false}};
    for (const Row& r : rows) {
        MacintalkRenderLoop loop;
        // Set by hand rather than through Loop, whose constructor calls init() at once;
        // restartTick is already checked right after init().
        loop.restartMode = r.mode;
        std::vector<MacintalkFormantFrame> frames = {{{64, 32, 16, 31, 10, 5, 0, 100}}, kEnd};
        loop.setInitialState(frames.data(), 0, 40, 0);
        loop.init();
        EXPECT_EQ(loop.restartTick, r.tick) << r.mode;
        // Runs until exactly restartTick ticks are left. Without a restart, 50 ticks at steps of
        // 64, 32 and 16 would leave phases 128, 576 and 800.
        for (int i = 0; i < 2 * (100 - r.tick); ++i)
            loop.renderLoop();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(loop.phaseOf(k), r.phases[k]) << r.mode << " " << k;
        // At 25, 50 and 75 ticks the decay would stand on page 2, 4 and 6, so page 0 can only come
        // from the restart.
        EXPECT_EQ(loop.sinePageIndex() == 0, r.pageReturns) << r.mode;
    }
}

TEST(RenderLoop, JitterStartsPeriodsAtPseudoRandomPhases) {
    MacintalkRenderLoop loop;
    loop.jitterSpread = 1.0f;
    std::vector<MacintalkFormantFrame> frames = {{{64, 32, 16, 31, 10, 5, 0, 100}}, kEnd};
    loop.setInitialState(frames.data(), 0, 40, 0);
    loop.init();
    // Seeds 1984, then x 1103515245 + 12345 (mod 2^32): top ten bits 0, 771, 256.
    EXPECT_EQ(loop.phaseOf(0), 512);
    // Each phase is the ten-bit number plus half a cycle, wrapped at 1024: 771 + 512 = 1283, which
    // leaves 259.
    EXPECT_EQ(loop.phaseOf(1), 259);
    EXPECT_EQ(loop.phaseOf(2), 768);
}

TEST(RenderLoop, TablesHoldTheirValues) {
    // A row is an amplitude and a column a 5-bit two's complement sample; the entry is a quarter
    // of their product, rounded down and stored as a byte.
    const uint8_t* mul = MacintalkRenderLoop::cMulTbl;
    EXPECT_EQ(mul[31 * 32 + 15], 116);       // 31 * 15 / 4
    EXPECT_EQ(mul[31 * 32 + 16], 256 - 124); // 31 * -16 / 4
    // Tells rounding down from truncation, which would give 0 here.
    EXPECT_EQ(mul[3 * 32 + 31], 255);        // floor(-3 / 4) = -1
    EXPECT_EQ(mul[0 * 32 + 7], 0);
    const uint8_t* sine = MacintalkRenderLoop::cSinTbl;
    for (int k = 0; k < 64; ++k) {
        // The factor 15.8 with floor fills the 5-bit range: entry 16 gives 15 and entry 48 gives
        // -16, which the mask turns into 16, the column cMulTbl uses for -16.
        const int v = static_cast<int>(std::floor(15.8 * std::sin(2 * M_PI * k / 64)));
        EXPECT_EQ(sine[k], v & 31) << k;
    }
    // The late pages as printed: page 12 rests at -1 from entry 33 to its end; pages 13 to 15
    // from entry 34 to 62, their last entry back at 0.
    struct Entry {
        int page, index, value;
    };
    const Entry entries[] = {{12, 32, 0x00}, {12, 33, 0x1F}, {12, 63, 0x1F}, {13, 33, 0x00},
                             {13, 34, 0x1F}, {13, 62, 0x1F}, {13, 63, 0x00}, {15, 63, 0x00}};
    for (const Entry& e : entries)
        EXPECT_EQ(sine[e.page * 64 + e.index], e.value) << e.page << " " << e.index;
    // The seventeenth and last page is all zeros, so a formant read from it is silent.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(sine[16 * 64 + k], 0);
    EXPECT_EQ(MacintalkRenderLoop::cSinTblEnd - sine, 17 * 64);
}

TEST(RenderLoop, NoiseTablesHaveTheirLevels) {
    struct Row {
        int table, low, high;
        double sd;
    };
    const Row rows[] = {{0, -8, 7, 2.2},  {1, -8, 7, 2.4},  {2, -5, 4, 1.35}, {3, -5, 4, 1.35},
                        {4, -5, 4, 1.35}, {5, -5, 4, 1.35}, {6, -2, 2, 0.8},  {7, -8, 7, 2.8}};
    for (const Row& r : rows) {
        // A table is 480 bytes holding 960 samples, two to a byte with the low nibble first.
        const uint8_t* t = MacintalkRenderLoop::cNoiTbl + 480 * r.table;
        double sum = 0, squares = 0;
        int lowest = 99, highest = -99;
        for (int i = 0; i < 960; ++i) {
            const int nibble = (t[i / 2] >> (i % 2 ? 4 : 0)) & 15;
            // Sign-extends the nibble: 7 stays 7, 8 becomes -8 and 15 becomes -1.
            const int v = nibble < 8 ? nibble : nibble - 16;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            sum += v;
            squares += v * v;
        }
        const double mean = sum / 960;
        const double sd = std::sqrt(squares / 960 - mean * mean);
        EXPECT_NEAR(sd, r.sd, 0.3) << r.table << " mean " << mean;
        // The levels are limits, not values that must occur: a table may stay inside them, and the
        // spread is held by the deviation check.
        EXPECT_GE(lowest, r.low) << r.table;
        EXPECT_LE(highest, r.high) << r.table;
    }
}

} // namespace
