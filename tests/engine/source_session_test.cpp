// Source plugins driven through the engine: host version, sessions, streams and output.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/engine/plugin_instance.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
using namespace Vimo::effect_plugin;
using testing::readLines;
using testing::ScratchDir;
using testing::testModule;

// Each test gets a fresh instance of the spy_source module, bound to this fixture's host. The
// ASSERTs make a failed load or creation skip the test body, so tests can use plugin without a
// null check.
class SourceEngine : public ::testing::Test {
protected:
    void SetUp() override {
        module = PluginModule::load(testModule("spy_source"), error);
        ASSERT_TRUE(module) << error;
        plugin = PluginInstance::create(*module, host, error);
        ASSERT_TRUE(plugin) << error;
    }

    ScratchDir dir;
    std::string error;
    EngineHost host;
    BlockStore store;
    // Members are destroyed in reverse order, so the instance goes before the module it was
    // created from, and both go before the host. Keep module declared above plugin.
    std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> plugin;
};

TEST_F(SourceEngine, RendersAVoiceFromSessionStartToEnd) {
    const std::string log = dir.file("source.log");
    ASSERT_EQ(plugin->initialize(log.c_str()), 1);
    SessionBuffer voice(256);
    voice.reset(48000.0, 220.0, store.table());
    ASSERT_TRUE(plugin->startSession(voice, "voice 1", error)) << error;
    EXPECT_EQ(voice.session()->started, 1);
    // The value holds from frame 100 on. The 150-frame render reaches past it and logs 513.5,
    // while the one-frame render below logs 0.
    voice.setStreamFrom(kCtlLyricPosition, 100, 513.5f);
    ASSERT_TRUE(plugin->render(voice, 150, error)) << error;
    EXPECT_EQ(voice.output()[0], 1.0f);
    EXPECT_EQ(voice.output()[149], 150.0f);
    voice.setKeyState(2);
    ASSERT_TRUE(plugin->render(voice, 1, error)) << error;
    ASSERT_TRUE(plugin->endSession(voice, error)) << error;
    // Destroying the instance adds the final "delete" line, so this must come before the log is
    // read.
    plugin.reset();

    // Both renders expect this same string: changing the lyric position or key state must leave
    // these streams alone.
    const std::string neutral = "2,2,2,0,0.25,1,1,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const std::vector<std::string> expected = {
        "initEx host=1906",
        "startSession text=voice 1 rate=48000 freq=220 table=36981 key=0",
        "render frames=150 lyric=513.5 key=0 streams=" + neutral,
        "render frames=1 lyric=0 key=2 streams=" + neutral,
        "endSession",
        "delete",
    };
    EXPECT_EQ(readLines(log), expected);
}

TEST_F(SourceEngine, ReportsTheEngineVersionTheHostIsSetTo) {
    // SetUp has already created the instance, so this shows that a version set between creation
    // and initialize still reaches the plugin.
    host.setSDKVersion(1905);
    const std::string log = dir.file("old.log");
    plugin->initialize(log.c_str());
    EXPECT_EQ(readLines(log).at(0), "initEx host=1905");
}

// Opcodes of effect plugins never reach a source plugin's session or render operations.
TEST_F(SourceEngine, IgnoresEffectOpcodesAndRefusesEffectCalls) {
    const std::string log = dir.file("foreign.log");
    plugin->initialize(log.c_str());
    SessionBuffer voice(64);
    DSPInfo dsp;
    for (PluginOpcodes1 op : {kOpSetDSPInfo, kOpStart, kOpStop, kOpCapableOf, kOpGetDefaults,
                              kOpGetLatency, kOpSetCustomDataLink, kOpSetInstrumentSlotSetting}) {
        int32_t value = 0;
        // Apart from the DSP info, each opcode carries a real session, so one taken for a session
        // call would have valid data to act on and would add a log line.
        plugin->dispatch(op, op == kOpSetDSPInfo ? static_cast<void*>(&dsp) : voice.session(),
                         &value);
    }
    EXPECT_EQ(plugin->query(kOpGetNumAudioOuts), 0);
    // Only the initEx line may be there.
    EXPECT_EQ(readLines(log).size(), 1u);
    EXPECT_FALSE(plugin->setDSPInfo(DSPInfo(), error));
    EXPECT_FALSE(plugin->linkBlocks(store, error));
    EXPECT_FALSE(plugin->start(error));
    EXPECT_FALSE(plugin->render(voice, 65, error)) << "longer than the voice's buffers";
    EXPECT_FALSE(plugin->render(voice, -1, error));
    // Ten frames alone would fit, but 60 + 10 = 70 runs past the 64 the buffer holds.
    EXPECT_FALSE(plugin->render(voice, 10, error, 60)) << "past the end from an offset";
    EXPECT_FALSE(plugin->render(voice, 1, error, -1));
}

TEST(SessionBuffer, IsAlignedNeutralAndRepointedEveryBlock) {
    SessionBuffer voice(32);
    RenderingSession* s = voice.session();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % kRenderingSessionAlign, 0u);
    voice.reset(44100.0, 440.0, nullptr);
    // Only the product of the two factors is checked, not how the frequency is split between them.
    EXPECT_EQ(s->frequencyFactor1 * s->frequencyFactor2, 440.0);
    EXPECT_EQ(s->phonemeTable, nullptr);
    ASSERT_NE(s->keyState, nullptr);
    for (const SessionControlDefault& d : kNeutralSessionControls) {
        EXPECT_EQ(s->controls[d.control][0], d.value);
        EXPECT_EQ(s->controls[d.control][31], d.value);
    }
    // Both pointers are spoiled on purpose, and prepareBlock must set them back to the buffer's
    // own storage.
    s->output = nullptr;
    s->controls[kCtlLyricPosition] += 16; // a plugin that walked its pointers
    voice.prepareBlock();
    EXPECT_EQ(s->output, voice.output());
    EXPECT_EQ(s->controls[kCtlLyricPosition], voice.stream(kCtlLyricPosition));
    for (uint8_t b : s->pluginState)
        ASSERT_EQ(b, 0);
}

} // namespace
} // namespace zelvar::engine
