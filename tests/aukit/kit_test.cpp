// The kit without the bridge: a small unit of the test's own behind the factory and the
// selector entry, driven through the interface record a host uses.
#include "platform/aukit/au_component.h"
#include "platform/aukit/au_events.h"
#include "platform/cf/property_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the next unit does when it starts.
enum class Failure { None, Int, OutOfMemory, Other };
// The factory and the entry point build the unit themselves and take no argument for it, so the
// wanted failure travels through this global. It has to be None again after use, or later tests
// could not open a unit.
Failure gFailure = Failure::None;

// One message as the unit received it, after the kit has split the status byte: status keeps the
// upper four bits in place and channel holds the lower four.
struct Midi {
    uint8_t status, channel, data1, data2;
    uint32_t frame;
};

// A unit with just enough behaviour to observe the kit: it can fail while starting, renders a
// constant and records its MIDI. The tests look at these through Opened::probe(), while the calls
// themselves mostly go through the selectors.
class ProbeUnit : public MusicDeviceBase {
public:
    explicit ProbeUnit(AudioUnit instance) : MusicDeviceBase(instance, 0, 2) {}
    // The base runs first, so a failure strikes a unit that is already partly set up. The kit has
    // to turn each exception into a status: the int becomes the status itself, bad_alloc becomes
    // memFullErr and the runtime_error becomes -1.
    void PostConstructor() override {
        MusicDeviceBase::PostConstructor();
        switch (gFailure) {
        case Failure::Int:
            throw 42;
        case Failure::OutOfMemory:
            throw std::bad_alloc();
        case Failure::Other:
            throw std::runtime_error("no");
        case Failure::None:
            break;
        }
    }
    bool CanScheduleParameters() const override { return false; }
    // Writes 0.5 to exactly the requested number of frames in each buffer of output 0, so a test
    // can tell rendered samples from the zeros its own buffers start with.
    OSStatus Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, uint32_t frames) override {
        for (float* p : Output(0)->GetBufferList())
            std::fill(p, p + frames, 0.5f);
        ++renders;
        return noErr;
    }
    OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t d1, uint8_t d2,
                             uint32_t frame) override {
        midi.push_back({status, channel, d1, d2, frame});
        return noErr;
    }
    std::vector<Midi> midi;
    int renders = 0;
};

using Factory = aukit::APFactory<AUMusicLookup, ProbeUnit>;

// Owns one unit made by the factory, from opening to closing. The constructor stores the status
// instead of asserting, so a test can examine a failed open, and the destructor closes in either
// case.
struct Opened {
    AudioUnit unit = nullptr;
    OSStatus status = noErr;
    Opened() {
        unit = Factory::Factory(nullptr);
        status = unit->Open(unit, unit);
    }
    ~Opened() { unit->Close(unit); }
    // The downcast holds because this factory builds nothing but ProbeUnit. After a failed open
    // unitOf() gives null, so use this only once status is noErr.
    ProbeUnit& probe() { return *static_cast<ProbeUnit*>(aukit::unitOf(unit)); }
    // Looks up the function behind a selector and casts it to F. Nothing checks that the two
    // belong together; calling through a type that does not match the selector is undefined
    // behaviour.
    template <class F> F call(int16_t selector) {
        return reinterpret_cast<F>(unit->Lookup(selector));
    }
};

// Runs every failure through both ways of opening, the interface record and the component entry
// point, and expects the same status from each. After a failure no unit may remain attached to the
// record.
TEST(AUKit, OpenFailuresBecomeStatuses) {
    struct Case {
        Failure failure;
        OSStatus status;
    };
    const Case cases[] = {{Failure::None, noErr},
                          {Failure::Int, 42},
                          {Failure::OutOfMemory, memFullErr},
                          {Failure::Other, -1}};
    for (const Case& c : cases) {
        gFailure = c.failure;
        Opened o;
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(aukit::unitOf(o.unit) != nullptr, c.failure == Failure::None);
        // Opening takes the address of this pointer so the entry point can store its instance
        // there; closing takes the stored pointer itself. It can still be null after a failed
        // open, and then there is nothing to close.
        void* storage = nullptr;
        ComponentParameters open{kComponentOpenSelect, {}};
        EXPECT_EQ(aukit::ComponentEntryPoint<ProbeUnit>(&open, &storage), c.status);
        if (storage) {
            ComponentParameters close{kComponentCloseSelect, {}};
            EXPECT_EQ(aukit::ComponentEntryPoint<ProbeUnit>(&close, storage), noErr);
        }
    }
    gFailure = Failure::None;
}

