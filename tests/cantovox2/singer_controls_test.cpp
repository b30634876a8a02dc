// What the control streams and the engine's session fields do to a voice.
#include <gtest/gtest.h>

#include "cantovox2/cantovox2.h"
#include "cantovox2/module_info.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "sdk/custom_data.h"
#include "singer_host.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace singer_test {
namespace {

using namespace zelvar::VIMOPluginSDK;
using zelvar::engine::SessionBuffer;
namespace blocks = zelvar::Vimo::effect_plugin;

// Drives the singer class itself, without loading the module, so tests can reach its voice and
// session state. The host is declared before the singer because members are destroyed in reverse
// order: the singer goes first, while its host still exists. The constructor uses EXPECT, as a
// fatal assertion cannot return from a constructor.
struct Direct {
    zelvar::engine::EngineHost host;
    acme::Cantovox2 singer;
    explicit Direct(const std::string& voice = generatedVoicePath()) {
        singer.setHost(host.host());
        EXPECT_EQ(singer.initEx(voice.c_str(), nullptr), 1);
    }
    // Renders `frames` samples of a held "A" at 48 kHz; `tune` adjusts the session before the
    // first render call, `state` after session start.
    std::vector<float> sing(int frames, double hz, const std::function<void(SessionBuffer&)>& tune,
                            const std::function<void(acme::Cantovox2Session&)>& state = {}) {
        SessionBuffer voice(frames);
        voice.reset(48000.0, hz, nullptr);
        voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
        // Either hook may be empty, and calling an empty std::function throws, hence both tests.
        // Streams are set before prepareBlock; the state hook waits until startSession has run.
        if (tune)
            tune(voice);
        voice.prepareBlock();
        singer.startSession(voice.session(), nullptr);
        if (state)
            state(*acme::Cantovox2::sessionState(voice.session()));
        singer.render(voice.session(), frames);
        // The samples are copied out because the buffer ends with this call.
        return std::vector<float>(voice.output(), voice.output() + frames);
    }
};

TEST(SingerModule, InfoRecordOfASourcePluginWithoutBlocks) {
    // The record is read through the engine's loaded module here, not through the class that
    // Direct holds.
    Singer singer;
    const zelvar::engine::ModuleInfo& info = singer.module->info();
    EXPECT_EQ(info.id, acme::kCantovox2PluginId);
    EXPECT_EQ(info.name, "Cantovox 2");
    EXPECT_EQ(info.menu, "Zelvar\tCantovox 2");
    EXPECT_EQ(info.kind, kSourcePlugin);
    EXPECT_EQ(info.sdkVersion, 1906);
    EXPECT_EQ(info.flags, 65536);
    EXPECT_TRUE(info.blockTypes.empty());
}

TEST(SingerControls, GlottalSourceIndexIsTruncatedAndOutOfRangeMeansEleven) {
    Direct d;
    // Each call sings 0.1 s in a new session. The vectors are compared sample for sample without a
    // tolerance, so equal settings must give identical output from one session to the next.
    auto with = [&](float g) {
        return d.sing(4800, 220.0,
                      [g](SessionBuffer& v) { v.setStreamFrom(kCtlGlottalSource, 0, g); });
    };
    const auto eleven = with(11.0f), two = with(2.0f);
    EXPECT_EQ(with(-3.0f), eleven);
    EXPECT_EQ(with(42.0f), eleven);
    EXPECT_EQ(with(std::nanf("")), eleven);
    // 2.9 is cut to 2, not rounded to 3. The two differences below show that the control is heard
    // at all; without them the equalities would also hold for a stream that is ignored.
    EXPECT_EQ(with(2.9f), two);
    EXPECT_NE(with(3.0f), two);
    EXPECT_NE(with(0.0f), two);
}

TEST(SingerControls, SpectralScaleBelowOneHundredthActsAsOneHundredth) {
    Direct d;
    auto with = [&](float v) {
        return d.sing(4800, 220.0,
                      [v](SessionBuffer& s) { s.setStreamFrom(kCtlSpectralScale, 0, v); });
    };
    EXPECT_EQ(with(0.005f), with(0.01f));
    // 0.02 must sound different, or the equality above would hold even if the scale did nothing.
    EXPECT_NE(with(0.02f), with(0.01f));
}

// With every ensemble phase at 0 each copy adds in phase: one copy at 0.5 gives
// (1 + 1) / sqrt(2) = sqrt(2), the seven parts at 1.0 give (2 + 6) / sqrt(8) = sqrt(8).
TEST(SingerControls, EnsembleWeights) {
    Direct d;
    auto peak = [&](float e) {
        const auto out = d.sing(
            4800, 220.0, [e](SessionBuffer& s) { s.setStreamFrom(kCtlEnsemble, 0, e); },
            [](acme::Cantovox2Session& s) {
                // Done after session start and before the first render, so the copies begin
                // aligned and their peaks add up as computed above.
                std::fill(std::begin(s.ensemblePhases), std::end(s.ensemblePhases), 0u);
            });
        float p = 0;
        for (float v : out)
            p = std::max(p, std::fabs(v));
        return double(p);
    };
    // Dividing by the dry peak cancels the voice's own level, which leaves the ensemble's weights
    // alone.
    const double dry = peak(0.0f);
    ASSERT_GT(dry, 0.0);
    EXPECT_NEAR(peak(0.5f) / dry, std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(peak(1.0f) / dry, std::sqrt(8.0), 1e-4);
}

// windowKeytrack 1 and windowSquarify 1: the period crossfade runs at 125 Hz (8 ms), or over one
// period when the note is higher.
TEST(SingerControls, PeriodCrossfadeLastsEightMillisecondsOrOnePeriod) {
    Direct d;
    // The sample counts below hold for these two values alone; a test voice with others stops here
    // instead of failing on the numbers.
    ASSERT_EQ(d.singer.voice().windowKeytrack, 1.0f);
    ASSERT_EQ(d.singer.voice().windowSquarify, 1.0f);
    // Starts a new session each time and renders n samples in one call, so the result is the
    // position counted from the first sample of the voice.
    auto crossfadeAfter = [&](double hz, int n) {
        SessionBuffer voice(n);
        voice.reset(48000.0, hz, nullptr);
        voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
        voice.prepareBlock();
        d.singer.startSession(voice.session(), nullptr);
        d.singer.render(voice.session(), n);
        return acme::Cantovox2::sessionState(voice.session())->crossfadePosition;
    };
    // 100 Hz (a 480-sample period): 8 ms is 384 samples at 48 kHz; the first period's crossfade
    // is full after its 385th sample, not before.
    EXPECT_LT(crossfadeAfter(100.0, 384), 0xFFFFFFFFu);
    // A 125 Hz step cut to a whole number is 11184810. 384 of them make 4294967040, 255 short of
    // full scale, and one more passes it. The position must then stay at full scale, not wrap
    // round.
    EXPECT_EQ(crossfadeAfter(100.0, 385), 0xFFFFFFFFu);
    // 200 Hz (240 samples): the crossfade spans the whole period and starts again with the next.
    const uint32_t increment = static_cast<uint32_t>(200.0 / 48000.0 * 4294967296.0);
    // The increment is 17895697, and 240 of them end at 4294967280, 15 below full scale. The check
    // therefore allows one increment of slack, and after sample 241 the position must be back
    // under one increment.
    EXPECT_GE(crossfadeAfter(200.0, 240), 0xFFFFFFFFu - increment);
    EXPECT_LT(crossfadeAfter(200.0, 241), increment);
}

TEST(SingerControls, OnlyAPhonemeTableBlockIsSung) {
    Direct d;
    auto table = std::make_unique<blocks::LyrebindPData>();
    std::memset(static_cast<void*>(table.get()), 0, sizeof *table);
    table->records[0] = blocks::Phoneme{zelvar::makePhonemeCode("A"), 0, 0, 0, 0};
    table->count = 1;
    for (uint16_t& start : table->lineStarts)
        start = 1;
    table->lineStarts[0] = 0;
    // The contents stay the same and just the type changes, so a difference in sound comes from
    // the type alone.
    for (int32_t type : {blocks::kPhonemeTableBlock, blocks::kPhoneticTextBlock}) {
        table->header.type = type;
        SessionBuffer voice(24000);
        voice.reset(48000.0, 220.0, table.get());
        voice.setStreamFrom(kCtlLyricPosition, 0, 0.0f);
        voice.prepareBlock();
        d.singer.startSession(voice.session(), nullptr);
        d.singer.render(voice.session(), 24000);
        double energy = 0;
        // The second half, 0.25 to 0.5 s, is measured, well after the onset.
        for (int i = 12000; i < 24000; ++i)
            energy += double(voice.output()[i]) * voice.output()[i];
        EXPECT_EQ(energy > 1e-3, type == blocks::kPhonemeTableBlock) << type;
    }
}

TEST(SingerControls, LengthCapFollowsTheVoicesLengthMode) {
    struct Case {
        uint32_t mode;
        bool capMode, capped;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}};
    // The mode goes through a saved file, one for each mode, and Direct loads it from there, so
    // the test also needs saving and loading to keep it.
    for (const Case& c : cases) {
        acme::SpectralAnalysisCv2 voice;
        ASSERT_EQ(voice.loadSpectrumFile(generatedVoicePath()), 1);
        voice.lenghtMode = c.mode;
        const std::string path = scratchDir() + "/length" + std::to_string(c.mode) + ".qvrfmt";
        ASSERT_TRUE(voice.saveSpectrumFile(path));
        Direct d(path);
        const acme::Cantovox2Session* state = nullptr;
        SessionBuffer buffer(4800);
        buffer.reset(48000.0, 220.0, nullptr);
        buffer.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
        buffer.prepareBlock();
        d.singer.startSession(buffer.session(), nullptr);
        d.singer.render(buffer.session(), 4800);
        // The state lies in the buffer's session, so the buffer must outlive the checks below.
        state = acme::Cantovox2::sessionState(buffer.session());
        EXPECT_EQ(state->timer.capMode != 0, c.capMode) << c.mode;
        if (c.capped) {
            EXPECT_LE(state->timer.cap, 0.08) << c.mode;
            EXPECT_EQ(state->timer.capKey, state->timer.current) << c.mode;
        } else {
            // The cap is compared with the float 0.1 widened to double, about 0.1000000015; the
            // double literal 0.1 would not be equal to it. Mode 2 turns the cap mode on and still
            // leaves this value.
            EXPECT_EQ(state->timer.cap, static_cast<double>(0.1f)) << c.mode;
        }
    }
}

} // namespace
} // namespace singer_test
