// Effect and instrument plugins driven through the engine: call order, events, audio, blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_support.h"
#include "platform/engine/plugin_instance.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
using namespace Vimo::effect_plugin;
using testing::readLines;
using testing::ScratchDir;
using testing::testModule;

// Loads the effect module anew for each test and keeps the host and the block store that its
// instances use. The instances are locals of the tests, so they are gone before the fixture
// releases the module they were created from.
class EffectEngine : public ::testing::Test {
protected:
    void SetUp() override {
        module = PluginModule::load(testModule("spy_effect"), error);
        ASSERT_TRUE(module) << error;
    }
    // Takes an instance through the steps in the order the engine needs: create, initialize, DSP
    // settings, blocks, start. The log path travels as the plugin's init string, and the spy
    // plugin writes the calls it receives to that file. Failures are recorded with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<PluginInstance> startedInstance(const std::string& log) {
        auto p = PluginInstance::create(*module, host, error);
        EXPECT_TRUE(p) << error;
        EXPECT_EQ(p->initialize(log.c_str()), 1);
        EXPECT_TRUE(p->setDSPInfo(DSPInfo::make(48000.0, 128), error)) << error;
        EXPECT_TRUE(p->linkBlocks(store, error)) << error;
        EXPECT_TRUE(p->start(error)) << error;
        return p;
    }

    ScratchDir dir;
    std::string error;
    EngineHost host;
    BlockStore store;
    std::unique_ptr<PluginModule> module;
};

TEST_F(EffectEngine, RunsTheLifecycleInOrder) {
    const std::string log = dir.file("effect.log");
    {
        // Lives in an inner scope because "stop" and "delete" reach the log when the instance is
        // destroyed, which must happen before the log is read.
        auto p = startedInstance(log);
        const HDMIDIEvent events[] = {
            {kNoteOn, 60, 1.0f, 100}, {kController, 1, 0.5f, 3}, {kNoteOff, 60, 0, 3}};
        SyncInfo sync;
        sync.playing = 1;
        ASSERT_TRUE(p->process(128, events, 3, sync));
        // Passes just the first event, whose offset of 100 lies outside a block of 64 frames; the
        // log shows it moved to 63, the last frame.
        ASSERT_TRUE(p->process(64, events, 1, SyncInfo()));
        p->dispatch(kOpIdle, nullptr, nullptr);
    }
    // The whole log is compared, so an additional call fails the test just as a missing or
    // misplaced one does.
    const std::vector<std::string> expected = {
        "initEx " + log + " (null)",
        "dsp rate=48000 int=48000 block=128 flags=00000",
        "link 36979 fresh=1 kept=0",
        "link 36980 fresh=1 kept=0",
        "link 36981 fresh=1 kept=0",
        "start",
        "process frames=128 events=3 [1@3,60@3,60@100] playing=1",
        "process frames=64 events=1 [60@63] playing=0",
        "idle",
        "stop",
        "delete",
    };
    EXPECT_EQ(readLines(log), expected);
}

TEST_F(EffectEngine, SortsEventsAndEmptiesTheOutputEveryBlock) {
    auto p = startedInstance("");
    // Offsets out of order, one before the block and one after it: sorted, clamped, ties kept.
    const HDMIDIEvent events[] = {{kController, 1, 0, 50},
                                  {kController, 2, 0, -4},
                                  {kController, 3, 0, 50},
                                  {kController, 4, 0, 500},
                                  {kController, 5, 0, 0}};
    ASSERT_TRUE(p->process(128, events, 5, SyncInfo()));
    // Offset -4 becomes 0 and 500 becomes 127, the block's last frame. Number 2 then ties with 5
    // at offset 0, and 1 with 3 at offset 50; in both pairs the one given first stays first.
    const int expectedNumbers[] = {2, 5, 1, 3, 4};
    const int expectedOffsets[] = {0, 0, 50, 50, 127};
    ASSERT_EQ(p->output().count, 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p->output().events[i].number, expectedNumbers[i]);
        EXPECT_EQ(p->output().events[i].offset, expectedOffsets[i]);
    }
    ASSERT_TRUE(p->process(128, events, 2, SyncInfo()));
    // Two, not seven: the five events of the block before must not still be in the list.
    EXPECT_EQ(p->output().count, 2u);
    ASSERT_TRUE(p->process(128, nullptr, 0, SyncInfo()));
    EXPECT_EQ(p->output().count, 0u);
}

