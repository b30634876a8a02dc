// Parameters, properties, saved state and the engine's calls back.
#include "au_fixture.h"

#include "platform/aukit/au_events.h"

namespace au_test {
namespace {

using Calls = std::vector<std::string>;

class ParamsTest : public BridgeTest {
protected:
    // Sets what the test engine answers for one parameter id. The range is fixed at -1 to 5 with
    // default 2, which the tests expect back. status is the engine's return code and is
    // independent of the descriptor, so both can be given together.
    void descriptor(int32_t id, int32_t kind, const char* name, const char* values,
                    int32_t status = 0) {
        te<void (*)(int32_t, int32_t, float, float, float, const char*, const char*, int32_t)>(
            "te_set_descriptor")(id, kind, -1, 5, 2, name, values, status);
    }
    // Hands the caller's record over as it is, without clearing it. Tests rely on this when they
    // fill fields beforehand to see which ones get overwritten.
    OSStatus info(aukit::HostedUnit& u, uint32_t id, AudioUnitParameterInfo& i) {
        uint32_t size = sizeof i;
        return u.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &i,
                             size);
    }
    // The property's value is the vector object itself, so the size passed is that of the object
    // and not of the strings in it.
    OSStatus strings(aukit::HostedUnit& u, uint32_t id, std::vector<std::string>& out) {
        uint32_t size = sizeof out;
        return u.getProperty(kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id,
                             &out, size);
    }
    // Makes the test engine call back into the bridge with this opcode and returns the bridge's
    // answer. Unused strings are passed as null.
    int32_t fire(int32_t opcode, const char* p1 = nullptr, const char* p2 = nullptr, int32_t i1 = 0,
                 int32_t i2 = 0) {
        return te<int32_t (*)(int32_t, const char*, const char*, int32_t, int32_t)>("te_fire_host")(
            opcode, p1, p2, i1, i2);
    }
    // Static, so that it can serve as a plain callback. It stores a copy of the event, which lets
    // the tests look at it after the call has ended.
    static void collect(void* data, const AudioUnitEvent* e) {
        static_cast<std::vector<AudioUnitEvent>*>(data)->push_back(*e);
    }
    static constexpr uint32_t kReadable = kAudioUnitParameterFlag_IsReadable;
    static constexpr uint32_t kWritable = kAudioUnitParameterFlag_IsWritable;
    static constexpr uint32_t kHighRes = kAudioUnitParameterFlag_IsHighResolution;
    static constexpr uint32_t kNameFlags =
        kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
};

// Before initialize, descriptions come from the bridge alone: a name made of p and the id padded
// to three digits, a range of 0 to 1, and neither the readable nor the writable flag.
TEST_F(ParamsTest, WithoutEngineParametersArePlaceholders) {
    installPreferences();
    auto u = open(); // not initialised: no engine instance yet
    ASSERT_TRUE(u);
    AudioUnitParameterInfo i{};
    // Filled with stray bits to show that the flags are replaced and not merely added to.
    i.flags = 0xFFFF;
    ASSERT_EQ(info(*u, 7, i), noErr);
    EXPECT_STREQ(i.name, "p007");
    EXPECT_EQ(i.cfNameString, "p007");
    EXPECT_EQ(i.flags, kNameFlags);
    EXPECT_EQ(i.unit, kAudioUnitParameterUnit_Generic);
    EXPECT_EQ(i.minValue, 0.0f);
    EXPECT_EQ(i.maxValue, 1.0f);
    EXPECT_EQ(i.defaultValue, 0.0f);
    std::vector<std::string> s;
    EXPECT_EQ(strings(*u, 7, s), kAudioUnitErr_InvalidProperty);
    // Valid ids run from 0 to 127, so 128 is the first one refused.
    EXPECT_EQ(info(*u, 128, i), kAudioUnitErr_InvalidParameter);
    // Call 37 is the request for a descriptor. None was made, since there is no engine to ask yet.
    EXPECT_TRUE(callsOf({37}).empty());
}

TEST_F(ParamsTest, DescriptorsBecomeParameterInfoAndValueStrings) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    struct Case {
        int32_t id, kind;
        const char* name;
        const char* values;
        int32_t status;
        uint32_t unit;
        std::vector<std::string> strings; // empty: refused
        const char* shownName;
    };
    // Kinds 1 and 3, here with value lists, become indexed parameters, kind 2 a boolean and kind 0
    // a generic one. The list is split at each bar and empty pieces are kept, so "Off||Hard" gives
    // three strings.
    const Case cases[] = {
        {3,
         3,
         "Drive",
         "Off|Soft|Hard",
         0,
         kAudioUnitParameterUnit_Indexed,
         {"Off", "Soft", "Hard"},
         "Drive"},
        {4,
         1,
         "Mode",
         "Off||Hard",
         0,
         kAudioUnitParameterUnit_Indexed,
         {"Off", "", "Hard"},
         "Mode"},
        {5, 2, "On", nullptr, 0, kAudioUnitParameterUnit_Boolean, {}, "On"},
        // A non-zero status with a descriptor: the descriptor is used.
        {6, 0, "Gain", nullptr, 9, kAudioUnitParameterUnit_Generic, {}, "Gain"},
        // A piece that is not UTF-8 is left out.
        {8,
         3,
         "Bytes",
         "a|\xC3\x28|\xE2\x82\xAC",
         0,
         kAudioUnitParameterUnit_Indexed,
         {"a", "\xE2\x82\xAC"},
         "Bytes"},
        // 60 bytes of name: the record's field holds 51 of them.
        {9,
         0,
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz12345678",
         nullptr,
         0,
         kAudioUnitParameterUnit_Generic,
         {},
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxy"},
    };
    for (const Case& c : cases) {
        // The descriptor is set after the unit was initialized and is still picked up, so the
        // bridge has to ask the engine at the time of the query.
        descriptor(c.id, c.kind, c.name, c.values, c.status);
        AudioUnitParameterInfo i{};
        ASSERT_EQ(info(*u, static_cast<uint32_t>(c.id), i), noErr) << c.id;
        EXPECT_STREQ(i.name, c.shownName) << c.id;
        // The string field carries the full name even where the fixed-size name field is cut
        // short.
        EXPECT_EQ(i.cfNameString, c.name) << c.id;
        EXPECT_EQ(i.unit, c.unit) << c.id;
        EXPECT_EQ(i.flags, kNameFlags | kReadable | kWritable | kHighRes) << c.id;
        EXPECT_EQ(i.minValue, -1.0f);
        EXPECT_EQ(i.maxValue, 5.0f);
        EXPECT_EQ(i.defaultValue, 2.0f);
        std::vector<std::string> s;
        const OSStatus r = strings(*u, static_cast<uint32_t>(c.id), s);
        // A parameter without value strings has to refuse the property, not answer with an empty
        // list.
        if (c.strings.empty()) {
            EXPECT_EQ(r, kAudioUnitErr_InvalidProperty) << c.id;
        } else {
            EXPECT_EQ(r, noErr) << c.id;
            EXPECT_EQ(s, c.strings) << c.id;
        }
    }
    // Asked twice for id 6 (description and value strings), logged each time.
    EXPECT_EQ(logLines("E:", "engine error:9").size(), 2u);
}

// An empty name from the engine counts as no name: the record keeps what the host had put there
// and the two name flags stay off, while the other flags are still set.
TEST_F(ParamsTest, EmptyNameLeavesTheNameFieldsAlone) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    descriptor(2, 0, "", nullptr);
    AudioUnitParameterInfo i{};
    std::strcpy(i.name, "host's");
    ASSERT_EQ(info(*u, 2, i), noErr);
    EXPECT_STREQ(i.name, "host's");
    EXPECT_EQ(i.flags, kReadable | kWritable | kHighRes);
}

