// The sequencer's note 60 and extended controllers become one voice of a source plugin.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/engine/voice_router.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
using testing::readLines;
using testing::ScratchDir;

HDMIDIEvents list(std::initializer_list<HDMIDIEvent> events) {
    HDMIDIEvents l;
    for (const HDMIDIEvent& e : events)
        l.push(e);
    return l;
}

// Four accepted blocks and a refused one go through a single router, so level, pitch and lyric
// position carry over from block to block. The inner scope destroys the router before the log is
// read, which puts the last endSession in it.
TEST(VoiceRouter, NoteSixtyAndControllersDriveOneVoice) {
    ScratchDir dir;
    std::string error;
    EngineHost host;
    BlockStore store;
    auto module = PluginModule::load(testing::testModule("spy_source"), error);
    ASSERT_TRUE(module) << error;
    auto source = PluginInstance::create(*module, host, error);
    ASSERT_TRUE(source) << error;
    const std::string log = dir.file("voice.log");
    source->initialize(log.c_str());
    {
        VoiceRouter router(*source, 48000.0, 64, store.table());
        // Filled with -1 so that the zeros expected before the note prove the router writes
        // silence itself.
        std::vector<float> out(64, -1.0f);

        auto first = std::make_unique<HDMIDIEvents>(list({{kController, 1200, 0.5f, 0},
                                                          {kController, 1201, 12.0f, 0},
                                                          {kController, 1203, 256.0f, 0},
                                                          {kController, 7, 0.9f, 3},
                                                          {kNoteOn, 60, 1.0f, 16}}));
        ASSERT_TRUE(router.renderBlock(*first, 64, out.data(), error)) << error;
        EXPECT_TRUE(router.voiceActive());
        EXPECT_EQ(out[15], 0.0f) << "silence before the note";
        EXPECT_EQ(out[16], 0.5f) << "first rendered sample times the level";
        // The note has sounded for 64 - 16 = 48 samples, and 48 * 0.5 = 24. Controller 7 leaves
        // the level alone.
        EXPECT_EQ(out[63], 24.0f);

        // The offsets run 20, 10, 40, so the events are not listed in time order, yet the results
        // below follow the offsets.
        auto second = std::make_unique<HDMIDIEvents>(list({{kController, 1200, 1.0f, 20},
                                                           {kController, 1203, 257.5f, 10},
                                                           {kNoteOff, 60, 0.0f, 40}}));
        ASSERT_TRUE(router.renderBlock(*second, 64, out.data(), error)) << error;
        EXPECT_FALSE(router.voiceActive());
        EXPECT_EQ(out[19], 10.0f);
        // The level change applies from its own sample without starting a new render call: the spy
        // goes on from 20 * 0.5 = 10 to 21 * 1.0.
        EXPECT_EQ(out[20], 21.0f);
        EXPECT_EQ(out[39], 40.0f);
        EXPECT_EQ(out[40], 0.0f) << "silence after the note";

        auto empty = std::make_unique<HDMIDIEvents>();
        ASSERT_TRUE(router.renderBlock(*empty, 64, out.data(), error)) << error;
        // The block before left 0.5 in this sample, so an empty event list must still overwrite
        // the buffer with silence.
        EXPECT_EQ(out[0], 0.0f);

        // A second phrase starts where the last lyric position left off; the router ends it itself.
        auto third = std::make_unique<HDMIDIEvents>(list({{kNoteOn, 60, 1.0f, 0}}));
        ASSERT_TRUE(router.renderBlock(*third, 32, out.data(), error)) << error;
        // The router was made for blocks of at most 64 samples, so 65 is refused, and the line
        // count below shows that the plugin is not called for it.
        EXPECT_FALSE(router.renderBlock(*third, 65, out.data(), error)) << "longer than the voice";
    }
    const auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 8u);
    // Key 60 is 261.626 Hz, and the 12 semitones from controller 1201 double it to 523.251.
    EXPECT_EQ(lines[1], "startSession text=(null) rate=48000 freq=523.251 table=36981 key=0");
    EXPECT_EQ(lines[2].rfind("render frames=48 lyric=256 key=0 ", 0), 0u) << lines[2];
    // The position set at sample 10 is already the one given to the call that starts at 0, since
    // controllers do not split the call. Its 40 frames stop at the note off.
    EXPECT_EQ(lines[3].rfind("render frames=40 lyric=257.5 key=0 ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "endSession");
    EXPECT_EQ(lines[5].rfind("startSession text=(null) rate=", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("render frames=32 lyric=257.5 key=0 ", 0), 0u) << lines[6];
    EXPECT_EQ(lines[7], "endSession");
}

} // namespace
} // namespace zelvar::engine