TEST_F(EffectEngine, KeepsAtMostAFullListOfEvents) {
    auto p = startedInstance("");
    std::vector<HDMIDIEvent> many(3000, HDMIDIEvent(kController, 7, 0.1f, 0));
    ASSERT_TRUE(p->process(128, many.data(), many.size(), SyncInfo()));
    EXPECT_EQ(p->input().count, HDMIDIEvents::kCapacity);
    EXPECT_EQ(p->output().count, HDMIDIEvents::kCapacity);
    // The surplus is counted, so kept and dropped events together make up the 3000 given.
    EXPECT_EQ(p->droppedEvents(), 3000u - HDMIDIEvents::kCapacity);
}

TEST_F(EffectEngine, RefusesBlocksItCannotProcess) {
    // Created without the helper, because the refusals depend on the state: the checks go from a
    // fresh instance through the settings to a running one.
    auto p = PluginInstance::create(*module, host, error);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->process(64, nullptr, 0, SyncInfo())) << "not started";
    EXPECT_FALSE(p->setDSPInfo(DSPInfo::make(0.0, 128), error));
    EXPECT_FALSE(p->setDSPInfo(DSPInfo::make(44100.0, 0), error));
    ASSERT_TRUE(p->setDSPInfo(DSPInfo::make(44100.0, 64), error));
    ASSERT_TRUE(p->start(error));
    // Settings are fixed while the plugin runs. The block size therefore stays at 64, which is why
    // 65 frames are refused next.
    EXPECT_FALSE(p->setDSPInfo(DSPInfo::make(44100.0, 128), error)) << "running";
    EXPECT_FALSE(p->process(65, nullptr, 0, SyncInfo())) << "longer than the block size";
    EXPECT_FALSE(p->process(0, nullptr, 0, SyncInfo()));
    EXPECT_FALSE(p->process(64, nullptr, 3, SyncInfo())) << "events promised, none given";
    // This effect refuses sessions and rendering even though it is running.
    SessionBuffer voice(64);
    EXPECT_FALSE(p->startSession(voice, nullptr, error));
    EXPECT_FALSE(p->render(voice, 64, error));
}

TEST_F(EffectEngine, HandsAudioBuffersByPortCount) {
    auto p = startedInstance("");
    ASSERT_EQ(p->audioChannels(), 1);
    for (int i = 0; i < 128; ++i)
        p->audioChannel(0)[i] = 1.0f;
    ASSERT_TRUE(p->process(128, nullptr, 0, SyncInfo()));
    // The plugin works in place: the buffer that held the input of 1.0 now holds its output of
    // 0.5. Checking the first and the last frame shows that the whole block was covered.
    EXPECT_EQ(p->audioChannel(0)[0], 0.5f);
    EXPECT_EQ(p->audioChannel(0)[127], 0.5f);
}

TEST_F(EffectEngine, AnswersQueriesThroughDispatch) {
    auto p = PluginInstance::create(*module, host, error);
    ASSERT_TRUE(p);
    // Queries are answered by an instance that has merely been created, before initialize or
    // start.
    EXPECT_EQ(p->query(kOpGetNumAudioIns), 1);
    EXPECT_EQ(p->query(kOpGetNumMIDIOuts), 1);
    // One record carries the arguments in and the result back out, so the caller reads the answer
    // from the same object.
    InitExRecord r;
    r.init = "";
    r.extra = "7";
    p->dispatch(kOpInitEx, &r, nullptr);
    EXPECT_EQ(r.result, 7u);
    HDMIDIEvents defaults;
    p->dispatch(kOpGetDefaults, &defaults, nullptr);
    ASSERT_EQ(defaults.count, 1u);
    EXPECT_EQ(defaults.events[0].number, 7);
}

