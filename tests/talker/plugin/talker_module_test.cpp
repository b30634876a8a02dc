// The ZelvarTalker module loaded as a shared object and driven by the engine stand-in: its
// exports, its initialisation strings, and the Atari ST voice speaking through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "sdk/module_exports.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using zelvar::engine::BlockStore;
using zelvar::engine::EngineHost;
using zelvar::engine::PluginInstance;
using zelvar::engine::PluginModule;

const std::string kModulePath = std::string(ZV_BUILD_DIR) + "/plugins/ZelvarTalker.so";
constexpr int kBlock = 256;

std::unique_ptr<PluginModule> loadTalker() {
    std::string error;
    auto m = PluginModule::load(kModulePath, error);
    EXPECT_TRUE(m) << error;
    return m;
}

// --- exports and info record ---------------------------------------------------------------------

struct RawModule {
    RawModule() : handle(dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~RawModule() {
        if (handle)
            dlclose(handle);
    }
    template <class F> F entry(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* handle;
};

TEST(TalkerModule, ExportsAndInfoRecord) {
    RawModule m;
    ASSERT_NE(m.handle, nullptr) << dlerror();
    auto count = m.entry<sdk::GetNumVimoPluginsFn>("getNumVimoPlugins");
    auto fill = m.entry<sdk::FillVimoPluginInfoFn>("fillVimoPluginInfo");
    auto create = m.entry<sdk::NewInstanceFn>("newInstance");
    auto destroy = m.entry<sdk::DeleteInstanceFn>("deleteInstance");
    ASSERT_TRUE(count && fill && create && destroy);
    EXPECT_EQ(count(), 1);

    sdk::PluginInfoRecord rec;
    std::memset(&rec, 0xAB, sizeof rec);
    const sdk::PluginInfoRecord untouched = rec;
    EXPECT_EQ(fill(1, &rec), 1);
    EXPECT_EQ(std::memcmp(&rec, &untouched, sizeof rec), 0);
    EXPECT_EQ(fill(0, &rec), 0);
    EXPECT_STREQ(rec.pluginId, "com.zelvar.vimo.Talker");
    EXPECT_EQ(rec.sdkVersion, 1906);
    EXPECT_EQ(rec.customDataTypes[0], 36979);
    EXPECT_EQ(rec.customDataTypes[1], 36981);
    EXPECT_EQ(rec.numCustomDataTypes, 2);
    EXPECT_STREQ(rec.name, "Talker");
    EXPECT_STREQ(rec.menu, "Zelvar\tTalker");
    EXPECT_EQ(rec.kind, 2);
    EXPECT_EQ(std::memcmp(&rec.flags, &untouched.flags, sizeof rec.flags), 0); // 468 is not written

    for (const char* id : {"com.zelvar.vimo.talker", "com.zelvar.vimo.Talker ", "", "Talker"}) {
        EXPECT_EQ(create(id, nullptr), nullptr) << id;
    }
    EXPECT_EQ(create(nullptr, nullptr), nullptr);
    sdk::PluginStruct* ps = create("com.zelvar.vimo.Talker", nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->version, 1906);
    EXPECT_EQ(ps->render, nullptr);
    int32_t n = -1;
    ps->dispatch(ps, sdk::kOpGetNumAudioOuts, nullptr, &n);
    EXPECT_EQ(n, 1);
    ps->dispatch(ps, sdk::kOpGetNumAudioIns, nullptr, &n);
    EXPECT_EQ(n, 0);
    ps->dispatch(ps, sdk::kOpGetNumMIDIOuts, nullptr, &n);
    EXPECT_EQ(n, 1);
    uint32_t request = 4;
    int32_t capable = -1;
    ps->dispatch(ps, sdk::kOpCapableOf, &capable, reinterpret_cast<int32_t*>(&request));
    EXPECT_EQ(capable, 1);
    auto defaults = std::make_unique<sdk::HDMIDIEvents>();
    defaults->count = 7;
    ps->dispatch(ps, sdk::kOpGetDefaults, defaults.get(), nullptr);
    EXPECT_EQ(defaults->count, 0u); // the Talker has no default events
    destroy(ps);
    destroy(nullptr);
    sdk::PluginStruct empty;
    destroy(&empty);
}

// --- initialisation strings ----------------------------------------------------------------------

std::string dictionaryFixture() {
    const std::string path = std::string(ZV_BUILD_DIR) + "/talker_module_test_dictionary";
    std::ofstream(path) << "HELLO  HH AH0 L OW1\nWORLD  W ER1 L D\n";
    return path;
}

TEST(TalkerModule, InitialisationStatuses) {
    struct Row {
        const char* init; // null: no string
        int32_t status;
    };
    const std::string dictionary = "Midi|" + dictionaryFixture();
    const Row rows[] = {
        {nullptr, 6},
        {"Gravel", 6}, // no "|"
        {"Amber", 6},
        {"", 6},
        {"Gravel|", 1}, // the path may be empty
        {"Gravel|/no/such/path|more|parts", 1},
        {"Amber|", 1},                      // MacinTalk, with its built-in reader
        {"amber|/no/such/dictionary", 11},  // keywords are case-sensitive: the MIDI talker
        {"Midi|/no/such/words.dictfr", 11}, // the French reader finds no dictionary
        {"Midi|/no/such/words.da", 11},     // nor does the Japanese one
        {"Midi|", 11},
        {"Midi|/tmp", 11},       // a folder is no dictionary
        {dictionary.c_str(), 1}, // the dictionary opens: the MIDI talker speaks
    };
    auto module = loadTalker();
    ASSERT_TRUE(module);
    for (const Row& r : rows) {
        EngineHost host;
        std::string error;
        auto talker = PluginInstance::create(*module, host, error);
        ASSERT_TRUE(talker) << error;
        EXPECT_EQ(talker->initialize(r.init), r.status) << (r.init ? r.init : "(null)");
    }
}

// --- the Atari ST voice through the engine -------------------------------------------------------

struct Session {
    explicit Session(const std::string& text, double rate = 48000.0, bool init = true) {
        module = loadTalker();
        std::string error;
        talker = PluginInstance::create(*module, host, error);
        if (init)
            status = talker->initialize("Gravel|");
        EXPECT_TRUE(talker->setDSPInfo(sdk::DSPInfo::make(rate, kBlock), error)) << error;
        EXPECT_TRUE(talker->linkBlocks(store, error)) << error;
        if (!text.empty()) {
            EXPECT_TRUE(store.editText(blocks::kLyricTextBlock, text, error)) << error;
        }
        EXPECT_TRUE(talker->start(error)) << error;
    }
    // Renders blocks with the events in the first one; returns the audio.
    std::vector<float> play(int nBlocks, std::vector<sdk::HDMIDIEvent> events = {}) {
        std::vector<float> audio;
        for (int b = 0; b < nBlocks; ++b) {
            EXPECT_TRUE(talker->process(kBlock, events.data(), b == 0 ? events.size() : 0, sync));
            const float* s = talker->audioChannel(0);
            audio.insert(audio.end(), s, s + kBlock);
        }
        return audio;
    }
    blocks::LyrebindTData* text() { return store.text(blocks::kLyricTextBlock); }

    std::unique_ptr<PluginModule> module;
    EngineHost host;
    BlockStore store;
    std::unique_ptr<PluginInstance> talker;
    sdk::SyncInfo sync;
    int32_t status = 0;
};

sdk::HDMIDIEvent on(int key, int offset = 0) {
    return {144, key, 0.8f, offset};
}
sdk::HDMIDIEvent off(int key, int offset = 0) {
    return {128, key, 0.0f, offset};
}
sdk::HDMIDIEvent cc(int n, float v, int offset = 0) {
    return {176, n, v, offset};
}

double energy(const std::vector<float>& a, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to && i < a.size(); ++i)
        e += static_cast<double>(a[i]) * a[i];
    return e;
}

// Frames from the first to the last sample above 1 % of the peak (the output filter's slow decay
// after the last frame does not count).
size_t spokenLength(const std::vector<float>& a) {
    float peak = 0;
    for (float x : a)
        peak = std::max(peak, std::fabs(x));
    size_t first = a.size(), last = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i]) > 0.01f * peak) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first < a.size() ? last - first + 1 : 0;
}