// The bridge answers a read from its own value until something has been rendered since initialize.
// After a render the engine may have moved the parameter, so the read goes to it as call 16 with
// the parameter id.
TEST_F(ParamsTest, ReadsAskTheEngineOnceDescriptionsAreFromIt) {
    installPreferences();
    auto u = open();
    ASSERT_TRUE(u);
    AudioUnitParameterInfo i{};
    // This placeholder answer must not stick: the engine is still asked for the value after the
    // render below.
    ASSERT_EQ(info(*u, 1, i), noErr); // answered without an engine
    ASSERT_EQ(u->initialize(), noErr);
    ASSERT_EQ(u->setParameter(1, 0.5f), noErr);
    clearCalls();
    float v = -1;
    ASSERT_EQ(u->getParameter(1, v), noErr);
    EXPECT_EQ(v, 0.5f);
    EXPECT_TRUE(calls().empty()) << "nothing rendered since Initialize";
    ASSERT_EQ(u->render(64), noErr);
    clearCalls();
    ASSERT_EQ(u->getParameter(1, v), noErr);
    EXPECT_EQ(calls(), Calls{"16 1"});
    EXPECT_EQ(u->getParameter(200, v), kAudioUnitErr_InvalidParameter);
}

TEST_F(ParamsTest, StateCarriesTheEngineBytesUnderVimoData) {
    installPreferences();
    // The zero byte in the middle would end a C string, so the length of 5 is given explicitly. It
    // shows that the state is handled as raw bytes from end to end.
    const std::string bytes("st\0te", 5);
    te<void (*)(const char*, int)>("te_set_state")(bytes.data(), 5);
    zelvar::cf::PlistValue saved;
    {
        // The first unit lives only in this block. What is read back further down therefore comes
        // from the saved state and not from a unit that is still open.
        auto u = openInitialized();
        ASSERT_TRUE(u);
        ASSERT_EQ(u->setParameter(4, 0.75f), noErr);
        ASSERT_EQ(u->saveState(saved), noErr);
    }
    const zelvar::cf::PlistValue* data = saved.find("VimoData");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->kind(), zelvar::cf::PlistValue::Kind::Data);
    EXPECT_EQ(data->text(), bytes);
    // The state survives the property-list file form.
    std::string xml;
    ASSERT_TRUE(zelvar::cf::serializePlist(saved, zelvar::cf::PlistFormat::XML, xml));
    zelvar::cf::PlistValue reread;
    ASSERT_TRUE(zelvar::cf::parsePlist(xml, reread));
    auto u = openInitialized();
    ASSERT_TRUE(u);
    clearCalls();
    ASSERT_EQ(u->restoreState(reread), noErr);
    // The only call is 19, with the 5 bytes of state. Parameter 4 comes back as 0.75 below without
    // having been sent to the engine during the restore.
    EXPECT_EQ(calls(), (Calls{"19 5"})) << "the kit restores its values without the engine";
    int length = 0;
    const char* restored = te<const char* (*)(int*)>("te_restored")(&length);
    EXPECT_EQ(std::string(restored, static_cast<size_t>(length)), bytes);
    float v = 0;
    ASSERT_EQ(u->getParameter(4, v), noErr);
    EXPECT_EQ(v, 0.75f);
}