// The editor writes a lyric; the plugin converts it on its next block and publishes both texts.
TEST_F(EffectEngine, EditorAndPluginMeetThroughTheTextBlocks) {
    auto p = startedInstance(dir.file("effect.log"));
    LyrebindTData* lyric = store.text(kLyricTextBlock);
    ASSERT_NE(lyric, nullptr);
    EXPECT_EQ(lyric->header.fresh, 0) << "the plugin initialised the fresh block";
    EXPECT_EQ(lyric->header.version, kCustomDataVersion);
    // Nothing is waiting to be reloaded until the plugin has published a text.
    EXPECT_FALSE(store.takeReload(kLyricTextBlock));

    ASSERT_TRUE(store.editText(kLyricTextBlock, "la li", error)) << error;
    // Posted together with the edit above, so a single process call has to serve both blocks.
    ASSERT_TRUE(store.requestLine(kPhoneticTextBlock, 3, true, error)) << error;
    ASSERT_TRUE(p->process(128, nullptr, 0, SyncInfo()));
    // The plugin clears the request once served; otherwise the next block would handle it again.
    EXPECT_EQ(lyric->request, 0);
    EXPECT_TRUE(store.takeReload(kLyricTextBlock));
    EXPECT_FALSE(store.takeReload(kLyricTextBlock)) << "reload is taken once";
    EXPECT_TRUE(store.takeReload(kPhoneticTextBlock));
    EXPECT_EQ(store.text(kPhoneticTextBlock)->textView(), "LA LI");
    EXPECT_EQ(store.table()->recordCount(), 5);
    const auto lines = readLines(dir.file("effect.log"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "request 36979 bits=1 line=0 text=la li"),
              lines.end());
    // The line request already sees "LA LI", so the lyric was converted before the phonetic block
    // was served.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "request 36980 bits=4 line=3 text=LA LI"),
              lines.end());
}

TEST_F(EffectEngine, BlocksOutliveInstancesAndAreShared) {
    const std::string log = dir.file("second.log");
    // Remembers the address, to show later that new instances get the same memory and not a copy
    // of it.
    void* first = nullptr;
    {
        auto p = startedInstance("");
        first = store.block(kLyricTextBlock);
        ASSERT_TRUE(store.editText(kLyricTextBlock, "kept text", error));
        // One block is processed so that the edit is served before this instance goes away.
        ASSERT_TRUE(p->process(128, nullptr, 0, SyncInfo()));
    }
    EXPECT_EQ(store.text(kLyricTextBlock)->header.kept, 1);
    auto again = startedInstance(log);
    // A second instance linked while the first is still alive must not disturb the stored text.
    auto other = startedInstance("");
    EXPECT_EQ(store.block(kLyricTextBlock), first);
    EXPECT_EQ(store.text(kLyricTextBlock)->textView(), "kept text");
    // The third line, after those for initialize and the DSP settings, is the first link. With
    // fresh=0 the plugin has no cause to initialise the block again and wipe the text.
    EXPECT_EQ(readLines(log).at(2), "link 36979 fresh=0 kept=1");
}