TEST(AUKit, ParametersAreCreatedBySettingAndRefusedWhenMissing) {
    Opened o;
    auto get = o.call<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect);
    auto set = o.call<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect);
    float v = -1;
    // This unit declares no parameters, so id 3 is unknown until the first set creates it. The
    // later read in output scope fails because the value was created in global scope alone.
    EXPECT_EQ(get(o.unit, 3, kAudioUnitScope_Global, 0, &v), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(set(o.unit, 3, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
    EXPECT_EQ(get(o.unit, 3, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 0.25f);
    EXPECT_EQ(get(o.unit, 3, kAudioUnitScope_Output, 0, &v), kAudioUnitErr_InvalidParameter);
    AudioUnitParameterID ids[4] = {};
    // Goes in as the capacity, four ids, and comes back as the bytes used, one id.
    uint32_t size = sizeof ids;
    ASSERT_EQ(AudioUnitGetProperty(o.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids, &size),
              noErr);
    EXPECT_EQ(size, sizeof(AudioUnitParameterID));
    EXPECT_EQ(ids[0], 3u);
}

// Takes the state from one unit, turns it into bytes and back, and restores it into a second unit
// that has never seen the parameters.
TEST(AUKit, StateRoundTripsTheGlobalParametersThroughAPropertyList) {
    zelvar::cf::PlistValue state;
    {
        // The scope ends before the state is used, so the copy must hold up after the unit it came
        // from is closed.
        Opened o;
        o.probe().SetParameter(1, kAudioUnitScope_Global, 0, 0.5f, 0);
        o.probe().SetParameter(9, kAudioUnitScope_Global, 0, -2.0f, 0);
        // The value is a pointer to a state the host then owns.
        zelvar::cf::PlistValue* saved = nullptr;
        uint32_t size = sizeof saved;
        ASSERT_EQ(AudioUnitGetProperty(o.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                       0, &saved, &size),
                  noErr);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(size, sizeof saved);
        // The state is copied before the host's own object is deleted; that deletion is the
        // caller's duty and must happen once.
        state = *saved;
        delete saved;
    }
    std::string xml;
    // The string carries binary data, which may contain zero bytes, so its stored length counts.
    // parsePlist() is given no format and has to recognise it from the content.
    ASSERT_TRUE(zelvar::cf::serializePlist(state, zelvar::cf::PlistFormat::Binary, xml));
    zelvar::cf::PlistValue back;
    ASSERT_TRUE(zelvar::cf::parsePlist(xml, back));
    Opened o;
    // The property's value is a pointer to the state, so the setter receives the address of this
    // pointer and the size of a pointer, not the size of the state.
    const zelvar::cf::PlistValue* p = &back;
    auto set = o.call<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
    ASSERT_EQ(set(o.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &p, sizeof p),
              noErr);
    float v = 0;
    // A fresh unit refuses to read an unset parameter, so success here shows that restoring
    // created parameter 9 as well as giving it its value.
    ASSERT_EQ(o.probe().GetParameter(9, kAudioUnitScope_Global, 0, v), noErr);
    EXPECT_EQ(v, -2.0f);
    // A well-formed property list value of the wrong kind: a state has to be a dictionary, and a
    // string is refused as an invalid value.
    const zelvar::cf::PlistValue notADictionary = zelvar::cf::PlistValue::string("x");
    p = &notADictionary;
    EXPECT_EQ(set(o.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &p, sizeof p),
              kAudioUnitErr_InvalidPropertyValue);
}

// A channel message is split by masks: 0x9A becomes type 0x90 and channel 10, 0xE3 becomes 0xE0
// and channel 3. Of the four messages sent, 0xF8 and 0x45 must not reach the unit, so two are
// recorded.
TEST(AUKit, MidiIsSplitIntoTypeAndChannelAndSystemMessagesStayOut) {
    Opened o;
    auto midi = o.call<MusicDeviceMIDIEventProc>(kMusicDeviceMIDIEventSelect);
    midi(o.unit, 0x9A, 60, 100, 7);
    midi(o.unit, 0xF8, 0, 0, 0); // clock
    midi(o.unit, 0x45, 1, 2, 0); // a data byte is no status
    midi(o.unit, 0xE3, 0x7F, 0x40, 1);
    ASSERT_EQ(o.probe().midi.size(), 2u);
    EXPECT_EQ(o.probe().midi[0].status, 0x90);
    EXPECT_EQ(o.probe().midi[0].channel, 10);
    EXPECT_EQ(o.probe().midi[0].frame, 7u);
    EXPECT_EQ(o.probe().midi[1].status, 0xE0);
    EXPECT_EQ(o.probe().midi[1].channel, 3);
    EXPECT_EQ(o.probe().midi[1].data1, 0x7F);
}

// Goes through the refusals one at a time, with the other arguments valid, before the first render
// that succeeds.
TEST(AUKit, RenderNeedsInitialisationAndRespectsTheSliceAndFormat) {
    Opened o;
    auto render = o.call<AudioUnitRenderProc>(kAudioUnitRenderSelect);
    // As long as the largest request, 600 frames, so even a wrongly accepted call would stay
    // inside them. They start at zero, which is how sample 64 later shows that rendering stopped
    // after 64 frames.
    std::vector<float> l(600), r(600);
    float* ch[2] = {l.data(), r.data()};
    AudioTimeStamp ts{};
    EXPECT_EQ(render(o.unit, nullptr, &ts, 0, 64, ch, 2), kAudioUnitErr_Uninitialized);
    uint32_t slice = 512;
    auto set = o.call<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
    // The slice has to be set before initialisation; afterwards even the same value is refused as
    // not writable.
    ASSERT_EQ(set(o.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                  &slice, sizeof slice),
              noErr);
    ASSERT_EQ(o.call<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(o.unit), noErr);
    EXPECT_EQ(set(o.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                  &slice, sizeof slice),
              kAudioUnitErr_PropertyNotWritable);
    // 600 frames exceed the slice of 512. The next two calls fail for other reasons: one channel
    // pointer where two are needed, and an output element 5 that does not exist.
    EXPECT_EQ(render(o.unit, nullptr, &ts, 0, 600, ch, 2), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(render(o.unit, nullptr, &ts, 0, 64, ch, 1), kAudio_ParamError);
    EXPECT_EQ(render(o.unit, nullptr, &ts, 5, 64, ch, 2), kAudioUnitErr_InvalidElement);
    ASSERT_EQ(render(o.unit, nullptr, &ts, 0, 64, ch, 2), noErr);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[63], 0.5f);
    EXPECT_EQ(l[64], 0.0f);
    // A null channel asks for the unit's own buffer, whose address comes back.
    float* own[2] = {nullptr, r.data()};
    ASSERT_EQ(render(o.unit, nullptr, &ts, 0, 64, own, 2), noErr);
    ASSERT_NE(own[0], nullptr);
    EXPECT_EQ(own[0][10], 0.5f);
}

TEST(AUKit, PropertyBuffersTooSmallAreRefusedNotOverrun) {
    Opened o;
    // One byte short: the getter must refuse outright and not write a partial format.
    uint32_t size = sizeof(AudioStreamBasicDescription) - 1;
    AudioStreamBasicDescription f{};
    EXPECT_EQ(AudioUnitGetProperty(o.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &f, &size),
              kAudioUnitErr_InvalidPropertyValue);
    // A null buffer asks for the size alone, so the incoming 0 is not taken as a capacity that is
    // too small.
    size = 0;
    EXPECT_EQ(AudioUnitGetProperty(o.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, nullptr, &size),
              noErr);
    EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
    // The size now fits a whole format, so the refusal can only be due to the unknown id.
    EXPECT_EQ(AudioUnitGetProperty(o.unit, 9999, kAudioUnitScope_Global, 0, &f, &size),
              kAudioUnitErr_InvalidProperty);
}

// Each property's value is written into a buffer of exactly the size GetPropertyInfo gave,
// followed by guard bytes that must stay untouched.
TEST(AUKit, EveryPropertyWritesNoMoreThanItsReportedSize) {
    Opened o;
    ASSERT_EQ(o.call<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(o.unit), noErr);
    // Without a parameter the list would be empty and its reported size 0, which the size check in
    // the loop rejects.
    o.probe().SetParameter(2, kAudioUnitScope_Global, 0, 0.5f, 0);
    auto info = o.call<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect);
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
    };
    // Value strings are left out: their value is a string list object, not bytes.
    const Case cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global},
        {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output},
        {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output},
        {kAudioUnitProperty_Latency, kAudioUnitScope_Global},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global},
        {kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global},
        {kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global},
    };
    constexpr size_t kGuard = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t size = 0;
        uint8_t writable = 0;
        ASSERT_EQ(info(o.unit, c.id, c.scope, 0, &size, &writable), noErr);
        ASSERT_GT(size, 0u);
        // The fill is a nonzero pattern, so a stray write of zeros past the reported size is
        // noticed too.
        std::vector<unsigned char> buffer(size + kGuard, 0xA5);
        uint32_t given = size;
        ASSERT_EQ(AudioUnitGetProperty(o.unit, c.id, c.scope, 0, buffer.data(), &given), noErr);
        EXPECT_EQ(given, size);
        for (size_t i = size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xA5) << "written at byte " << i << " of " << size;
        if (c.id == kAudioUnitProperty_ClassInfo) {
            // For this property the bytes are a pointer to a state that now belongs to the test.
            // It is copied out bytewise, since the buffer holds plain bytes, and deleted to avoid
            // a leak.
            zelvar::cf::PlistValue* state = nullptr;
            std::memcpy(&state, buffer.data(), sizeof state);
            ASSERT_NE(state, nullptr);
            EXPECT_TRUE(state->isDictionary());
            delete state;
        }
        // What the unit reports as writable takes a value of that same size back.
        if (writable && c.id != kAudioUnitProperty_ClassInfo) {
            auto set = o.call<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
            // The unit is initialised, so a set may still fail for another reason, such as a
            // locked slice; only a complaint about the value is ruled out. One byte too many must
            // fail whatever the property.
            EXPECT_NE(set(o.unit, c.id, c.scope, 0, buffer.data(), size),
                      kAudioUnitErr_InvalidPropertyValue);
            EXPECT_NE(set(o.unit, c.id, c.scope, 0, buffer.data(), size + 1), noErr);
        }
    }
}

