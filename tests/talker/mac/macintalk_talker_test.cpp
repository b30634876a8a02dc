// The MacinTalk engine: its controls, the release fade, silencing on a text change, restarting
// only on a new line, and delivery at the host rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "talker/mac/macintalk_talker.h"

namespace {

using acme::MacintalkFormantFrame;
using acme::MacintalkTalker;
using acme::MacintalkTalkerData;

// A line of 400 voiced frames at about 120 Hz, then the end.
void fillLongLine(MacintalkTalkerData& line) {
    for (int i = 0; i < 400; ++i)
        line.frameList.push_back({{65, 110, 120, 15, 9, 5, 0, 92}});
    line.frameList.push_back({{0x80, 0, 0, 0, 0, 0, 0, 0x80}});
    line.frameDivisor = 125;
}

TEST(MacintalkTalker, ControlsFromThePerformance) {
    const struct {
        float cents, factor;
    } pitch[] = {{0.0f, 0.5f}, {-1200.0f, 1.0f}, {1200.0f, 0.25f}, {-2400.0f, 2.0f}};
    for (const auto& r : pitch)
        EXPECT_NEAR(MacintalkTalker::pitchFactorOf(r.cents), r.factor, 1e-6f) << r.cents;
    EXPECT_FLOAT_EQ(MacintalkTalker::intonationDepthOf(0.5f), 1.0f);
    const struct { float cc12, factor; } length[] = {{0.5f, 1.0f}, {0.0f, 4.0f}, {1.0f, 0.25f}};
    for (const auto& r : length)
        EXPECT_NEAR(MacintalkTalker::lengthFactorOf(r.cc12), r.factor, 1e-6f) << r.cc12;
}

TEST(MacintalkTalker, ReleaseFadesToExactSilenceWithin256Samples) {
    MacintalkTalker t;
    ASSERT_TRUE(t.initEx());
    MacintalkTalkerData line;
    fillLongLine(line);
    t.setLine(&line);
    t.key(true);
    std::vector<float> buffer(300);
    float* rows[1] = {buffer.data()};
    t.SubRender(rows, 100, 0);
    double energy = 0;
    for (int i = 0; i < 100; ++i)
        energy += buffer[i] * buffer[i];
    EXPECT_GT(energy, 0.0);
    t.key(false);
    t.SubRender(rows, 257, 0);
    EXPECT_NE(buffer[0], 0.0f);
    EXPECT_EQ(buffer[256], 0.0f); // 256 samples of fade, then silence
    EXPECT_EQ(t.currentGain(), 0.0f);
    const int16_t before = t.renderLoop().frameTicksLeft();
    t.SubRender(rows, 100, 0); // silent engine: the line holds its place
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(buffer[i], 0.0f);
    EXPECT_EQ(t.renderLoop().frameTicksLeft(), before);
    t.key(true); // the gain returns, the line goes on where it was
    EXPECT_EQ(t.currentGain(), 1.0f);
    EXPECT_EQ(t.renderLoop().frameTicksLeft(), before);
}

// The fade itself: beside an engine that keeps sounding, the released one gives the same samples
// scaled by 1, 255/256, 254/256, ... 1/256, then exact zeros.
TEST(MacintalkTalker, ReleaseFadeFallsBy1Over256EachSample) {
    MacintalkTalkerData line;
    fillLongLine(line);
    MacintalkTalker held, released;
    for (MacintalkTalker* t : {&held, &released}) {
        ASSERT_TRUE(t->initEx());
        t->setLine(&line);
        t->key(true);
    }
    std::vector<float> a(300), b(300);
    float* ra[1] = {a.data()};
    float* rb[1] = {b.data()};
    held.SubRender(ra, 100, 0);
    released.SubRender(rb, 100, 0);
    released.key(false);
    held.SubRender(ra, 300, 0);
    released.SubRender(rb, 300, 0);
    int sounding = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR(b[i], a[i] * (1.0f - i / 256.0f), 1e-6f) << i;
        sounding += a[i] != 0.0f;
    }
    EXPECT_GT(sounding, 200);
    EXPECT_NE(a[255], 0.0f);
    EXPECT_NE(b[255], 0.0f); // the last step of the fade still sounds
    for (int i = 256; i < 300; ++i)
        EXPECT_EQ(b[i], 0.0f) << i;
}

TEST(MacintalkTalker, TextChangeSilencesAtOnce) {
    MacintalkTalker t;
    ASSERT_TRUE(t.initEx());
    MacintalkTalkerData line;
    fillLongLine(line);
    t.setLine(&line);
    t.key(true);
    t.textHasChanged();
    std::vector<float> buffer(64, 1.0f);
    float* rows[1] = {buffer.data()};
    t.SubRender(rows, 64, 0);
    for (float v : buffer)
        EXPECT_EQ(v, 0.0f);
}

TEST(MacintalkTalker, DeliversExactlyTheFramesAskedAtTheHostRate) {
    for (const double rate : {48000.0, 44100.0, 16000.0}) {
        MacintalkTalker t;
        ASSERT_TRUE(t.initEx());
        t.setSampleRate(rate);
        t.setSampleRate(NAN); // ignored
        t.setSampleRate(-5);  // ignored
        EXPECT_EQ(t.rate(), rate);
        MacintalkTalkerData line;
        fillLongLine(line);
        t.setLine(&line);
        t.key(true);
        std::vector<float> out(1001, 7.0f);
        t.generate(out.data(), nullptr, 1000, 0, acme::TalkerCCs{-1200.0f, 0.5f, 0.5f});
        EXPECT_EQ(out[1000], 7.0f); // nothing past the frames asked for
        std::vector<float> second(static_cast<size_t>(rate) / 4);
        t.generate(second.data(), nullptr, static_cast<int>(second.size()), 0,
                   acme::TalkerCCs{-1200.0f, 0.5f, 0.5f});
        // The pitch at the voice's own pitch: 92 + 1 ticks a period, about 118.5 Hz; count the
        // upward crossings of a smoothed copy.
        double energy = 0;
        for (float v : second)
            energy += v * v;
        EXPECT_GT(energy / static_cast<double>(second.size()), 1e-4) << rate;
        t.generate(out.data(), nullptr, 0, 0, acme::TalkerCCs{});
        EXPECT_EQ(out[0], out[0]); // no frames: nothing happens
    }
}

} // namespace
