// The dispatch entry's table, by plugin kind, with plugins built in this program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/module_exports.h"

namespace zelvar::VIMOPluginSDK {
namespace {

// Each recording plugin appends the name of every operation that reaches it.
std::vector<std::string> gCalls;

class RecEffect : public EffectPlugin {
public:
    explicit RecEffect(Host* h) : EffectPlugin(h) {
        // The values all differ from one another, so an opcode answering from the wrong field
        // fails its check. The mask allows bits 1 and 4, which the capability requests below
        // probe.
        capabilityMask = 4 | 1;
        numAudioIns = 1;
        numAudioOuts = 2;
        numMIDIIns = 3;
        numMIDIOuts = 4;
        firstLatency = 10;
        secondLatency = 20;
    }
    ~RecEffect() override { gCalls.push_back("destroy"); }
    int32_t initEx(const char* a, const char* b) override {
        // Null strings are recorded as "-", which keeps them apart from empty ones. The returned 9
        // comes back in the result field of the InitEx record.
        gCalls.push_back(std::string("initEx ") + (a ? a : "-") + " " + (b ? b : "-"));
        return 9;
    }
    void idle() override { gCalls.push_back("idle"); }
    void start() override { gCalls.push_back("start"); }
    void stop() override { gCalls.push_back("stop"); }
    void setDSPInfo(const DSPInfo* d) override {
        gCalls.push_back("setDSPInfo");
        // The base class has to run too, because it fills the dspInfo that dsp() hands to the
        // tests.
        EffectPlugin::setDSPInfo(d);
    }
    void getDefaults(HDMIDIEvents*) override { gCalls.push_back("getDefaults"); }
    void process(float**, int32_t frames, const HDMIDIEvents*, HDMIDIEvents*,
                 const SyncInfo*) override {
        gCalls.push_back("process " + std::to_string(frames));
    }
    void setCustomDataLink(const CustomDataLink*) override {
        gCalls.push_back("setCustomDataLink");
    }
    const DSPInfo& dsp() const { return dspInfo; }
};

class RecInstrument : public InstrumentPlugin {
public:
    explicit RecInstrument(Host* h) : InstrumentPlugin(h) {}
    int32_t initEx(const char*, const char*) override { return 1; }
    void getDefaults(HDMIDIEvents*) override {}
    void process(float**, int32_t, const HDMIDIEvents*, HDMIDIEvents*, const SyncInfo*) override {}
    void setCustomDataLink(const CustomDataLink*) override {}
    void setInstrumentSlotSetting(const InstrumentSlotSetting* s) override {
        // Records the setting's type, so a test can see that the record itself arrived and not
        // just the call.
        gCalls.push_back("slot " + std::to_string(s->type));
    }
};

class RecSource : public SourcePlugin {
public:
    int32_t initEx(const char*, const char*) override {
        gCalls.push_back("initEx");
        return 1;
    }
    void setHost(Host* h) override {
        gCalls.push_back("setHost");
        // Forwarded after recording, so the plugin still gets its host as it would without the
        // override.
        SourcePlugin::setHost(h);
    }
    void startSession(RenderingSession*, const char* text) override {
        gCalls.push_back(std::string("startSession ") + (text ? text : "-"));
    }
    void endSession(RenderingSession*) override { gCalls.push_back("endSession"); }
    bool render(RenderingSession*, int32_t frames) override {
        gCalls.push_back("render " + std::to_string(frames));
        // A frame count of 13 makes render fail, so one test can see both results travel back
        // through the C-style entry.
        return frames != 13;
    }
};

const ModuleDescription kEffect{"com.zelvar.test.rec", "Rec", kEffectPlugin};
const ModuleDescription kInstrument{"com.zelvar.test.inst", "Inst", kInstrumentPlugin};
const ModuleDescription kSource{"com.zelvar.test.src", "Src", kSourcePlugin};

// Owns one plugin for the length of a scope and sends opcodes to it through the struct's own
// dispatch pointer.
struct Instance {
    PluginStruct* ps;
    // Clearing here drops what construction recorded, such as a source's setHost, and the
    // "destroy" of an earlier instance. A test that wants those calls must look at gCalls before
    // it makes the Instance.
    explicit Instance(PluginStruct* p) : ps(p) { gCalls.clear(); }
    ~Instance() { deleteModuleInstance(ps); }
    // The opcode is a plain integer so that tests can also send values that name no operation,
    // such as 99 or -1.
    void dispatch(int32_t op, void* data = nullptr, int32_t* value = nullptr) {
        ps->dispatch(ps, static_cast<PluginOpcodes1>(op), data, value);
    }
};

TEST(Dispatch, EffectOpcodesReachTheirOperations) {
    Instance p(newModuleInstance<RecEffect>(kEffect, "com.zelvar.test.rec", nullptr));
    ASSERT_NE(p.ps, nullptr);
    // Port counts through value.
    struct Query {
        int32_t op;
        int32_t expected;
    } queries[] = {{kOpGetNumAudioIns, 1},
                   {kOpGetNumAudioOuts, 2},
                   {kOpGetNumMIDIIns, 3},
                   {kOpGetNumMIDIOuts, 4}};
    for (const Query& q : queries) {
        // Starts at -1, which no query expects, so an opcode that writes nothing fails.
        int32_t v = -1;
        p.dispatch(q.op, nullptr, &v);
        EXPECT_EQ(v, q.expected) << q.op;
    }
    // capableOf: request in value, answer in data.
    struct Capability {
        uint32_t request;
        int32_t answer;
    } caps[] = {{0, 1}, {4, 1}, {5, 1}, {2, 0}, {6, 0}};
    for (const Capability& c : caps) {
        int32_t request = static_cast<int32_t>(c.request), answer = -1;
        p.dispatch(kOpCapableOf, &answer, &request);
        EXPECT_EQ(answer, c.answer) << c.request;
    }
    // Latency: count 1, first at byte 8, second at byte 4, bytes 0-3 untouched.
    LatencyInfo latency;
    latency.engine0 = 0x5A5A5A5A;
    int32_t count = 0;
    p.dispatch(kOpGetLatency, &latency, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(latency.engine0, 0x5A5A5A5A);
    EXPECT_EQ(latency.firstLatency, 10);
    EXPECT_EQ(latency.secondLatency, 20);
    // Parameter details: false, record untouched; IO config: count 0.
    ParameterDetails details;
    std::memset(details.bytes, 0x33, sizeof details.bytes);
    int32_t answer = -1;
    // Here the record travels in the value argument and the answer in data, hence the cast.
    p.dispatch(kOpGetParameterDetails, &answer, reinterpret_cast<int32_t*>(&details));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(details.bytes[0], 0x33);
    // Starts at 5 so that the 0 below must have been written by the opcode.
    count = 5;
    ChannelInfo channels;
    p.dispatch(kOpSetIOConfig, &channels, &count);
    EXPECT_EQ(count, 0);

    gCalls.clear();
    InitExRecord r;
    r.unused0 = 0x1111;
    // All bits are set beforehand, so storing just the low 32 bits of the status would leave
    // 0xFFFFFFFF00000009 instead of 9.
    r.result = 0xFFFFFFFFFFFFFFFFull;
    r.init = "path";
    r.extra = "x";
    p.dispatch(kOpInitEx, &r);
    EXPECT_EQ(r.result, 9u) << "status stored zero-extended";
    EXPECT_EQ(r.unused0, 0x1111u);
    // kOpInit passes its two strings directly, the first in data and the second in value, and
    // lands in the same initEx as the record form.
    p.dispatch(kOpInit, const_cast<char*>("a"), reinterpret_cast<int32_t*>(const_cast<char*>("b")));
    p.dispatch(kOpIdle);
    p.dispatch(kOpStart);
    p.dispatch(kOpStop);
    HDMIDIEvents events;
    p.dispatch(kOpGetDefaults, &events);
    CustomDataLink link;
    p.dispatch(kOpSetCustomDataLink, &link);
    // Audio goes through the struct's separate process pointer, not through an opcode.
    p.ps->process(p.ps, nullptr, 64, &events, &events, nullptr);
    const std::vector<std::string> expected = {
        "initEx path x", "initEx a b",        "idle",      "start", "stop",
        "getDefaults",   "setCustomDataLink", "process 64"};
    // The comparison is exact, so a call made twice, left out or out of order fails. No "destroy"
    // is in the list because the instance is still alive.
    EXPECT_EQ(gCalls, expected);
}

TEST(Dispatch, OpcodesForeignToTheKindDoNothing) {
    struct Case {
        const char* kind;
        PluginStruct* ps;
        std::vector<int32_t> foreign;
    };
    // All three plugins are built before the loop, so gCalls already holds the source's setHost
    // when the first case starts; the Instance in the loop clears it.
    Case cases[] = {
        {"effect",
         newModuleInstance<RecEffect>(kEffect, kEffect.pluginId, nullptr),
         {11, 12, 13, 14, 16, 21, 22, 99, -1}},
        {"instrument",
         newModuleInstance<RecInstrument>(kInstrument, kInstrument.pluginId, nullptr),
         {11, 12, 13, 16, 22}},
        {"source",
         newModuleInstance<RecSource>(kSource, kSource.pluginId, nullptr),
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 20, 21, 22, 1000}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Takes ownership of the struct, so each plugin is deleted at the end of its own round.
        Instance p(c.ps);
        for (int32_t op : c.foreign) {
            // Sentinel data big enough for any record an opcode could take.
            alignas(16) uint8_t data[kRenderingSessionSize];
            std::memset(data, 0xA5, sizeof data);
            // Both arguments are valid pointers to sentinels. An opcode wrongly handled for this
            // kind would change one of them or leave a name in gCalls.
            int32_t value = 0x77;
            p.dispatch(op, data, &value);
            EXPECT_EQ(value, 0x77) << op;
            EXPECT_EQ(data[0], 0xA5) << op;
            EXPECT_EQ(data[100], 0xA5) << op;
        }
        // The message is evaluated when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(gCalls.empty()) << gCalls.front();
    }
}

// Opcodes that hand a record reach no operation without one; initialisation still does, since a
// null initialisation string is the plugin's to answer.
TEST(Dispatch, RecordOpcodesWithoutARecordReachNothing) {
    struct Case {
        const char* kind;
        PluginStruct* ps;
        std::vector<int32_t> opcodes;
    };
    Case cases[] = {
        {"effect",
         newModuleInstance<RecEffect>(kEffect, kEffect.pluginId, nullptr),
         {kOpSetDSPInfo, kOpGetDefaults, kOpSetCustomDataLink, kOpInitEx}},
        {"instrument",
         newModuleInstance<RecInstrument>(kInstrument, kInstrument.pluginId, nullptr),
         {kOpSetInstrumentSlotSetting, kOpSetDSPInfo}},
        {"source",
         newModuleInstance<RecSource>(kSource, kSource.pluginId, nullptr),
         {kOpStartSession, kOpEndSession, kOpInitEx}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Instance p(c.ps);
        for (int32_t op : c.opcodes) {
            // The value pointer is valid and just the record is missing, which shows that the
            // guard looks at data.
            int32_t value = 0x77;
            p.dispatch(op, nullptr, &value);
            EXPECT_EQ(value, 0x77) << op;
        }
        EXPECT_TRUE(gCalls.empty()) << gCalls.front();
    }
    Instance effect(newModuleInstance<RecEffect>(kEffect, kEffect.pluginId, nullptr));
    // kOpInit has no record to miss: its null strings still reach initEx, whereas kOpInitEx
    // without its record was dropped above.
    effect.dispatch(kOpInit, nullptr, nullptr);
    EXPECT_EQ(gCalls, std::vector<std::string>{"initEx - -"});
}

TEST(Dispatch, SetDSPInfoCopiesEveryFieldWithFlagsAsZeroOrOne) {
    Instance p(newModuleInstance<RecEffect>(kEffect, kEffect.pluginId, nullptr));
    DSPInfo d = DSPInfo::make(96000.0, 512);
    uint8_t raw[sizeof(DSPInfo)];
    // The flags are altered in a byte copy, since an engine may store values there that the
    // field's own type would not produce.
    std::memcpy(raw, &d, sizeof d);
    raw[offsetof(DSPInfo, flags) + 1] = 0x40; // engine bytes other than 0 and 1
    raw[offsetof(DSPInfo, flags) + 4] = 1;
    p.dispatch(kOpSetDSPInfo, raw);
    // The cast holds because the instance was created as a RecEffect.
    const DSPInfo& got = static_cast<RecEffect*>(p.ps->plugin)->dsp();
    EXPECT_EQ(got.sampleRate, 96000.0);
    EXPECT_EQ(got.sampleRateInt, 96000);
    EXPECT_EQ(got.blockSize, 512);
    EXPECT_EQ(got.inverseBlockSize, 1.0 / 512);
    uint8_t flags[5];
    // Copied out as bytes so that the stored values are compared, not their truth: the 0x40 put
    // into flag 1 has to arrive as exactly 1.
    std::memcpy(flags, got.flags, 5);
    const uint8_t expected[5] = {0, 1, 0, 0, 1};
    EXPECT_EQ(std::memcmp(flags, expected, 5), 0);
}

TEST(Dispatch, SourceSessionsAndRenderReachTheSourceOperations) {
    gCalls.clear();
    // The bare struct is kept first and wrapped afterwards, because the Instance constructor would
    // clear the "setHost" checked in between.
    PluginStruct* ps = newModuleInstance<RecSource>(kSource, kSource.pluginId, nullptr);
    EXPECT_EQ(gCalls, std::vector<std::string>{"setHost"})
        << "the host arrives right after construction";
    Instance p(ps);
    ASSERT_NE(ps->render, nullptr);
    auto session = std::make_unique<RenderingSession>();
    // The session travels in data and its text in value, the same split that kOpInit uses for its
    // two strings.
    p.dispatch(kOpStartSession, session.get(), reinterpret_cast<int32_t*>(const_cast<char*>("t")));
    EXPECT_EQ(ps->render(ps, session.get(), 64), 1);
    // RecSource returns false for 13 frames, and the entry turns that into 0.
    EXPECT_EQ(ps->render(ps, session.get(), 13), 0);
    p.dispatch(kOpEndSession, session.get());
    ps->process(ps, nullptr, 64, nullptr, nullptr, nullptr); // not an effect: nothing
    const std::vector<std::string> expected = {"startSession t", "render 64", "render 13",
                                               "endSession"};
    EXPECT_EQ(gCalls, expected);
}

TEST(Dispatch, InstrumentSlotSettingReachesOnlyInstruments) {
    Instance p(newModuleInstance<RecInstrument>(kInstrument, kInstrument.pluginId, nullptr));
    InstrumentSlotSetting s;
    // The type is what RecInstrument writes into its "slot 1" entry.
    s.type = 1;
    p.dispatch(kOpSetInstrumentSlotSetting, &s);
    EXPECT_EQ(gCalls, std::vector<std::string>{"slot 1"});
}

TEST(Dispatch, NullRecordsAndObjectsAreIgnored) {
    // The entry functions are called directly, because a default PluginStruct has no dispatch
    // pointer to go through.
    plugin_dispatch1(nullptr, kOpStart, nullptr, nullptr);
    PluginStruct empty;
    plugin_dispatch1(&empty, kOpStart, nullptr, nullptr);
    plugin_process(&empty, nullptr, 64, nullptr, nullptr, nullptr);
    EXPECT_EQ(plugin_render(&empty, nullptr, 64), 0);
    deleteModuleInstance(nullptr);
    // The struct lives on the stack and is read again below, so the call must not free it or
    // change its version.
    deleteModuleInstance(&empty);
    EXPECT_EQ(empty.version, kSDKVersion);
    EXPECT_EQ(empty.dispatch, nullptr);
}

// Host opcode 5 through the host's callback; 1906 without a host.
intptr_t oldHost(Host*, int32_t opcode, int64_t arg, void* data) {
    // The answer goes into the caller's data; the return value stays 0 for every opcode.
    if (opcode == kHostGetSDKVersion && arg == 0)
        *static_cast<int32_t*>(data) = 1800;
    return 0;
}

TEST(Plugin, AsksTheHostForItsVersion) {
    // Declared before both instances so that it is destroyed after them, since a plugin may use
    // its host for as long as it lives.
    Host host;
    host.callback = &oldHost;
    Instance withHost(newModuleInstance<RecEffect>(kEffect, kEffect.pluginId, &host));
    Instance without(newModuleInstance<RecEffect>(kEffect, kEffect.pluginId, nullptr));
    EXPECT_EQ(withHost.ps->plugin->getHostSDKVersion(), 1800);
    EXPECT_EQ(without.ps->plugin->getHostSDKVersion(), 1906);
}

TEST(ModuleExports, FillInfoAndNewInstanceFollowTheModulesOwnValues) {
    const int32_t types[] = {36979, 36981};
    const ModuleDescription d{"com.zelvar.test.rec", "Rec", kEffectPlugin, types, 2};
    PluginInfoRecord record;
    // The description covers a single module, so index 1 is past the end: the call returns 1 and
    // all bytes keep the 0xEE pattern.
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(fillModuleInfo(d, 1, &record), 1);
    for (size_t i = 0; i < sizeof record; ++i)
        ASSERT_EQ(reinterpret_cast<uint8_t*>(&record)[i], 0xEE) << i;

    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(fillModuleInfo(d, 0, &record), 0);
    EXPECT_STREQ(record.pluginId, "com.zelvar.test.rec");
    // The menu text has two parts split by a tab, the second being the module's name.
    EXPECT_STREQ(record.menu, "Zelvar\tRec");
    EXPECT_EQ(record.sdkVersion, 1906);
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.numCustomDataTypes, 2);
    EXPECT_EQ(record.customDataTypes[1], 36981);

    // A source plugin without block types leaves the engine's type words as handed over.
    std::memset(&record, 0x11, sizeof record);
    EXPECT_EQ(fillModuleInfo(kSource, 0, &record), 0);
    EXPECT_EQ(record.kind, kSourcePlugin);
    EXPECT_EQ(record.flags, kSourcePluginFlags);
    // Four untouched 0x11 bytes read as 0x11111111, so a count of 0 written here would be noticed.
    EXPECT_EQ(record.numCustomDataTypes, 0x11111111);

    // An id has to match in full: another letter case, a missing last letter, a trailing space and
    // an empty id each give no instance.
    for (const char* id :
         {"COM.ZELVAR.TEST.REC", "com.zelvar.test.re", "com.zelvar.test.rec ", ""}) {
        EXPECT_EQ(newModuleInstance<RecEffect>(d, id, nullptr), nullptr) << id;
    }
    EXPECT_EQ(newModuleInstance<RecEffect>(d, nullptr, nullptr), nullptr);
}

TEST(Records, EventListsStartEmptyAndDropWhenFull) {
    auto list = std::make_unique<HDMIDIEvents>();
    EXPECT_EQ(list->count, 0u);
    // A default event serves as the pattern, and memcmp checks whole records, padding included.
    const HDMIDIEvent zero;
    for (const HDMIDIEvent& e : list->events)
        ASSERT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
    for (uint64_t i = 0; i < HDMIDIEvents::kCapacity; ++i)
        ASSERT_TRUE(list->push(HDMIDIEvent(kNoteOn, 1, 1, 0)));
    // The refused event leaves the count at the capacity instead of moving it on.
    EXPECT_FALSE(list->push(HDMIDIEvent(kNoteOn, 2, 1, 0)));
    EXPECT_EQ(list->count, HDMIDIEvents::kCapacity);
    // The count is a plain word that another program may fill with anything, so size() caps it and
    // a loop up to size() stays inside the array.
    list->count = 1u << 20; // a foreign count word
    EXPECT_EQ(list->size(), HDMIDIEvents::kCapacity);
}

TEST(Records, CustomDataLinkCarriesItsPointerUnaligned) {
    CustomDataLink link;
    int target = 0;
    link.setBlock(&target);
    void* stored;
    // The pointer sits at byte 4, which is not a multiple of its eight-byte size, so it is copied
    // and not read in place.
    std::memcpy(&stored, reinterpret_cast<uint8_t*>(&link) + 4, sizeof stored);
    EXPECT_EQ(stored, &target);
    EXPECT_EQ(link.block(), &target);
}

} // namespace
} // namespace zelvar::VIMOPluginSDK
