// The output stage: the Speex provider's figures, the repackaged stream against one call of the
// Speex resampler itself, low host rates, a resampler that yields nothing, and the small
// providers and helpers.
#include <gtest/gtest.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <vector>

#include "talker/mac/sample_rate.h"

namespace {

using acme::Repackager;
using acme::SpeexProvider;
using acme::SRCSubRenderer;

// A 22,050 Hz test signal: a tone with a slow sweep, numbered by sample.
float signal(size_t i) {
    const double t = static_cast<double>(i) / 22050.0;
    return static_cast<float>(0.5 * std::sin(2 * M_PI * (440.0 + 200.0 * t) * t));
}

struct Tone : SRCSubRenderer<float> {
    size_t next = 0;
    size_t calls = 0;
    void SubRender(float** ch, size_t frames, long) override {
        for (size_t i = 0; i < frames; ++i)
            ch[0][i] = signal(next++);
        ++calls;
    }
};

TEST(SpeexProvider, RatiosAndBlockSizes) {
    struct Row {
        size_t rate;
        double ratio;
        size_t block256, inStep, outStep;
    };
    for (const Row& r : {Row{44100, 0.5, 128, 1, 2}, Row{48000, 0.459375, 117, 147, 320},
                         Row{22050, 1.0, 256, 1, 1}, Row{16000, 1.378125, 352, 441, 320}}) {
        SpeexProvider p;
        ASSERT_TRUE(p.init(1, 22050, r.rate, 0, 1));
        EXPECT_DOUBLE_EQ(p.ratio, r.ratio);
        EXPECT_EQ(p.getBlockSize(256), r.block256);
        EXPECT_EQ(p.getBlockSize(1), 1u); // never 0
        EXPECT_EQ(p.inStep, r.inStep);
        EXPECT_EQ(p.outStep, r.outStep);
    }
}

// The repackager must hand on the resampler's stream unchanged, whatever the pull sizes.
TEST(Repackager, StreamEqualsOneResamplerRun) {
    for (const size_t rate : {44100u, 48000u, 96000u}) {
        const size_t total = 6000;
        SpeexProvider provider;
        ASSERT_TRUE(provider.init(1, 22050, rate, 0, 1));
        Tone tone;
        Repackager<float> pack(1, 256);
        pack.setProvider(&provider);
        pack.setSource(&tone);
        std::vector<float> got(total);
        const size_t sizes[] = {256, 1, 100, 255, 37, 256};
        size_t at = 0;
        for (size_t k = 0; at < total; ++k) {
            const size_t n = std::min(sizes[k % 6], total - at);
            float* rows[1] = {got.data() + at};
            pack.pullFrames(rows, n);
            at += n;
        }
        // The same settings in one call of speexdsp.
        int error = 0;
        SpeexResamplerState* r = speex_resampler_init(1, 1024, 192000, 0, &error);
        ASSERT_EQ(error, 0);
        speex_resampler_set_rate(r, 192000, 1024);
        speex_resampler_set_rate(r, 22050, static_cast<spx_uint32_t>(rate));
        speex_resampler_skip_zeros(r);
        std::vector<float> in(total);
        for (size_t i = 0; i < total; ++i)
            in[i] = signal(i);
        std::vector<float> want(total);
        spx_uint32_t inLen = static_cast<spx_uint32_t>(in.size());
        spx_uint32_t outLen = static_cast<spx_uint32_t>(want.size());
        speex_resampler_process_float(r, 0, in.data(), &inLen, want.data(), &outLen);
        speex_resampler_destroy(r);
        ASSERT_GT(outLen, total / 2);
        for (size_t i = 0; i < outLen; ++i)
            ASSERT_EQ(got[i], want[i]) << rate << " at " << i;
    }
}

TEST(Repackager, LowHostRatesNeitherOverflowNorStall) {
    for (const size_t rate : {22050u, 16000u, 8000u, 4000u}) {
        SpeexProvider provider;
        ASSERT_TRUE(provider.init(1, 22050, rate, 0, 1));
        Tone tone;
        Repackager<float> pack(1, 256);
        pack.setProvider(&provider);
        pack.setSource(&tone);
        std::vector<float> out(256);
        float* rows[1] = {out.data()};
        double energy = 0;
        for (int k = 0; k < 40; ++k) {
            pack.pullFrames(rows, 256);
            for (float v : out)
                energy += v * v;
            EXPECT_LE(pack.heldInputFrames(), 256u * Repackager<float>::kInputChunks);
        }
        // 40 x 256 output frames used about that many times the ratio of input.
        const double used = static_cast<double>(tone.next) / (40.0 * 256.0);
        EXPECT_NEAR(used, 22050.0 / static_cast<double>(rate), 0.2) << rate;
        EXPECT_GT(energy, 1.0) << rate;
    }
}

// A provider that never produces: the pull ends in silence instead of looping.
struct Mute : acme::Provider<float> {
    int calls = 0;
    void render(float**, float**, size_t& in, size_t& out) override {
        ++calls;
        in = 0;
        out = 0;
    }
    size_t getBlockSize(size_t n) override { return n; }
    void clean() override {}
    long getInputLatency() override { return 0; }
    long getOutputLatency() override { return 0; }
};

TEST(Repackager, ProviderThatYieldsNothingGivesSilence) {
    Mute mute;
    Tone tone;
    Repackager<float> pack(1, 256);
    pack.setProvider(&mute);
    pack.setSource(&tone);
    std::vector<float> out(256, 1.0f);
    float* rows[1] = {out.data()};
    pack.pullFrames(rows, 256);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(mute.calls, Repackager<float>::kMaxIdleRounds);

    SpeexProvider untuned; // no resampler yet: renders nothing
    pack.setProvider(&untuned);
    std::fill(out.begin(), out.end(), 1.0f);
    pack.pullFrames(rows, 256);
    EXPECT_EQ(out[255], 0.0f);
}

TEST(Repackager, FirstPullRetriesThroughTheSkippedZerosAndRateChangeDropsHolds) {
    SpeexProvider provider;
    ASSERT_TRUE(provider.init(1, 22050, 48000, 0, 1));
    Tone tone;
    Repackager<float> pack(1, 256);
    pack.setProvider(&provider);
    pack.setSource(&tone);
    std::vector<float> out(256);
    float* rows[1] = {out.data()};
    pack.pullFrames(rows, 256);
    EXPECT_GT(tone.calls, 1u); // the first block went into the skipped zeros
    EXPECT_NE(out[255], 0.0f);
    EXPECT_GT(pack.heldInputFrames() + tone.next, 0u);
    ASSERT_TRUE(provider.init(1, 22050, 44100, 0, 1));
    pack.setProvider(&provider);
    EXPECT_EQ(pack.heldInputFrames(), 0u);
    EXPECT_EQ(pack.heldOutputFrames(), 0u);
    pack.pullFrames(rows, 256);
    EXPECT_DOUBLE_EQ(provider.ratio, 0.5);
}

TEST(SampleRateHelpers, GcdAndPowersOfTwo) {
    using zelvar::sample_rate::gcd;
    using zelvar::sample_rate::nextPowerOfTwo;
    EXPECT_EQ(gcd(22050, 48000), 150u);
    EXPECT_EQ(gcd(0, 7), 7u);
    EXPECT_EQ(gcd(9, 0), 9u);
    EXPECT_EQ(gcd(12, 12), 12u);
    EXPECT_EQ(gcd(22050, 44100), 22050u);
    const struct {
        uint32_t v, p;
    } rows[] = {{0, 0}, {1, 1}, {5, 8}, {256, 256}, {257, 512}, {0x80000000u, 0x80000000u}};
    for (const auto& r : rows)
        EXPECT_EQ(nextPowerOfTwo(r.v), r.p) << r.v;
}

TEST(SampleRateHelpers, SampleAndHoldAndPulseWidth) {
    float in[2] = {1.0f, 2.0f};
    float* ip[1] = {in};
    float out[16] = {};
    float* op[1] = {out};
    acme::SHProvider sh;
    sh.init(1, 1000, 4000);
    size_t n = 2, m = 0;
    sh.render(ip, op, n, m);
    EXPECT_EQ(m, 8u);
    const float held[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], held[i]);
    acme::PWMProvider pwm;
    pwm.init(1, 1000, 8000, 2);
    float zero[1] = {0.0f};
    float* zp[1] = {zero};
    n = 1;
    pwm.render(zp, op, n, m);
    EXPECT_EQ(m, 8u);
    const float pulses[8] = {1, 1, -1, -1, 1, 1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], pulses[i]);
}