// The strongest period between lo and hi samples, by autocorrelation.
int period(const std::vector<float>& a, size_t from, size_t n, int lo, int hi) {
    int best = lo;
    double bestScore = -1e300;
    for (int lag = lo; lag <= hi; ++lag) {
        double s = 0;
        for (size_t i = from; i < from + n; ++i)
            s += static_cast<double>(a[i]) * a[i + static_cast<size_t>(lag)];
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    return best;
}

TEST(TalkerModule, SpeaksTheLineAndFadesOutOnRelease) {
    Session s("Hello world.\nSecond line.");
    ASSERT_EQ(s.status, 1);
    EXPECT_EQ(energy(s.play(4), 0, 4 * kBlock), 0.0); // nothing before a note
    const std::vector<float> speech = s.play(40, {on(48)});
    EXPECT_GT(energy(speech, 0, speech.size()), 1.0);
    EXPECT_EQ(s.text()->highlightLine, 0);
    EXPECT_EQ(s.text()->highlightEnd, 12);

    // Released mid-line: a linear fade of 256 samples, which starts once the samples rendered
    // before the release (less than one 16-sample chunk) are out; then silence.
    const std::vector<float> tail = s.play(3, {off(48, 100)});
    EXPECT_GT(energy(tail, 0, 100), 0.0);
    EXPECT_GT(energy(tail, 100, 100 + 128), 0.0);
    for (size_t i = 100 + 16 + 256; i < tail.size(); ++i)
        ASSERT_EQ(tail[i], 0.0f) << i;

    // The next note speaks the second line.
    s.play(8, {on(48)});
    EXPECT_EQ(s.text()->highlightLine, 1);
    EXPECT_EQ(s.text()->highlightEnd, 12);
}

TEST(TalkerModule, KeyTransposesTheVoice) {
    // One long vowel; the pitch contour is the same for both keys, so an octave apart the
    // periods at the same moment differ by a factor of two.
    auto periodFor = [](int key) {
        Session s("Ooooooo.");
        const std::vector<float> a = s.play(60, {on(key)});
        return period(a, 4000, 2048, 40, 700);
    };
    const int low = periodFor(48), high = periodFor(60);
    EXPECT_NEAR(static_cast<double>(low) / high, 2.0, 0.1) << low << " " << high;
}

TEST(TalkerModule, PitchBendMovesByTheSlotSettingRange) {
    // Key 48 unbent is the reference; each row bends another key onto the same pitch.
    struct Row {
        int key;
        float bend;
        double rangeSetting; // cents; -1 the default of 200; NaN: no setting sent
    };
    const Row rows[] = {
        {50, -1.0f, -1.0},
        {50, -1.0f, std::nan("")},
        {60, -1.0f, 1200.0},
        {55, -0.5f, 1400.0},
    };
    auto periodFor = [](const Row& r) {
        Session s("Ooooooo.");
        if (!std::isnan(r.rangeSetting)) {
            sdk::InstrumentSlotSetting setting;
            setting.type = sdk::InstrumentSlotSetting::kPitchBendRange;
            setting.value = r.rangeSetting;
            s.talker->dispatch(sdk::kOpSetInstrumentSlotSetting, &setting, nullptr);
        }
        const std::vector<float> a = s.play(60, {{sdk::kPitchBend, 0, r.bend, 0}, on(r.key)});
        return period(a, 4000, 2048, 40, 700);
    };
    const int reference = periodFor({48, 0.0f, std::nan("")});
    for (const Row& r : rows) {
        EXPECT_NEAR(periodFor(r), reference, 2) << r.key << " " << r.bend << " " << r.rangeSetting;
    }
}

TEST(TalkerModule, LineSelectionSeenInTheEditorFields) {
    // What the engine's editor sees: the current-line field shows the line the next phrase speaks,
    // the highlight the line being spoken.
    struct Step {
        std::vector<sdk::HDMIDIEvent> events;
        int request = -1; // a line the editor asks for (bit 1), before the block
        bool startLine = false;
        bool playing = false;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        int currentLineField, highlightLine;
    };
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "Line " + std::to_string(i) + ".\n";
    const Row rows[] = {
        {"PhrasesAdvance", {{{on(48)}}, {{off(48), on(48, 10)}}}, 1, 1},
        {"ProgramChangeSelects", {{{{sdk::kProgramChange, 5, 0.0f, 0}}}}, 5, 0},
        {"ProgramChangeThenPhrase",
         {{{{sdk::kProgramChange, 5, 0.0f, 0}, on(48, 1)}}, {{off(48), on(48, 10)}}},
         6,
         6},
        {"HoldRepeats", {{{cc(79, 1.0f), on(48)}}, {{off(48), on(48, 10)}}}, 0, 0},
        {"LowNoteSelects", {{{on(3, 0)}}, {{on(48)}}}, 3, 3},
        {"ControllerTwoAtHalf", {{{cc(2, 0.5f), on(48, 1)}}}, 64, 64},
        {"EditorGoesToLine", {{{}, 9}, {{on(48)}}}, 9, 9},
        {"TransportStartReturnsToStartLine",
         {{{}, 4, true},
          {{on(48), off(48, 1)}},
          {{on(48), off(48, 1)}},
          {{on(48)}, -1, false, true}},
         4,
         4},
    };
    for (const Row& r : rows) {
        Session s(text);
        s.play(1); // the text is converted before the editor asks for a line
        for (const Step& step : r.steps) {
            std::string error;
            if (step.request >= 0) {
                ASSERT_TRUE(s.store.requestLine(blocks::kLyricTextBlock, step.request,
                                                step.startLine, error))
                    << error;
            }
            s.sync.playing = step.playing;
            s.play(1, step.events);
        }
        EXPECT_EQ(s.text()->currentLine, r.currentLineField) << r.name;
        EXPECT_EQ(s.text()->highlightLine, r.highlightLine) << r.name;
    }
}

TEST(TalkerModule, ControllerOneNineteenRestoresThePreviousText) {
    Session s("First text.");
    std::string error;
    s.play(1);
    ASSERT_TRUE(s.store.editText(blocks::kLyricTextBlock, "Second text, longer.", error));
    s.play(1);
    s.store.takeReload(blocks::kLyricTextBlock);
    s.play(1, {cc(119, 1.0f)});
    EXPECT_STREQ(s.text()->text, "First text.");
    EXPECT_TRUE(s.store.takeReload(blocks::kLyricTextBlock));
    s.play(2, {on(48)});
    EXPECT_EQ(s.text()->highlightEnd, 11); // the restored line is the one spoken
    s.play(1, {off(48), cc(119, 0.9f, 5)});
    EXPECT_STREQ(s.text()->text, "Second text, longer.");
}

TEST(TalkerModule, ControllerTwelveSetsTheSpeakingRate) {
    auto lengthFor = [](float rate) {
        Session s("Speak this line.");
        return spokenLength(s.play(2000, {cc(12, rate), on(48)}));
    };
    const double normal = static_cast<double>(lengthFor(0.5f));
    ASSERT_GT(normal, 0.0);
    // Frames of 20 and 316 ticks against 79; pitch periods end ticks early, so the ratios are near,
    // not exactly, those of the frame lengths.
    EXPECT_NEAR(lengthFor(1.0f) / normal, 20.0 / 79.0, 0.05);
    EXPECT_NEAR(lengthFor(0.0f) / normal, 316.0 / 79.0, 0.3);
}

TEST(TalkerModule, KeptTextIsSpokenByTheNextInstance) {
    auto module = loadTalker();
    EngineHost host;
    BlockStore store;
    std::string error;
    {
        auto first = PluginInstance::create(*module, host, error);
        first->initialize("Gravel|");
        ASSERT_TRUE(first->linkBlocks(store, error));
        ASSERT_TRUE(store.editText(blocks::kLyricTextBlock, "Keep me.", error));
    }
    EXPECT_EQ(store.text(blocks::kLyricTextBlock)->header.kept, 1);
    auto second = PluginInstance::create(*module, host, error);
    second->initialize("Gravel|");
    ASSERT_TRUE(second->setDSPInfo(sdk::DSPInfo::make(44100, kBlock), error));
    ASSERT_TRUE(second->linkBlocks(store, error));
    ASSERT_TRUE(second->start(error));
    EXPECT_EQ(store.text(blocks::kLyricTextBlock)->header.kept, 0);
    EXPECT_STREQ(store.text(blocks::kLyricTextBlock)->text, "Keep me.");
    const sdk::HDMIDIEvent note = on(48);
    double e = 0;
    for (int b = 0; b < 20; ++b) {
        ASSERT_TRUE(second->process(kBlock, &note, b == 0 ? 1 : 0, sdk::SyncInfo()));
        for (int i = 0; i < kBlock; ++i)
            e += std::fabs(second->audioChannel(0)[i]);
    }
    EXPECT_GT(e, 0.0);
}

// --- outside input -------------------------------------------------------------------------------

TEST(TalkerModule, BadInputIsSilenceNeverACrash) {
    { // a note before initialisation
        Session s("Hello.", 48000.0, false);
        EXPECT_EQ(energy(s.play(10, {on(48)}), 0, 10 * kBlock), 0.0);
        EXPECT_EQ(s.talker->output().count, 0u);
    }
    { // text without its NUL: the whole text area and what follows it hold letters
        Session s("");
        blocks::LyrebindTData* t = s.text();
        std::memset(t->text, 'a', sizeof t->text);
        std::memset(reinterpret_cast<char*>(t) + 32 + sizeof t->text, 'b', 457);
        t->postRequest(blocks::kRequestTextEdited);
        s.play(2, {on(48)});
        EXPECT_EQ(t->header.size, 32256 + 32);
    }
    { // controller 2 outside 0 to 1, and NaN
        Session s("one\ntwo");
        for (float v : {5.0f, -2.0f, std::nanf(""), 1e30f}) {
            s.play(1, {cc(2, v), on(48, 10), off(48, 20)});
            EXPECT_LE(s.text()->currentLine, 127);
            EXPECT_EQ(s.text()->highlightLine, 0) << v;
        }
    }
    { // a sample rate of 0, negative or NaN reaches the plugin: silence, no hang
        for (double rate : {0.0, -44100.0, std::nan("")}) {
            Session s("Hello there.");
            sdk::DSPInfo bad = sdk::DSPInfo::make(48000, kBlock);
            bad.sampleRate = rate;
            s.talker->dispatch(sdk::kOpSetDSPInfo, &bad, nullptr);
            EXPECT_EQ(energy(s.play(8, {on(48)}), 0, 8 * kBlock), 0.0) << rate;
        }
    }
}

} // namespace