// An empty engine state leaves the key out of the saved dictionary. On restore, a value under that
// key that is not of the data kind is passed over, and the call still succeeds.
TEST_F(ParamsTest, EmptyEngineStateAndMissingVimoDataSendNothing) {
    installPreferences();
    te<void (*)(const char*, int)>("te_set_state")("", 0);
    auto u = openInitialized();
    ASSERT_TRUE(u);
    zelvar::cf::PlistValue saved;
    ASSERT_EQ(u->saveState(saved), noErr);
    EXPECT_EQ(saved.find("VimoData"), nullptr);
    saved.set("VimoData", zelvar::cf::PlistValue::string("not data"));
    clearCalls();
    ASSERT_EQ(u->restoreState(saved), noErr);
    EXPECT_TRUE(callsOf({19}).empty());
}

// Vendor properties need an initialized engine and a value of exactly 8 bytes. The engine's own
// refusal, here 7, reaches the host as an invalid property value, with the original code kept in
// the log.
TEST_F(ParamsTest, VendorPropertiesGoToTheEngineWithTheirSizeChecked) {
    installPreferences();
    auto u = open();
    ASSERT_TRUE(u);
    uint64_t value = 0x1122334455667788ull;
    EXPECT_EQ(u->setProperty(0x10001, kAudioUnitScope_Global, 0, &value, 8),
              kAudioUnitErr_Uninitialized);
    ASSERT_EQ(u->initialize(), noErr);
    EXPECT_EQ(u->setProperty(0x10001, kAudioUnitScope_Global, 0, &value, 8), noErr);
    EXPECT_EQ(u->setProperty(0x10001, kAudioUnitScope_Global, 0, &value, 4),
              kAudioUnitErr_InvalidPropertyValue);
    // Starts at 1 so that the 0 expected below can only come from the call having written to it.
    uint64_t read = 1;
    uint32_t size = 8;
    EXPECT_EQ(u->getProperty(0x10002, kAudioUnitScope_Global, 0, &read, size), noErr);
    EXPECT_EQ(read, 0u);
    te<void (*)(int32_t)>("te_set_vendor_answer")(7);
    EXPECT_EQ(u->setProperty(0x10003, kAudioUnitScope_Global, 0, &value, 8),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(logLines("E:", "set vendor specific engine error:7").size(), 1u);
    // The ids arrive in decimal: 0x10001 is 65537. Only three calls are listed, because the
    // attempt before initialize and the one with 4 bytes were turned away in the bridge.
    EXPECT_EQ(callsOf({30}), (Calls{"30 65537", "30 65538", "30 65539"}));
}

TEST_F(ParamsTest, CustomPropertiesAndTheirLimits) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    char path[1024];
    uint32_t size = sizeof path;
    ASSERT_EQ(u->getProperty(64001, kAudioUnitScope_Global, 0, path, size), noErr);
    EXPECT_EQ(std::string(path), dataDir + "/VimoSetup.xml");
    void* instance = nullptr;
    // The value is a pointer, hence 8 bytes. The same size variable has just served for the path
    // and has to be set again.
    size = 8;
    ASSERT_EQ(u->getProperty(64002, kAudioUnitScope_Global, 0, &instance, size), noErr);
    EXPECT_NE(instance, nullptr);
    bool never = false;
    EXPECT_EQ(u->getPropertyInfo(64003, kAudioUnitScope_Global, 0, size, never),
              kAudioUnitErr_InvalidProperty);
    uint32_t writableSize = 0;
    bool writable = true;
    EXPECT_EQ(u->getPropertyInfo(kAudioUnitProperty_MIDIOutputCallbackInfo, kAudioUnitScope_Global,
                                 0, writableSize, writable),
              kAudioUnitErr_InvalidProperty);
    // A MIDI output record of another size than 16 bytes is refused.
    AUMIDIOutputCallbackStruct cb{};
    EXPECT_EQ(
        u->setProperty(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &cb, 8),
        kAudioUnitErr_InvalidPropertyValue);
    uint32_t offline = 1;
    clearCalls();
    EXPECT_EQ(
        u->setProperty(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &offline, 4),
        noErr);
    // Switching offline rendering on reaches the engine as two calls in this order, 12 first and
    // then 13 with the new value.
    EXPECT_EQ(calls(), (Calls{"12", "13 1"}));
}