TEST(BlockStore, RefusesWhatTheBlocksCannotHold) {
    BlockStore store;
    std::string error;
    // An unknown type has no block at all; the phoneme table is a known type but gives no text
    // view.
    EXPECT_EQ(store.block(12345), nullptr);
    EXPECT_EQ(store.text(kPhonemeTableBlock), nullptr);
    struct Case {
        int32_t type;
        std::string text;
        const char* reason;
    } cases[] = {
        {kPhonemeTableBlock, "a", "holds no text"},
        {kLyricTextBlock, std::string(LyrebindTData::kTextSize, 'a'), "does not fit"},
        {kLyricTextBlock, std::string("a\0b", 3), "NUL"},
    };
    // A text of kTextSize characters is refused and one character less is accepted further down,
    // which leaves room for the terminating NUL. A NUL inside the text would end it early for a
    // reader that stops there; that case gives its length explicitly, since the literal alone
    // would be cut at "a".
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(store.editText(c.type, c.text, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(store.text(kLyricTextBlock)->request, 0) << "nothing posted for a refused text";
    EXPECT_TRUE(
        store.editText(kLyricTextBlock, std::string(LyrebindTData::kTextSize - 1, 'a'), error));
    // Line numbers run from 0 to 127, so 128 and -1 fall just outside.
    EXPECT_FALSE(store.requestLine(kLyricTextBlock, 128, false, error));
    EXPECT_FALSE(store.requestLine(kLyricTextBlock, -1, false, error));
    EXPECT_TRUE(store.requestLine(kLyricTextBlock, 127, false, error));
    // Requests gather as bits: no plugin has processed the block, so the accepted edit is still
    // pending when the line request joins it.
    EXPECT_EQ(store.text(kLyricTextBlock)->request, kRequestTextEdited | kRequestGotoLine);
}

// The sequencer's shape: MIDI in and out, no audio ports; it still gets a channel array.
TEST(MidiEffectEngine, GetsAnEmptyChannelArrayAndPassesEvents) {
    ScratchDir dir;
    std::string error;
    EngineHost host;
    BlockStore store;
    auto module = PluginModule::load(testModule("spy_midi_effect"), error);
    ASSERT_TRUE(module) << error;
    EXPECT_TRUE(module->info().blockTypes.empty());
    auto p = PluginInstance::create(*module, host, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->initialize(dir.file("m.log").c_str()), 1);
    ASSERT_TRUE(p->setDSPInfo(DSPInfo::make(44100.0, 64), error));
    // There are no block types to link here, and linking must still succeed.
    ASSERT_TRUE(p->linkBlocks(store, error));
    ASSERT_TRUE(p->start(error));
    EXPECT_EQ(p->audioChannels(), 0);
    const HDMIDIEvent events[] = {{kNoteOn, 60, 1.0f, 9}, {kNoteOff, 60, 0, 2}};
    ASSERT_TRUE(p->process(64, events, 2, SyncInfo()));
    ASSERT_EQ(p->output().count, 2u);
    // The note-off at offset 2 was given second but comes out before the note-on at offset 9.
    EXPECT_EQ(p->output().events[0].status, kNoteOff);
    const auto lines = readLines(dir.file("m.log"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "audio=array"), lines.end());
}

TEST(InstrumentEngine, ReceivesSlotSettingsAndFillsItsOutputs) {
    ScratchDir dir;
    std::string error;
    EngineHost host;
    BlockStore store;
    auto module = PluginModule::load(testModule("spy_instrument"), error);
    ASSERT_TRUE(module) << error;
    auto p = PluginInstance::create(*module, host, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->initialize(dir.file("i.log").c_str()), 1);
    InstrumentSlotSetting slot;
    slot.type = InstrumentSlotSetting::kPitchBendRange;
    slot.value = 150.0;
    // Sent between initialize and start, and the expected log has it in that place.
    p->dispatch(kOpSetInstrumentSlotSetting, &slot, nullptr);
    ASSERT_TRUE(p->setDSPInfo(DSPInfo::make(44100.0, 32), error));
    ASSERT_TRUE(p->linkBlocks(store, error));
    ASSERT_TRUE(p->start(error));
    ASSERT_EQ(p->audioChannels(), 2);
    ASSERT_TRUE(p->process(32, nullptr, 0, SyncInfo()));
    // The last frame of the second channel, which would stay unfilled if a channel were skipped or
    // the loop ended early.
    EXPECT_EQ(p->audioChannel(1)[31], 2.0f);
    // Destroys the instance now, so that its last two lines are in the log when it is read.
    p.reset();
    const std::vector<std::string> expected = {"initEx host=1906",
                                               "slot type=1 value=150",
                                               "start",
                                               "process frames=32 events=0",
                                               "stop",
                                               "delete"};
    EXPECT_EQ(readLines(dir.file("i.log")), expected);
    EXPECT_FALSE(store.has(kLyricTextBlock)) << "an instrument without block types links none";
}

} // namespace
} // namespace zelvar::engine