TEST(AUKit, SlicesAndFormatsBeyondTheirBoundsAreRefusedBeforeAnythingIsAllocated) {
    Opened o;
    auto set = o.call<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
    // Both ends are covered. INT32_MAX + 1 and UINT32_MAX become negative as signed 32-bit
    // numbers, so a signed comparison with the upper limit alone would let them pass.
    const uint32_t slices[] = {0, AUBase::kMaxFramesPerSliceLimit + 1, 0x4C4C4F01u,
                               uint32_t{INT32_MAX} + 1, UINT32_MAX};
    for (uint32_t n : slices)
        EXPECT_EQ(set(o.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                      &n, sizeof n),
                  kAudioUnitErr_InvalidPropertyValue)
            << n;
    // The limit itself is allowed and must be stored unchanged.
    uint32_t largest = AUBase::kMaxFramesPerSliceLimit;
    EXPECT_EQ(set(o.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                  &largest, sizeof largest),
              noErr);
    EXPECT_EQ(o.probe().GetMaxFramesPerSlice(), largest);

    // Starts from the unit's current format, so each row differs from an accepted one in rate and
    // channel count alone.
    AudioStreamBasicDescription f{};
    uint32_t size = sizeof f;
    ASSERT_EQ(AudioUnitGetProperty(o.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &f, &size),
              noErr);
    struct Format {
        double rate;
        uint32_t channels;
        OSStatus status;
    };
    // The channel limit is inclusive: the maximum passes and one more is refused. The rates 3e9
    // and 1e300 are finite but beyond INT32_MAX, so a check for finite, positive numbers would not
    // be enough.
    const Format formats[] = {
        {48000, 2, noErr},
        {48000, AUBase::kMaxChannelsPerFrame, noErr},
        {48000, AUBase::kMaxChannelsPerFrame + 1, kAudioUnitErr_FormatNotSupported},
        {48000, UINT32_MAX, kAudioUnitErr_FormatNotSupported},
        {1e300, 2, kAudioUnitErr_FormatNotSupported},
        {3e9, 2, kAudioUnitErr_FormatNotSupported},
        {-48000, 2, kAudioUnitErr_FormatNotSupported},
    };
    for (const Format& c : formats) {
        AudioStreamBasicDescription next = f;
        next.mSampleRate = c.rate;
        next.mChannelsPerFrame = c.channels;
        EXPECT_EQ(set(o.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &next,
                      sizeof next),
                  c.status)
            << c.rate << " Hz, " << c.channels << " channels";
    }
}

