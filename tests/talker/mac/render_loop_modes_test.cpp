// The render loop's alternative modes: the V0 tables (whole decaying waves read once a period,
// phases that stop instead of wrapping, the four-sample noise tick) and the second oscillator set
// (sweeping restarts and the crossfade), checked against hand computation; and the default
// mode's output, pinned by checksums taken before these modes were added.
#include <gtest/gtest.h>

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
        {352, 0, 1.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f, 6400, 0xDFF6B934},
        {352, 1, 1.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f, 6400, 0xAD8C12CA},
        {120, 0, 0.8f, 1.5f, 1.3f, 0, 0.0f, 0.0f, 23840, 0x1B364C95},
        {352, 0, 1.0f, 0.0f, 0.7f, 2, 0.0f, 0.0f, 4480, 0x873BC643},
        {352, 1, 1.2f, 1.0f, 1.0f, 5, 0.0f, 0.0f, 6400, 0x918639CB},
        {352, 0, 1.0f, 1.0f, 1.0f, 7, 0.0f, 0.0f, 6400, 0xC3C164C4},
        {352, 0, 1.0f, 1.0f, 1.0f, 0, 0.3f, 0.7f, 6400, 0x39E42B1C},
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
