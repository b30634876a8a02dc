// The engine's voices: every note on is a voice of its own, mixed with the others; a release
// time fades a voice out after its note off.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/engine/voice_router.h"

#include <memory>

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
using testing::readLines;
using testing::ScratchDir;

// Each brace gives the event kind, the key or controller number, its value and its sample offset
// in the block.
std::unique_ptr<HDMIDIEvents> list(std::initializer_list<HDMIDIEvent> events) {
    auto l = std::make_unique<HDMIDIEvents>();
    for (const HDMIDIEvent& e : events)
        l->push(e);
    return l;
}

// Members are destroyed in reverse order, so the instance goes before its module, the store and
// the host, and the scratch folder holding the log goes last. dir has to stay above log, whose
// initializer calls it.
struct Spy {
    ScratchDir dir;
    std::string log = dir.file("voices.log");
    EngineHost host;
    BlockStore store;
    std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> source;
    Spy() {
        std::string error;
        module = PluginModule::load(testing::testModule("spy_source"), error);
        EXPECT_TRUE(module) << error;
        source = PluginInstance::create(*module, host, error);
        EXPECT_TRUE(source) << error;
        source->initialize(log.c_str());
    }
};

TEST(VoiceMix, OverlappingNotesAreMixedVoicesAtTheirOwnPitch) {
    Spy spy;
    std::string error;
    {
        // The last argument allows two voices, so the third note on is dropped and counted instead
        // of taking over a sounding voice.
        VoiceRouter router(*spy.source, 48000.0, 64, spy.store.table(), 2);
        std::vector<float> out(64);
        // The spy writes 1, 2, 3, ... from each render call's first sample; calls split at notes.
        auto first =
            list({{kNoteOn, 57, 1.0f, 0}, {kNoteOn, 64, 1.0f, 10}, {kNoteOn, 69, 1.0f, 20}});
        ASSERT_TRUE(router.renderBlock(*first, 64, out.data(), error)) << error;
        EXPECT_EQ(router.activeVoices(), 2);
        EXPECT_EQ(router.droppedNotes(), 1) << "a third key finds both voices busy";
        EXPECT_EQ(out[9], 10.0f);
        EXPECT_EQ(out[10], 1.0f + 1.0f) << "the second voice joins the first";
        // The dropped note at 20 still splits the render calls: both voices count from 1 again
        // there, so sample 63 is 63 - 20 + 1 = 44 in each.
        EXPECT_EQ(out[63], 44.0f + 44.0f);
        auto second = list({{kNoteOff, 57, 0.0f, 32}});
        ASSERT_TRUE(router.renderBlock(*second, 64, out.data(), error)) << error;
        EXPECT_EQ(out[31], 32.0f + 32.0f);
        // With no release time set, key 57 adds nothing from the very sample of its note off, and
        // the other voice starts a new call there.
        EXPECT_EQ(out[32], 1.0f) << "only the second voice sounds on";
        EXPECT_EQ(router.activeVoices(), 1);
        EXPECT_EQ(router.peakVoices(), 2);
    }
    const auto lines = readLines(spy.log);
    ASSERT_GE(lines.size(), 3u);
    // Key 69 is 440 Hz, so key 57, twelve semitones lower, gives 220. Key 64 below gives 440 *
    // 2^(-5/12) = 329.628.
    EXPECT_EQ(lines[1], "startSession text=(null) rate=48000 freq=220 table=36981 key=0");
    EXPECT_EQ(lines[2].rfind("render frames=10 ", 0), 0u) << lines[2];
    // The second session opens only after the first voice has rendered, so its line is searched
    // for and not tied to an index.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "startSession text=(null) rate=48000 freq=329.628 table=36981 key=0"),
              lines.end());
}

TEST(VoiceMix, AReleaseTimeFadesTheVoiceAfterItsNoteOff) {
    Spy spy;
    std::string error;
    VoiceRouter router(*spy.source, 1000.0, 64, spy.store.table());
    std::vector<float> out(64);
    // Release over 0.032 s at 1,000 Hz: 32 samples from the note off at 16.
    auto first =
        list({{kController, 1208, 0.032f, 0}, {kNoteOn, 60, 1.0f, 0}, {kNoteOff, 60, 0.0f, 16}});
    ASSERT_TRUE(router.renderBlock(*first, 64, out.data(), error)) << error;
    EXPECT_EQ(out[15], 16.0f) << "full level up to the note off";
    EXPECT_FLOAT_EQ(out[16], 1.0f * (31.0f / 32.0f)); // a new render call from the note off
    // The gain i samples after the note off is (31 - i) / 32. Here i is 15, so the spy's 16 is
    // scaled by 16/32 to 8.
    EXPECT_FLOAT_EQ(out[31], 16.0f * (16.0f / 32.0f));
    // This is the 32nd sample from the note off, where the gain reaches exactly 0.
    EXPECT_EQ(out[47], 0.0f);
    EXPECT_EQ(out[63], 0.0f);
    EXPECT_FALSE(router.voiceActive()) << "the voice ends once faded";
    const auto lines = readLines(spy.log);
    // The router is still alive here, so this endSession comes from the fade running out and not
    // from the router's destruction.
    EXPECT_NE(lines.back().find("endSession"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("key=2"), std::string::npos)
        << "the released voice renders with its key state at 2: " << lines[lines.size() - 2];
}

} // namespace
} // namespace zelvar::engine