struct Notice {
    AudioUnitPropertyID id;
    AudioUnitElement element;
};
// The data pointer is the one given at registration, here the test's vector, which has to live for
// as long as notices can arrive.
void listener(void* data, AudioUnit, AudioUnitPropertyID id, AudioUnitScope,
              AudioUnitElement element) {
    static_cast<std::vector<Notice>*>(data)->push_back({id, element});
}

// The stream format change is announced first and must leave the list empty. Setting the slice
// then announces itself, which needs a unit that is not yet initialised, since the slice is locked
// afterwards.
TEST(AUKit, PropertyListenersHearOnlyTheirProperty) {
    Opened o;
    std::vector<Notice> seen;
    auto add = o.call<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect);
    ASSERT_EQ(add(o.unit, kAudioUnitProperty_MaximumFramesPerSlice, &listener, &seen), noErr);
    o.probe().PropertyChanged(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1);
    uint32_t slice = 256;
    o.call<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect)(
        o.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice,
        sizeof slice);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, kAudioUnitProperty_MaximumFramesPerSlice);
}

void collect(void* data, const AudioUnitEvent* e) {
    static_cast<std::vector<uint32_t>*>(data)->push_back(e->mId);
}

// The listener list belongs to no unit and outlives the test, so both entries must be removed
// before the vectors they point to are gone. An entry is identified by function and data together:
// the same function with another vector is a second listener.
TEST(AUKit, EventListenersAreCalledInOrderUntilRemoved) {
    std::vector<uint32_t> first, second;
    ASSERT_TRUE(AUEventListenerAdd(&collect, &first));
    EXPECT_FALSE(AUEventListenerAdd(&collect, &first)) << "added once";
    ASSERT_TRUE(AUEventListenerAdd(&collect, &second));
    AudioUnitEvent e{kAudioUnitEvent_ParameterValueChange, nullptr, 7, 0, 0};
    AUEventListenerNotify(nullptr, nullptr, &e);
    EXPECT_TRUE(AUEventListenerRemove(&collect, &first));
    // The first listener is gone by now, so 8 reaches the second alone, while 7 reached both.
    e.mId = 8;
    AUEventListenerNotify(nullptr, nullptr, &e);
    EXPECT_TRUE(AUEventListenerRemove(&collect, &second));
    EXPECT_EQ(first, std::vector<uint32_t>{7});
    EXPECT_EQ(second, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), kAudio_ParamError);
}

} // namespace