// The long path is compared as a whole, so a cut at a smaller fixed buffer anywhere between the
// preference and the host would fail the test.
TEST_F(ParamsTest, LongSetupPathIsWholeAndShortHostBuffersAreRefused) {
    const std::string longDir = root + "/" + std::string(300, 'a') + "/" + std::string(200, 'b');
    // Under 512 bytes, so the engine takes it; with "/VimoSetup.xml" it still fits 1,024.
    writePreference(kProductDomain, "base_dir", longDir);
    writePreference(kEngineDomain, "path", ZV_TEST_ENGINE_BUNDLE);
    auto u = openInitialized();
    ASSERT_TRUE(u);
    char path[1024];
    uint32_t size = sizeof path;
    ASSERT_EQ(u->getProperty(64001, kAudioUnitScope_Global, 0, path, size), noErr);
    EXPECT_EQ(std::string(path), longDir + "/VimoSetup.xml");
    // A host buffer smaller than the property is refused, never overrun.
    size = 16;
    EXPECT_EQ(u->getProperty(64001, kAudioUnitScope_Global, 0, path, size),
              kAudioUnitErr_InvalidPropertyValue);
}

// Sends the engine's host calls one after another and then compares three records: the log lines,
// the events and the property notices. The order of the calls below fixes the order expected in
// the first two.
TEST_F(ParamsTest, HostCallbackLogsAndPostsEventsInOrder) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->listenToProperty(kAudioUnitProperty_ParameterList), noErr);
    std::vector<AudioUnitEvent> events;
    // The listener holds a pointer to the local events. The checks up to its removal are EXPECT
    // and not ASSERT, because an early return would leave it registered with a vector that no
    // longer exists.
    ASSERT_TRUE(AUEventListenerAdd(&collect, &events));
    descriptor(2, 0, "Two", nullptr);
    descriptor(5, 0, "Five", nullptr);

    EXPECT_EQ(fire(0x1000, "Title", "Body", 1), 0);
    EXPECT_EQ(fire(0x1000, "Title", "Body", 3), 0);
    EXPECT_EQ(fire(0x1001, "Loading", nullptr, 12), 0);
    EXPECT_EQ(fire(0x1003), 0);
    EXPECT_EQ(fire(0x1002), 0);
    EXPECT_EQ(fire(0x2004), 0);
    // 0x2005 is 8197, the number in the expected log line. An opcode the bridge does not know
    // gives 2, not 0.
    EXPECT_EQ(fire(0x2005), 2);
    EXPECT_EQ(fire(0x2003, nullptr, nullptr, 1, 9), 0);
    EXPECT_TRUE(events.empty()) << "an edit with i1 = 1 posts nothing";
    // With i1 = 0 one edit of parameter 9 becomes three events: the gesture begins, the value
    // changes, the gesture ends.
    EXPECT_EQ(fire(0x2003, nullptr, nullptr, 0, 9), 0);
    // A change of slot 4 refreshes the whole parameter list. Value changes are posted for ids 2
    // and 5, the two given descriptors above, followed by a single change of the list property.
    EXPECT_EQ(fire(0x2002, nullptr, nullptr, 4), 0);
    AUEventListenerRemove(&collect, &events);

    const std::vector<std::string> golden = {
        " VIMO WARNING: Title:Title Content:Body",
        " VIMO ProgressDialog: OPEN: Title:Loading elements:12",
        " VIMO ProgressDialog: CLOSE!",
        " QDN_HostOpcode unknown id:8197",
        " VIMO Slot:4 was changed, need to update display",
    };
    // Every line starts with the unit's address.
    std::vector<std::string> lines = logLines("I:", "0x");
    ASSERT_EQ(lines.size(), golden.size());
    // The address differs from run to run, so it is taken from the first line up to the first
    // space and then required at the front of every line.
    const std::string self = lines[0].substr(0, lines[0].find(' '));
    for (size_t k = 0; k < golden.size(); ++k)
        EXPECT_EQ(lines[k], self + golden[k]);

    struct Seen {
        AudioUnitEventType type;
        uint32_t id;
    };
    const Seen seen[] = {
        {kAudioUnitEvent_BeginParameterChangeGesture, 9},
        {kAudioUnitEvent_ParameterValueChange, 9},
        {kAudioUnitEvent_EndParameterChangeGesture, 9},
        {kAudioUnitEvent_ParameterValueChange, 2},
        {kAudioUnitEvent_ParameterValueChange, 5},
        {kAudioUnitEvent_PropertyChange, kAudioUnitProperty_ParameterList},
    };
    // Fatal on purpose: the loop below indexes events by the expected count and would run past the
    // end if fewer had arrived.
    ASSERT_EQ(events.size(), std::size(seen));
    for (size_t k = 0; k < std::size(seen); ++k) {
        EXPECT_EQ(events[k].mEventType, seen[k].type) << k;
        EXPECT_EQ(events[k].mId, seen[k].id) << k;
        EXPECT_EQ(events[k].mUnit, u->unit());
        EXPECT_EQ(events[k].mScope, kAudioUnitScope_Global);
    }
    // The host's property listener is a separate route from the event list and hears about the new
    // parameter list once.
    ASSERT_EQ(u->notices.size(), 1u);
    EXPECT_EQ(u->notices[0].id, kAudioUnitProperty_ParameterList);
    // One descriptor request for each id from 0 to 127, which is the cost of one full refresh.
    EXPECT_EQ(callsOf({37}).size(), 128u);
}

} // namespace
} // namespace au_test
