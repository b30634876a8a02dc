// The module's info record, initialisation strings, block links and what survives an instance.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "sdk/plugin_struct.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

namespace fs = std::filesystem;
using zelvar::VIMOPluginSDK::HDMIDIEvents;

TEST(LyrebindModule, InfoRecordNamesTheThreeBlocksAndAnEffect) {
    std::string error;
    auto module = zelvar::engine::PluginModule::load(modulePath(), error);
    ASSERT_TRUE(module) << error;
    const zelvar::engine::ModuleInfo& info = module->info();
    EXPECT_EQ(info.id, "com.zelvar.lyrebind");
    EXPECT_EQ(info.sdkVersion, 1906);
    EXPECT_EQ(info.kind, zelvar::VIMOPluginSDK::kEffectPlugin);
    EXPECT_EQ(info.name, "Lyrebind");
    EXPECT_EQ(info.menu, "Zelvar\tLyrebind");
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.blockTypes, (std::vector<int32_t>{36979, 36980, 36981}));
}

// The module shows the engine its four entries and nothing else, and makes an instance only for
// its own id.
TEST(LyrebindModule, ExportsOnlyItsEntries) {
    void* so = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << dlerror();
    auto count = reinterpret_cast<int64_t (*)()>(dlsym(so, "getNumVimoPlugins"));
    auto fill = reinterpret_cast<int32_t (*)(int64_t, void*)>(dlsym(so, "fillVimoPluginInfo"));
    auto create = reinterpret_cast<zelvar::VIMOPluginSDK::NewInstanceFn>(dlsym(so, "newInstance"));
    ASSERT_TRUE(count && fill && create && dlsym(so, "deleteInstance"));
    EXPECT_EQ(count(), 1);
    std::vector<uint8_t> record(2048, 0xAB);
    const std::vector<uint8_t> untouched = record;
    EXPECT_EQ(fill(1, record.data()), 1);
    EXPECT_EQ(record, untouched);
    for (const char* id : {"com.zelvar.lyrebin", "com.zelvar.lyrebind2", "", "Lyrebind"})
        EXPECT_EQ(create(id, nullptr), nullptr) << id;
    EXPECT_EQ(dlsym(so, "_ZN4acme14LyrebindPlugin6initExEPKcS2_"), nullptr);
    dlclose(so);
}

TEST(LyrebindModule, PortsCapabilityAndEmptyDefaults) {
    SequencerHost h;
    using namespace zelvar::VIMOPluginSDK;
    EXPECT_EQ(h.instance().query(kOpGetNumAudioIns), 0);
    EXPECT_EQ(h.instance().query(kOpGetNumAudioOuts), 0);
    EXPECT_EQ(h.instance().query(kOpGetNumMIDIIns), 1);
    EXPECT_EQ(h.instance().query(kOpGetNumMIDIOuts), 1);
    int32_t capable = -1;
    uint32_t request = 4;
    h.instance().dispatch(kOpCapableOf, &capable, reinterpret_cast<int32_t*>(&request));
    EXPECT_EQ(capable, 1);
    for (uint32_t other : {1u, 2u, 8u, 5u, 0x80000000u}) {
        capable = -1;
        h.instance().dispatch(kOpCapableOf, &capable, reinterpret_cast<int32_t*>(&other));
        EXPECT_EQ(capable, 0) << other;
    }
    LatencyInfo latency;
    latency.firstLatency = latency.secondLatency = 77;
    int32_t latencies = 0;
    h.instance().dispatch(kOpGetLatency, &latency, &latencies);
    EXPECT_EQ(latencies, 1);
    EXPECT_EQ(latency.firstLatency, 0);
    EXPECT_EQ(latency.secondLatency, 0);
    auto defaults = std::make_unique<HDMIDIEvents>();
    defaults->count = 99;
    h.instance().dispatch(kOpGetDefaults, defaults.get(), nullptr);
    EXPECT_EQ(defaults->count, 0u);
}

