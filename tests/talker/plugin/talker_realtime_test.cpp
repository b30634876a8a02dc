// The Talker on the audio thread allocates nothing once its text is converted: every operator new
// of this program, the loaded module's included, is counted while it speaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "tests/support/counting_allocator.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using namespace zelvar::engine;

TEST(TalkerAudioThread, SpeakingAllocatesNothing) {
    std::string error;
    auto module = PluginModule::load(std::string(ZV_BUILD_DIR) + "/plugins/ZelvarTalker.so", error);
    ASSERT_TRUE(module) << error;
    EngineHost host;
    BlockStore store;
    auto talker = PluginInstance::create(*module, host, error);
    ASSERT_TRUE(talker) << error;
    ASSERT_EQ(talker->initialize("Gravel|"), 1);
    ASSERT_TRUE(talker->setDSPInfo(sdk::DSPInfo::make(44100.0, 256), error)) << error;
    ASSERT_TRUE(talker->linkBlocks(store, error)) << error;
    ASSERT_TRUE(
        store.editText(blocks::kLyricTextBlock, "Hello there.\nHow are you?\n\nFine.", error));
    ASSERT_TRUE(talker->start(error)) << error;
    const sdk::SyncInfo sync;
    const long beforeConversion = gAllocations.load();
    ASSERT_TRUE(talker->process(256, nullptr, 0, sync)); // converts the text
    // The conversion may allocate; that it is seen shows the module's allocations are counted.
    ASSERT_GT(gAllocations.load(), beforeConversion);

    // Phrases with legato keys, bends, controllers and segments of every length (the voice's
    // 16-sample chunks are split across them), then releases and a transport start.
    std::vector<std::vector<sdk::HDMIDIEvent>> blocksOfEvents = {
        {{sdk::kNoteOn, 48, 0.8f, 5}, {sdk::kController, 12, 0.7f, 16}},
        {{sdk::kPitchBend, 0, 0.3f, 1},
         {sdk::kNoteOn, 52, 0.8f, 11},
         {sdk::kNoteOff, 52, 0.f, 100}},
        {{sdk::kController, 111, 1.0f, 0}, {sdk::kController, 2, 0.02f, 3}},
        {{sdk::kNoteOff, 48, 0.0f, 7}, {sdk::kNoteOn, 50, 0.8f, 200}},
        {{sdk::kController, 79, 1.0f, 0}, {sdk::kController, 123, 0.0f, 30}},
        {{sdk::kProgramChange, 3, 0.0f, 0},
         {sdk::kNoteOn, 20, 0.0f, 1},
         {sdk::kNoteOn, 60, 1.f, 2}},
        {{sdk::kController, 64, 1.0f, 0}, {sdk::kController, 7, 0.5f, 255}},
        {{sdk::kNoteOff, 60, 0.0f, 128}},
    };
    sdk::SyncInfo playing;
    playing.playing = 1;
    const long before = gAllocations.load();
    for (int round = 0; round < 20; ++round) {
        for (const auto& events : blocksOfEvents) {
            ASSERT_TRUE(talker->process(256, events.data(), events.size(), sync));
            for (int quiet = 0; quiet < 10; ++quiet)
                ASSERT_TRUE(talker->process(256, nullptr, 0, quiet == 5 ? playing : sync));
        }
    }
    EXPECT_EQ(gAllocations.load() - before, 0);
}

} // namespace
