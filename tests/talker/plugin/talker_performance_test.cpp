// The Talker's phrases, lines, segments and controllers, seen from a voice that records every
// call. The plugin is driven through the frame's dispatch and process entries, as the engine
// drives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin.h"
#include "talker/plugin/talker_plugin.h"
#include "tests/talker/plugin/recording_voice.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using talker_test::voiceLog;

struct alignas(16) RawBlock {
    uint8_t bytes[blocks::CUSTOM_DATA_SIZE];
};

std::unique_ptr<RawBlock> newBlock(int32_t type) {
    auto b = std::make_unique<RawBlock>();
    std::memset(b->bytes, 0, sizeof b->bytes);
    std::memcpy(b->bytes, &type, sizeof type);
    b->bytes[19] = 1; // fresh, as the engine creates it
    return b;
}

// One file per process: the tests run in parallel processes, and one must not read the file while
// another rewrites it.
std::string dictionaryFixture() {
    const std::string path =
        std::string(ZV_BUILD_DIR) + "/talker_test_dictionary." + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << "HELLO  HH AH0 L OW1\nWORLD  W ER1 L D\n";
    return path;
}

// One plugin with its two blocks, driven through the frame's entries.
struct Rig {
    explicit Rig(const std::string& init = "Gravel|", double rate = 48000.0) {
        voiceLog().clear();
        plugin = std::make_unique<acme::TalkerPlugin>(nullptr, talker_test::buildRecordingVoice);
        ps = plugin->getPluginStruct();
        sdk::InitExRecord rec;
        rec.init = init.c_str();
        ps->dispatch(ps, sdk::kOpInitEx, &rec, nullptr);
        status = static_cast<int>(rec.result);
        sdk::DSPInfo dsp = sdk::DSPInfo::make(rate, 256);
        ps->dispatch(ps, sdk::kOpSetDSPInfo, &dsp, nullptr);
        textRaw = newBlock(blocks::kLyricTextBlock);
        tableRaw = newBlock(blocks::kPhonemeTableBlock);
        link(textRaw.get());
        link(tableRaw.get());
        audio.assign(4096, -1.0f);
    }

    void link(RawBlock* b) {
        sdk::CustomDataLink l;
        l.setBlock(b);
        ps->dispatch(ps, sdk::kOpSetCustomDataLink, &l, nullptr);
    }
    blocks::LyrebindTData* text() {
        return reinterpret_cast<blocks::LyrebindTData*>(textRaw.get());
    }
    blocks::LyrebindPData* table() {
        return reinterpret_cast<blocks::LyrebindPData*>(tableRaw.get());
    }

    // The editor writes a text and flags it; the next block converts it.
    void edit(const std::string& s) {
        text()->setText(s);
        text()->postRequest(blocks::kRequestTextEdited);
        block(64, {});
    }

    void block(int frames, std::vector<sdk::HDMIDIEvent> events,
               const sdk::SyncInfo* sync = nullptr) {
        in->count = 0;
        for (const auto& e : events)
            in->push(e);
        float* channels[1] = {audio.data()};
        ps->process(ps, channels, frames, in.get(), out.get(), sync);
    }

    // The engine's blocks outlive the instance, whose destructor marks the text kept.
    std::unique_ptr<RawBlock> textRaw, tableRaw;
    std::unique_ptr<acme::TalkerPlugin> plugin;
    sdk::PluginStruct* ps = nullptr;
    int status = 0;
    std::unique_ptr<sdk::HDMIDIEvents> in = std::make_unique<sdk::HDMIDIEvents>();
    std::unique_ptr<sdk::HDMIDIEvents> out = std::make_unique<sdk::HDMIDIEvents>();
    std::vector<float> audio;
};

sdk::HDMIDIEvent on(int key, int offset = 0, float velocity = 0.8f) {
    return {144, key, velocity, offset};
}
sdk::HDMIDIEvent off(int key, int offset = 0) {
    return {128, key, 0.0f, offset};
}
sdk::HDMIDIEvent cc(int number, float value, int offset = 0) {
    return {176, number, value, offset};
}
sdk::HDMIDIEvent program(int n, int offset = 0) {
    return {192, n, 0.0f, offset};
}

// --- phrases and lines -------------------------------------------------------------------------

struct PhraseCase {
    const char* name;
    const char* text;
    std::vector<std::vector<sdk::HDMIDIEvent>> blocks; // 64 frames each
    const char* calls;                                 // key and line calls, in order
    int currentLine;
};

class Phrases : public ::testing::TestWithParam<PhraseCase> {};

