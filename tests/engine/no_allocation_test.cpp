// The host's audio path allocates nothing per block: every operator new in this program is counted.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/engine/voice_router.h"
#include "tests/support/counting_allocator.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;

// Runs an effect, a source session and a voice router side by side for 100 blocks and compares the
// allocation count before and after. Modules, instances, events and buffers are made first, and
// the effect gets its format, its blocks and its start before the first process call, so that the
// cost of setting up falls outside the measured stretch.
TEST(AudioPath, ProcessRenderAndVoicesAllocateNothing) {
    std::string error;
    EngineHost host;
    BlockStore store;
    auto effectModule = PluginModule::load(testing::testModule("spy_effect"), error);
    auto sourceModule = PluginModule::load(testing::testModule("spy_source"), error);
    ASSERT_TRUE(effectModule && sourceModule) << error;
    auto effect = PluginInstance::create(*effectModule, host, error);
    auto source = PluginInstance::create(*sourceModule, host, error);
    ASSERT_TRUE(effect && source) << error;
    ASSERT_TRUE(effect->setDSPInfo(DSPInfo::make(44100.0, 256), error));
    ASSERT_TRUE(effect->linkBlocks(store, error));
    ASSERT_TRUE(effect->start(error));
    std::vector<HDMIDIEvent> events;
    // The last argument falls from 255 at i = 0 to 3 at i = 63, so the events come in descending
    // order.
    for (int i = 0; i < 64; ++i)
        events.emplace_back(kController, i, 0.5f, 255 - 4 * i);
    SessionBuffer voice(256);
    ASSERT_TRUE(source->startSession(voice, nullptr, error));
    SyncInfo sync;
    auto routed = PluginInstance::create(*sourceModule, host, error);
    ASSERT_TRUE(routed) << error;
    VoiceRouter router(*routed, 44100.0, 256, store.table());
    auto sung = std::make_unique<HDMIDIEvents>();
    sung->push(HDMIDIEvent(kNoteOn, 60, 1.0f, 10));
    sung->push(HDMIDIEvent(kController, 1203, 256.0f, 20));
    sung->push(HDMIDIEvent(kNoteOff, 60, 0.0f, 200));
    std::vector<float> out(256);

    const long before = gAllocations.load();
    for (int block = 0; block < 100; ++block) {
        ASSERT_TRUE(effect->process(256, events.data(), events.size(), sync));
        ASSERT_TRUE(source->render(voice, 256, error));
        ASSERT_TRUE(router.renderBlock(*sung, 256, out.data(), error));
    }
    // The assertions in the loop are counted too; they allocate nothing while they pass.
    EXPECT_EQ(gAllocations.load() - before, 0);
    // A count of 64, not 6400, shows that the output holds one block's events.
    EXPECT_EQ(effect->output().count, 64u);
}

} // namespace
} // namespace zelvar::engine