// A folder of dictionary copies under names that pick each reader.
class InitStrings : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lyrebind_init_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {"words.DA", "words.da", "words.dictfr", "words"}) {
            fs::copy_file(tinyDictionary(), dir / name, fs::copy_options::overwrite_existing);
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(InitStrings, StatusAndKeyMappedModeFromTheString) {
    struct Case {
        const char* init; // "@" stands for the fixture folder
        int32_t status;
        bool keyMapped;
    };
    const Case cases[] = {
        {"@/words", 1, false},
        {"@/words|", 1, false},
        {"@/words|1", 1, true},
        {"@/words|0", 1, false},
        {"@/words|7|ignored", 1, true},
        {"@/words|no", 1, false},
        {"@/words.DA", 1, false}, // upper case: the English reader
        {"@/missing.dict", 11, false},
        {"", 11, false},
        {"|1", 11, false},
        {"@/words.da", 11, false},     // not a Japanese dictionary set
        {"@/words.dictfr", 1, false},  // the French reader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init);
        std::string init = c.init;
        if (init[0] == '@')
            init = dir.string() + init.substr(1);
        SequencerHost h;
        EXPECT_EQ(h.init(init.c_str()), c.status);
        h.link();
        // Key 37 held: key-mapped mode names base phoneme 0 as position 256 x (37 - 165).
        h.run({noteOn(37)});
        EXPECT_EQ(h.last(1203) == -32768.0f, c.keyMapped) << h.last(1203);
        EXPECT_TRUE(allFinite(h.instance().output()));
    }
}

TEST(LyrebindInit, NullStringIsStatusSixAndThePluginStaysUsable) {
    SequencerHost h;
    EXPECT_EQ(h.init(nullptr), 6);
    h.link();
    h.edit(kLyric, "[lA]");
    h.run({noteOn(60)});
    EXPECT_EQ(h.text(kPhonetic), ""); // no reader: nothing converts
    EXPECT_EQ(h.count(144, 60), 1);
}

TEST(LyrebindInit, UnreadableDictionaryStillReadsBracketedText) {
    // Every language's reader stays usable after its dictionary failed to open: bracketed
    // phonetics still convert and plain words give nothing, never a crash.
    for (const char* path : {"/nonexistent/words.dict", "/nonexistent/words.dictfr",
                             "/nonexistent/chadic.da"}) {
        SequencerHost h;
        EXPECT_EQ(h.init(path), 11) << path;
        h.link();
        h.edit(kLyric, "[lA lA]\nhello there");
        h.run();
        EXPECT_EQ(h.text(kPhonetic).rfind("lA lA", 0), 0u) << path << ": " << h.text(kPhonetic);
    }
}

TEST(LyrebindLinks, KeptTextSurvivesFreshBlocksAreCleared) {
    zelvar::engine::BlockStore store;
    // The lyric block was kept by an earlier sequencer; the phonetic block is new and holds junk.
    LyrebindTData* lyric = store.text(kLyric);
    lyric->header.fresh = 0;
    lyric->header.kept = 1;
    ASSERT_TRUE(lyric->setText("[lA]"));
    LyrebindTData* phonetic = store.text(kPhonetic);
    ASSERT_TRUE(phonetic->setText("junk"));
    phonetic->request = 7;
    store.table()->header.kept = 1; // a kept table is never unmarked, never cleared

    SequencerHost h(&store);
    ASSERT_EQ(h.init(tinyDictionary().c_str()), 1);
    h.link();
    EXPECT_EQ(lyric->header.kept, 0);
    EXPECT_EQ(h.text(kLyric), "[lA]");
    EXPECT_EQ(phonetic->header.fresh, 0);
    EXPECT_EQ(phonetic->header.version, 1738);
    EXPECT_EQ(phonetic->highlightLine, -1);
    EXPECT_EQ(phonetic->request, 0);
    EXPECT_EQ(store.table()->header.kept, 1);
    // The last link converted the kept lyrics.
    EXPECT_EQ(h.text(kPhonetic), "lA");
    EXPECT_EQ(store.table()->count, 2);

    h.destroy();
    EXPECT_EQ(lyric->header.kept, 1);
    EXPECT_EQ(phonetic->header.kept, 1);
    EXPECT_EQ(store.table()->header.kept, 1);
}

TEST(LyrebindLinks, ANewInstanceFindsTheLyricsOfTheLastOne) {
    zelvar::engine::BlockStore store;
    {
        SequencerHost first(&store);
        first.open();
        first.edit(kLyric, "hello world");
        first.run();
        ASSERT_EQ(first.text(kPhonetic), "h@ loU w@`ld");
    }
    store.table()->clear();
    SequencerHost second(&store);
    second.open();
    EXPECT_EQ(second.text(kLyric), "hello world");
    EXPECT_EQ(second.text(kPhonetic), "h@ loU w@`ld");
    EXPECT_EQ(store.table()->count, 9);
}

TEST(LyrebindLinks, NothingConvertsOrKeepsTimeUntilAllThreeAreLinked) {
    SequencerHost h;
    ASSERT_EQ(h.init(tinyDictionary().c_str()), 1);
    std::string error;
    ASSERT_TRUE(h.instance().setDSPInfo(zelvar::VIMOPluginSDK::DSPInfo::make(44100, 256), error));
    ASSERT_TRUE(h.instance().start(error));
    const auto& out = h.run({noteOn(60), cc(64, 1.0f), cc(7, 0.5f)});
    ASSERT_EQ(out.size(), 3u); // passed through unchanged, nothing of its own
    EXPECT_EQ(out.events[1].number, 64);
}

TEST(LyrebindLinks, StopMakesTheNextNoteStartANewNote60) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[a b c]");
    h.run({noteOn(60)});
    ASSERT_EQ(h.count(144, 60), 1);
    h.run({noteOff(60), noteOn(62, 1.0f, 10)}); // legato off: the envelope is still up
    EXPECT_EQ(h.count(144, 60), 0);
    h.instance().dispatch(zelvar::VIMOPluginSDK::kOpStop, nullptr, nullptr);
    h.run({noteOn(64)});
    EXPECT_EQ(h.count(144, 60), 1);
}