// The same phrases whether the voice converts every line at the text change or each line when a
// phrase is about to speak it.
TEST_P(Phrases, SpeakTheExpectedLines) {
    const PhraseCase& c = GetParam();
    for (const char* voice : {"Gravel|", "Amber|"}) {
        Rig rig(voice);
        rig.edit(c.text);
        voiceLog().calls.clear();
        for (const auto& events : c.blocks)
            rig.block(64, events);
        EXPECT_EQ(voiceLog().joined(false), c.calls) << voice;
        EXPECT_EQ(rig.plugin->currentLine(), c.currentLine) << voice;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Talker, Phrases,
    ::testing::Values(PhraseCase{"LineZeroThenOne",
                                 "a\nb\nc",
                                 {{on(60), off(60, 10)}, {on(60), off(60, 10)}},
                                 "line0 on off line1 on off",
                                 1},
                      PhraseCase{"HoldRepeatsProgramStillSelects",
                                 "a\nb\nc\nd",
                                 {{cc(79, 1.0f), on(60), off(60, 1)},
                                  {on(60), off(60, 1)},
                                  {program(3), on(60), off(60, 1)}},
                                 "line0 on off line0 on off line3 on off",
                                 3},
                      PhraseCase{"EmptyLinesAreSkipped",
                                 "a\n\nc",
                                 {{on(60), off(60, 1)}, {on(60), off(60, 1)}, {on(60), off(60, 1)}},
                                 "line0 on off line2 on off line0 on off",
                                 0},
                      PhraseCase{"SearchPastTheEndStopsAtLineZero",
                                 "\nb",
                                 {{on(60), off(60, 1)}, {on(60), off(60, 1)}},
                                 "line1 on off line0 on off",
                                 0},
                      PhraseCase{"SecondKeyOnlyChangesPitch",
                                 "a\nb",
                                 {{on(60), on(64, 10), off(64, 20), off(60, 30)}},
                                 "line0 on off",
                                 0},
                      PhraseCase{"LowNoteWithValueZeroSelects",
                                 "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl",
                                 {{on(10, 0, 0.0f), on(60, 5), off(60, 6)}},
                                 "line10 on off",
                                 10},
                      PhraseCase{"SelectionAfterPhraseStartSetsTheLineAtOnce",
                                 "a\nb\nc\nd\ne\nf",
                                 {{on(60, 8), program(5, 8)}, {off(60)}, {on(60), off(60, 1)}},
                                 "line0 on off line0 on off",
                                 0},
                      PhraseCase{"ControllerTwoOutsideTheLinesSpeaksLineZero",
                                 "a\nb",
                                 {{on(60), off(60, 1)},
                                  {cc(2, 7.0f), on(60, 2), off(60, 3)},
                                  {cc(2, -3.0f), on(60, 2)}},
                                 "line0 on off line0 on off line0 on",
                                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases that need more than the call list.
TEST(Talker, ControllerTwoSelectsLine64UnlessTheEngineEchoesTheCurrentLine) {
    Rig rig;
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "line\n";
    rig.edit(text);
    rig.block(64, {cc(2, 0.5f)});
    EXPECT_TRUE(rig.plugin->linePending());
    EXPECT_EQ(rig.plugin->pendingLine(), 64);
    rig.block(64, {on(60), off(60, 1)});
    EXPECT_EQ(rig.plugin->currentLine(), 64);
    sdk::HDMIDIEvent echo = cc(2, 0.5f);
    echo.flags[3] = 2;
    rig.block(64, {echo});
    EXPECT_FALSE(rig.plugin->linePending());
    sdk::HDMIDIEvent other = cc(2, 0.0f);
    other.flags[3] = 2;
    rig.block(64, {other});
    EXPECT_TRUE(rig.plugin->linePending());
    EXPECT_EQ(rig.plugin->pendingLine(), 0);
}

TEST(Talker, SelectionInTheSameSegmentAsAPhraseStartChangesTheCurrentLineWithoutTellingTheVoice) {
    Rig rig;
    rig.edit("a\nb\nc\nd\ne\nf");
    voiceLog().calls.clear();
    rig.block(64, {on(60, 8), program(5, 8)});
    EXPECT_EQ(rig.plugin->currentLine(), 5);
    EXPECT_EQ(voiceLog().joined(false), "line0 on");
    EXPECT_EQ(rig.text()->highlightLine, 5);
}

TEST(Talker, LegatoKeysMovePitchAndTheLastReleaseEndsThePhrase) {
    Rig rig;
    rig.edit("a");
    voiceLog().calls.clear();
    rig.block(64, {on(60, 0), on(64, 10), off(64, 20), off(60, 30)});
    EXPECT_EQ(voiceLog().joined(true),
              "line0 on gen@0+10:0 gen@10+10:400 gen@20+10:0 off gen@30+34:0");
}

TEST(Talker, PitchBendUsesTheSlotSettingRange) {
    struct Row {
        int32_t type;
        double value;
        float bend;
        const char* generate;
    };
    const Row rows[] = {{1, -1.0, 0.5f, "gen@0+64:-1200"},
                        {1, 700.0, 0.5f, "gen@0+64:-950"},
                        {2, 700.0, 0.5f, "gen@0+64:-1200"}};
    for (const Row& r : rows) {
        Rig rig;
        rig.edit("a");
        sdk::InstrumentSlotSetting s;
        s.type = r.type;
        s.value = r.value;
        rig.ps->dispatch(rig.ps, sdk::kOpSetInstrumentSlotSetting, &s, nullptr);
        rig.block(64, {{224, 0, r.bend, 0}, on(47)});
        voiceLog().calls.clear();
        rig.block(64, {});
        EXPECT_EQ(voiceLog().joined(true), r.generate) << r.type << " " << r.value;
    }
}

TEST(Talker, NinthKeyPushesTheOldestOut) {
    Rig rig;
    rig.edit("a");
    std::vector<sdk::HDMIDIEvent> keys;
    for (int k = 30; k < 39; ++k)
        keys.push_back(on(k));
    rig.block(64, keys);
    EXPECT_EQ(rig.plugin->heldKey(0), 38);
    EXPECT_EQ(rig.plugin->heldKey(7), 31);
    voiceLog().calls.clear();
    rig.block(64, {off(30)}); // the lost key: nothing changes
    EXPECT_EQ(rig.plugin->heldKey(7), 31);
    EXPECT_EQ(voiceLog().joined(false), "");
}

TEST(Talker, ControllersOneTwentyAndOneTwentyThreeReleaseEveryKeyOnce) {
    for (int number : {120, 123}) {
        Rig rig;
        rig.edit("a");
        rig.block(64, {on(60), on(62), on(64)});
        voiceLog().calls.clear();
        rig.block(64, {cc(number, 0.0f), cc(number, 0.0f)});
        EXPECT_EQ(voiceLog().joined(false), "off");
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(rig.plugin->heldKey(i), 255);
    }
}

TEST(Talker, TransportStartReturnsToTheStartLine) {
    Rig rig;
    rig.edit("a\nb\nc\nd\ne\nf\ng\nh\ni");
    rig.text()->requestedLine = 7;
    rig.text()->postRequest(blocks::kRequestGotoStartLine);
    sdk::SyncInfo stopped, playing;
    playing.playing = 1;
    rig.block(64, {on(60), off(60, 1)}, &stopped); // speaks 7 (pending)
    rig.block(64, {on(60), off(60, 1)}, &stopped); // 8
    voiceLog().calls.clear();
    rig.block(64, {on(60), off(60, 1)}, &playing);
    EXPECT_EQ(voiceLog().joined(false), "line7 on off");
}

TEST(Talker, SegmentsSplitAtEventOffsetsOnly) {
    Rig rig;
    rig.edit("a");
    voiceLog().calls.clear();
    rig.block(256, {cc(12, 0.25f, 0), cc(7, 0.1f, 100), cc(111, 0.75f, 100)});
    EXPECT_EQ(voiceLog().joined(true), "gen@0+100:0 gen@100+156:0");
    EXPECT_FLOAT_EQ(voiceLog().lastCc12, 0.25f);
    EXPECT_FLOAT_EQ(voiceLog().lastCc111, 0.75f);
    EXPECT_EQ(rig.out->count, 0u); // an audio voice passes nothing on
}

class DisplayFields : public ::testing::TestWithParam<const char*> {};

// The highlight covers a line's new text already before a voice that converts on demand has
// converted it.
TEST_P(DisplayFields, FollowTheLines) {
    Rig rig(GetParam());
    rig.edit("hello\nworld!\nx");
    blocks::LyrebindTData* t = rig.text();
    const int32_t lineCounter = t->currentLineCounter();
    const int32_t highlightCounter = t->highlightCounter();
    rig.block(64, {program(1)});
    EXPECT_EQ(t->currentLine, 1);
    EXPECT_EQ(t->currentLineCounter(), lineCounter + 1);
    EXPECT_EQ(t->highlightLine, 0);
    EXPECT_EQ(t->highlightEnd, 5);
    EXPECT_EQ(rig.plugin->lineAwaitsConversion(0), std::string(GetParam()) == "Amber|");
    rig.block(64, {on(60)});
    EXPECT_EQ(t->highlightLine, 1);
    EXPECT_EQ(t->highlightStart, 0);
    EXPECT_EQ(t->highlightEnd, 6);
    EXPECT_EQ(t->highlightCounter(), highlightCounter + 1);
    rig.block(64, {});
    EXPECT_EQ(t->highlightCounter(), highlightCounter + 1); // unchanged fields are not rewritten
}
INSTANTIATE_TEST_SUITE_P(Talker, DisplayFields, ::testing::Values("Gravel|", "Amber|"),
                         [](const auto& info) {
                             const std::string init = info.param;
                             return init.substr(0, init.size() - 1); // without the "|"
                         });

TEST(Talker, FailedInitialisationResetsThePerformanceAndLeavesNoVoice) {
    struct Row {
        const char* first; // a successful initialisation before, or null
        const char* init;
        int status;
    };
    const Row rows[] = {
        {nullptr, nullptr, 6},
        {"Gravel|", "Gravel", 6},
        {"Gravel|", "Amber", 6}, // a keyword without "|"
        {"Gravel|", "Midi|/no/such/dictionary", 11},
    };
    for (const Row& r : rows) {
        Rig rig(r.first ? r.first : "Gravel|");
        rig.edit("a\nb");
        sdk::InstrumentSlotSetting range;
        range.type = sdk::InstrumentSlotSetting::kPitchBendRange;
        range.value = 700;
        rig.ps->dispatch(rig.ps, sdk::kOpSetInstrumentSlotSetting, &range, nullptr);
        rig.block(64, {on(60), on(62), program(1)});
        sdk::InitExRecord rec;
        rec.init = r.init;
        rig.ps->dispatch(rig.ps, sdk::kOpInitEx, &rec, nullptr);
        EXPECT_EQ(static_cast<int>(rec.result), r.status) << (r.init ? r.init : "(null)");
        EXPECT_FALSE(rig.plugin->hasVoice());
        EXPECT_EQ(rig.plugin->bendRangeCents(), 200.0f);
        EXPECT_EQ(rig.plugin->heldKey(0), 255);
        EXPECT_TRUE(rig.plugin->linePending());
        EXPECT_EQ(rig.plugin->pendingLine(), 0);
        // Without a voice a block is silence and nothing more.
        voiceLog().calls.clear();
        rig.out->count = 5;
        rig.block(64, {on(60), cc(7, 0.5f)});
        EXPECT_EQ(rig.out->count, 0u);
        EXPECT_EQ(rig.audio[0], 0.0f);
        EXPECT_EQ(rig.audio[63], 0.0f);
        EXPECT_TRUE(voiceLog().calls.empty());
    }
}

// --- the MIDI talker's side of the performance
// ----------------------------------------------------

TEST(Talker, MidiTalkerPassesBendAndFreeControllersAndLeavesTheAudioAlone) {
    Rig rig("Midi|" + dictionaryFixture());
    ASSERT_EQ(rig.status, 1);
    ASSERT_TRUE(rig.plugin->midiTalkerMode());
    rig.edit("hello");
    voiceLog().emitOnGenerate = true;
    rig.audio.assign(4096, -1.0f);
    rig.block(256, {{224, 0, 0.7f, 10},
                    cc(7, 0.3f, 20),
                    cc(2, 0.1f, 30),
                    cc(64, 1.0f, 30),
                    cc(119, 0.9f, 30),
                    cc(119, 0.2f, 40),
                    cc(120, 0.0f, 40),
                    cc(123, 0.0f, 40),
                    on(60, 50),
                    off(60, 60),
                    program(3, 60),
                    on(10, 60),
                    cc(79, 1.0f, 70),
                    cc(12, 0.5f, 70),
                    cc(111, 0.5f, 70)});
    std::vector<std::string> got;
    for (uint64_t i = 0; i < rig.out->count; ++i) {
        const sdk::HDMIDIEvent& e = rig.out->events[i];
        got.push_back(std::to_string(e.status) + "/" + std::to_string(e.number) + "@" +
                      std::to_string(e.offset));
    }
    const std::vector<std::string> want = {
        "176/1203@0",  "224/0@10",   "176/1203@10", "176/7@20",    "176/1203@20",
        "176/1203@30", "176/119@40", "176/1203@40", "176/1203@50", "176/1203@60",
        "176/79@70",   "176/12@70",  "176/111@70",  "176/1203@70"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(rig.audio[0], -1.0f);
    EXPECT_EQ(rig.audio[255], -1.0f);
}

TEST(Talker, FullOutputListDropsPassedEvents) {
    Rig rig("Midi|" + dictionaryFixture());
    rig.edit("a");
    voiceLog().emitOnGenerate = true;
    // The voice's own event comes first, so one passed controller finds the list full.
    std::vector<sdk::HDMIDIEvent> many(2048, cc(7, 0.5f, 10));
    rig.block(64, many);
    ASSERT_EQ(rig.out->count, 2048u);
    EXPECT_EQ(rig.out->events[0].number, 1203);
    EXPECT_EQ(rig.out->events[2047].number, 7);
}

// --- outside input that must neither crash nor run the voice where it cannot ---------------------

TEST(Talker, BadInputGivesSilenceOrNothing) {
    { // a note before initialisation: no voice, the output is cleared, nothing is emitted
        voiceLog().clear();
        auto text = newBlock(blocks::kLyricTextBlock);
        acme::TalkerPlugin plugin(nullptr, talker_test::buildRecordingVoice);
        sdk::PluginStruct* ps = plugin.getPluginStruct();
        sdk::CustomDataLink l;
        l.setBlock(text.get());
        ps->dispatch(ps, sdk::kOpSetCustomDataLink, &l, nullptr);
        sdk::HDMIDIEvents in, out;
        in.push(on(60));
        out.count = 99;
        std::vector<float> audio(64, 1.0f);
        float* channels[1] = {audio.data()};
        ps->process(ps, channels, 64, &in, &out, nullptr);
        EXPECT_EQ(out.count, 0u);
        EXPECT_EQ(audio[0], 0.0f);
        EXPECT_EQ(audio[63], 0.0f);
        EXPECT_TRUE(voiceLog().calls.empty());
    }
    { // a sample rate of 0: the voice is never handed the rate and never run
        Rig rig("Gravel|", 0.0);
        EXPECT_EQ(voiceLog().rateCalls, 0);
        rig.edit("a");
        voiceLog().calls.clear();
        rig.block(64, {on(60)});
        EXPECT_EQ(voiceLog().joined(true), "line0 on");
        EXPECT_EQ(rig.audio[0], 0.0f);
    }
    { // NaN and negative rates count as changes but never reach the voice; a usable one does
        Rig rig("Gravel|", 44100.0);
        for (double rate : {std::nan(""), -48000.0, 0.0, 48000.0, 48000.0}) {
            sdk::DSPInfo d = sdk::DSPInfo::make(rate, 256);
            rig.ps->dispatch(rig.ps, sdk::kOpSetDSPInfo, &d, nullptr);
        }
        EXPECT_EQ(voiceLog().rateCalls, 2);
        EXPECT_EQ(voiceLog().sampleRate, 48000.0);
    }
    { // the rate before initialisation reaches the voice once it exists
        voiceLog().clear();
        acme::TalkerPlugin plugin(nullptr, talker_test::buildRecordingVoice);
        sdk::PluginStruct* ps = plugin.getPluginStruct();
        sdk::DSPInfo d = sdk::DSPInfo::make(22050.0, 256);
        ps->dispatch(ps, sdk::kOpSetDSPInfo, &d, nullptr);
        sdk::InitExRecord rec;
        rec.init = "Gravel|";
        ps->dispatch(ps, sdk::kOpInitEx, &rec, nullptr);
        EXPECT_EQ(voiceLog().sampleRate, 22050.0);
    }
    { // events with offsets past the block, and a count word past the list's capacity
        Rig rig;
        rig.edit("a");
        voiceLog().calls.clear();
        rig.in->count = 0;
        rig.in->push(on(60, 40));
        rig.in->push(off(60, 100000));
        float* channels[1] = {rig.audio.data()};
        rig.audio.assign(64 + 16, -2.0f);
        rig.ps->process(rig.ps, channels, 64, rig.in.get(), rig.out.get(), nullptr);
        EXPECT_EQ(voiceLog().joined(true), "gen@0+40:0 line0 on gen@40+24:0 off");
        EXPECT_EQ(rig.audio[64], -2.0f); // nothing past the block
        rig.in->count = ~uint64_t{0};    // the list holds 2048 whatever its count says
        rig.ps->process(rig.ps, channels, 64, rig.in.get(), rig.out.get(), nullptr);
        rig.ps->process(rig.ps, nullptr, 64, nullptr, nullptr, nullptr);
        rig.ps->process(rig.ps, channels, -5, rig.in.get(), rig.out.get(), nullptr);
    }
}

} // namespace
