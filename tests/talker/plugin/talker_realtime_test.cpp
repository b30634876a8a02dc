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

// Phrases with legato keys, bends, controllers and segments of every length (the Atari voice's
// 16-sample chunks are split across them), then releases and a transport start.
std::vector<std::vector<sdk::HDMIDIEvent>> performance() {
    return {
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
}

struct Talker {
    explicit Talker(const char* init) {
        std::string error;
        module = PluginModule::load(std::string(ZV_BUILD_DIR) + "/plugins/ZelvarTalker.so", error);
        if (!module) {
            ADD_FAILURE() << error;
            return;
        }
        instance = PluginInstance::create(*module, host, error);
        if (!instance) {
            ADD_FAILURE() << error;
            return;
        }
        EXPECT_EQ(instance->initialize(init), 1);
        EXPECT_TRUE(instance->setDSPInfo(sdk::DSPInfo::make(44100.0, 256), error)) << error;
        EXPECT_TRUE(instance->linkBlocks(store, error)) << error;
    }
    bool edit(const std::string& text) {
        std::string error;
        const bool ok = store.editText(blocks::kLyricTextBlock, text, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Plays the performance `rounds` times, ten quiet blocks after each block of events, one of
    // them starting the transport.
    void play(int rounds) {
        const sdk::SyncInfo sync;
        sdk::SyncInfo playing;
        playing.playing = 1;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& events : blocksOfEvents) {
                ASSERT_TRUE(instance->process(256, events.data(), events.size(), sync));
                for (int quiet = 0; quiet < 10; ++quiet)
                    ASSERT_TRUE(instance->process(256, nullptr, 0, quiet == 5 ? playing : sync));
            }
        }
    }
    bool start() {
        std::string error;
        const bool ok = instance->start(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    std::unique_ptr<PluginModule> module;
    EngineHost host;
    BlockStore store;
    std::unique_ptr<PluginInstance> instance;
    const std::vector<std::vector<sdk::HDMIDIEvent>> blocksOfEvents = performance();
};

TEST(TalkerAudioThread, SpeakingAllocatesNothing) {
    Talker talker("Gravel|");
    ASSERT_TRUE(talker.instance);
    ASSERT_TRUE(talker.edit("Hello there.\nHow are you?\n\nFine."));
    ASSERT_TRUE(talker.start());
    const sdk::SyncInfo sync;
    const long beforeConversion = gAllocations.load();
    ASSERT_TRUE(talker.instance->process(256, nullptr, 0, sync)); // converts the text
    // The conversion may allocate; that it is seen shows the module's allocations are counted.
    ASSERT_GT(gAllocations.load(), beforeConversion);

    const long before = gAllocations.load();
    talker.play(20);
    EXPECT_EQ(gAllocations.load() - before, 0);
}

// The MacinTalk voice's text change only hands the lines their new texts: it allocates nothing,
// even for a whole new text. A phrase converts its line when it is about to speak it (that runs
// the reader and may allocate, as any conversion does); once the lines it speaks are converted,
// speaking allocates nothing.
TEST(TalkerAudioThread, AmberTextChangesAndSpeakingAllocateNothing) {
    Talker talker("Amber|");
    ASSERT_TRUE(talker.instance);
    ASSERT_TRUE(talker.start());
    const sdk::SyncInfo sync;

    ASSERT_TRUE(talker.edit("Hello there.\nHow are you?\n\nFine."));
    long before = gAllocations.load();
    ASSERT_TRUE(talker.instance->process(256, nullptr, 0, sync));
    EXPECT_EQ(gAllocations.load() - before, 0) << "text change";

    before = gAllocations.load();
    talker.play(2); // the phrases convert the lines they speak
    EXPECT_GT(gAllocations.load(), before) << "no line was converted";
    before = gAllocations.load();
    talker.play(18);
    EXPECT_EQ(gAllocations.load() - before, 0) << "speaking converted lines";

    std::string whole;
    for (int line = 0; line < 128; ++line)
        whole += "Line number " + std::to_string(line) + " of a whole new text\r\n";
    ASSERT_TRUE(talker.edit(whole));
    before = gAllocations.load();
    ASSERT_TRUE(talker.instance->process(256, nullptr, 0, sync));
    EXPECT_EQ(gAllocations.load() - before, 0) << "whole text change";
}

} // namespace