// A link to a block of any other type changes nothing: no block is replaced, nothing converts.
TEST(LyrebindLinks, OtherBlockTypesAreIgnored) {
    SequencerHost h;
    h.open();
    h.edit(kLyric, "[lA]");
    h.run();
    const int32_t counter = h.block(kLyric).header.changeCounter;
    for (int32_t type : {0, 36978, 36982, -36979}) {
        SCOPED_TRACE(type);
        auto foreign = std::make_unique<LyrebindTData>();
        foreign->init();
        foreign->clear();
        foreign->header.type = type;
        foreign->header.fresh = 1;
        ASSERT_TRUE(foreign->setText("[mi]"));
        zelvar::VIMOPluginSDK::CustomDataLink link;
        link.setBlock(foreign.get());
        h.instance().dispatch(zelvar::VIMOPluginSDK::kOpSetCustomDataLink, &link, nullptr);
        EXPECT_EQ(h.block(kLyric).header.changeCounter, counter);
        EXPECT_EQ(foreign->textView(), "[mi]");
        EXPECT_EQ(foreign->header.fresh, 1);
        h.run({noteOn(60), noteOff(60, 10)});
        EXPECT_EQ(foreign->highlightCounter(), 0);
    }
    h.edit(kLyric, "[nu]");
    h.run();
    EXPECT_EQ(h.text(kPhonetic), "nu");
}

// A second initialisation starts again from the start values, whatever the controllers and the
// string before said; the blocks stay linked.
TEST(LyrebindInit, InitialisingAgainRestoresTheStartValues) {
    struct Case {
        const char* first;
        const char* second;
        bool keyMapped;
    };
    const Case cases[] = {
        {"|1", "", false},
        {"", "|1", true},
        {"|1", "|0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.second);
        SequencerHost h;
        h.open(c.first);
        h.edit(kLyric, "[a b]\n[c]");
        h.run({cc(1, 1), cc(80, 0.2f), cc(82, 0.2f), cc(79, 1), cc(25, 0), noteOn(2)});
        ASSERT_EQ(h.init((tinyDictionary() + c.second).c_str()), 1);
        h.run({noteOn(37)});
        EXPECT_EQ(h.last(1203) == -32768.0f, c.keyMapped);
        if (!c.keyMapped) {
            EXPECT_EQ(h.last(1203), 0.0f); // line 0, not the jump to line 2 asked before
        }
        EXPECT_EQ(h.last(1204), 3.5f);
        EXPECT_EQ(h.last(1211), 1.0f);
        EXPECT_EQ(h.last(1205), 0.0f);
    }
}

} // namespace
} // namespace lyrebind_test