TEST(SampleRateHelpers, Alloc2dRowsShareOneZeroedBlock) {
    float** rows = zelvar::alloc_2d(3, 5, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[1], rows[0] + 5);
    EXPECT_EQ(rows[2][4], 0.0f);
    zelvar::free_2d(rows, nullptr);
    EXPECT_EQ(zelvar::alloc_2d(0, 5, nullptr), nullptr);
}

} // namespace

namespace {

TEST(Decimation, InterpolatorsOnASquareLaw) {
    // y[i] = i^2: Hermite and both splines reproduce a parabola exactly (checked by evaluating
    // their formulas by hand at 3.5); truncation, rounding and the line do not.
    const float y[10] = {0, 1, 4, 9, 16, 25, 36, 49, 64, 81};
    const struct {
        int index;
        double position, value;
    } rows[] = {{0, 3.7, 9.0},   {1, 3.5, 16.0},  {1, 3.49, 9.0},  {2, 3.5, 12.5},
                {3, 3.5, 12.25}, {4, 3.5, 12.25}, {5, 3.5, 12.25}, {3, 4.25, 18.0625},
                {3, 0.5, 1.0},   {5, 1.5, 4.0}}; // below the first usable point: read there
    for (const auto& r : rows)
        EXPECT_NEAR(acme::g_fdecim[r.index](r.position, y), r.value, 1e-5)
            << r.index << " at " << r.position;
}

TEST(Decimation, ReadsFromPositionTwoAndDropsItsInput) {
    acme::DecimationProvider d(64, 1);
    d.init(1, 2, 1, 2); // halving, linear
    EXPECT_EQ(d.getInputLatency(), 6);
    EXPECT_EQ(d.getBlockSize(10), 20u);
    float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float* ip[1] = {in};
    float out[4] = {};
    float* op[1] = {out};
    size_t n = 8, m = 4;
    d.render(ip, op, n, m);
    // The queue held 6 zeros, then the input: positions 2, 4, 6, 8 read 0, 0, 1, 3.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 3.0f);
    EXPECT_EQ(d.queue.queuedFrames, 6u); // 14 queued, 8 dropped
    float many[100] = {};
    float* mp[1] = {many};
    n = 100;
    d.render(mp, op, n, m); // does not fit: the input is dropped and the queue reset
    EXPECT_EQ(d.queue.queuedFrames, 0u);
    float wide[200] = {};
    float* wp[1] = {wide};
    m = 200;
    d.render(ip, wp, n, m); // positions past the queue's room read 0
    EXPECT_EQ(wide[199], 0.0f);
}

} // namespace
