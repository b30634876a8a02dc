// The Talker on the audio thread makes no heap call once its text is converted (and the MacinTalk
// voice none while converting either): every malloc, calloc, realloc and free of this program,
// the loaded module's included, is counted while it speaks, on a thread that is new each time,
// as the engine's audio thread may be.
#include <gtest/gtest.h>

#include <cmath>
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
    // them starting the transport; adds up the magnitude of what it hears in `heard`.
    void play(int rounds) {
        const sdk::SyncInfo sync;
        sdk::SyncInfo playing;
        playing.playing = 1;
        auto block = [&](const sdk::HDMIDIEvent* events, size_t count, const sdk::SyncInfo& s) {
            if (!instance->process(256, events, count, s))
                return false;
            for (int i = 0; i < 256; ++i)
                heard += std::fabs(instance->audioChannel(0)[i]);
            return true;
        };
        for (int round = 0; round < rounds; ++round) {
            for (const auto& events : blocksOfEvents) {
                ASSERT_TRUE(block(events.data(), events.size(), sync));
                for (int quiet = 0; quiet < 10; ++quiet)
                    ASSERT_TRUE(block(nullptr, 0, quiet == 5 ? playing : sync));
            }
        }
    }
    // One block without events (a text change waiting is answered in it).
    void quietBlock() { ASSERT_TRUE(instance->process(256, nullptr, 0, sdk::SyncInfo())); }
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
    double heard = 0.0;
    const std::vector<std::vector<sdk::HDMIDIEvent>> blocksOfEvents = performance();
};

TEST(TalkerAudioThread, SpeakingAllocatesNothing) {
    Talker talker("Gravel|");
    ASSERT_TRUE(talker.instance);
    ASSERT_TRUE(talker.edit("Hello there.\nHow are you?\n\nFine."));
    ASSERT_TRUE(talker.start());
    const long beforeConversion = heapCalls();
    talker.quietBlock(); // converts the text
    // The conversion may allocate; that it is seen shows the module's allocations are counted.
    ASSERT_GT(heapCalls(), beforeConversion);

    EXPECT_EQ(heapCallsOnFreshThread([&] { talker.play(20); }), 0);
    EXPECT_GT(talker.heard, 0.0);
}

// The MacinTalk voice's text change only hands the lines their new texts; a phrase converts its
// line when it is about to speak it, running the reader program on the audio thread. Neither
// makes a heap call: every line holds room for the longest text a block holds and the longest
// list of frames the reader makes.
TEST(TalkerAudioThread, AmberConvertsAndSpeaksWithoutHeapCalls) {
    Talker talker("Amber|");
    ASSERT_TRUE(talker.instance);
    ASSERT_TRUE(talker.start());

    std::string whole;
    for (int line = 0; line < 128; ++line)
        whole += "Line number " + std::to_string(line) + " of a whole new text\r\n";
    // Lines of the most frames the reader makes (pauses of 280 ms, the phonetic text cut at its
    // longest), and lines far longer than the reader reads. Whichever lines the performance
    // picks, it speaks such a line.
    std::string pauses, longest;
    for (int line = 0; line < 40; ++line)
        pauses += "[" + std::string(400, '.') + "]\n";
    for (int line = 0; line < 4; ++line)
        longest += std::string(8000, static_cast<char>('a' + line)) + "\n";
    const struct {
        std::string text;
        bool audible;
    } cases[] = {
        {"Hello there.\nHow are you?\n\nFine.", true},
        {whole, true},
        {pauses, false},
        {longest, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(talker.edit(c.text));
        EXPECT_EQ(heapCallsOnFreshThread([&] { talker.quietBlock(); }), 0)
            << "text change of " << c.text.size() << " bytes";
        talker.heard = 0.0;
        EXPECT_EQ(heapCallsOnFreshThread([&] { talker.play(2); }), 0)
            << "converting and speaking the lines of " << c.text.size() << " bytes";
#ifdef ZV_MAC_READER
        if (c.audible) {
            EXPECT_GT(talker.heard, 0.0) << "the lines were converted and spoken";
        }
#endif
    }
}

} // namespace
