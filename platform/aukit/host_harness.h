// A host of our own: opens a unit's bundle as a host would (Contents/Info.plist names the
// executable and its factory function; the executable is opened with dlopen and never
// closed), opens units through the factory and drives them through the interface record
// only: formats, transport, MIDI in and out, rendering, parameters, properties, state and
// listeners.
#pragma once

#include "platform/aukit/au_cocoa.h"
#include "platform/aukit/au_types.h"
#include "platform/cf/property_list.h"

#include <memory>
#include <string>
#include <vector>

namespace aukit {

class PlugInBundle {
public:
    // Null with a one-line reason when the folder is no unit bundle.
    static std::unique_ptr<PlugInBundle> load(const std::string& folder, std::string& error);
    const std::string& folder() const { return mFolder; }
    const std::string& executablePath() const { return mExecutable; }
    AudioComponentFactoryFunction factory() const { return mFactory; }
    // A symbol of the executable (for the view factory named by the Cocoa UI property).
    void* symbol(const std::string& name) const;

private:
    std::string mFolder, mExecutable;
    void* mHandle = nullptr;
    AudioComponentFactoryFunction mFactory = nullptr;
};

// The host's transport, answered by the three host callbacks. Each callback can be left out.
struct HostTransport {
    bool hasBeatAndTempo = true, hasMusicalTime = true, hasTransportState = true;
    OSStatus answer = noErr; // what every callback returns
    double beat = 0, tempo = 120;
    float numerator = 4;
    uint32_t denominator = 4;
    double downBeat = 0;
    bool playing = false, changed = false, cycling = false;
    double sampleInTimeLine = 0, cycleStart = 0, cycleEnd = 0;
};

struct MidiPacketSeen {
    uint64_t timeStamp;
    std::vector<uint8_t> bytes;
    uint32_t packetsInList;
};

struct PropertyNotice {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
};

class HostedUnit {
public:
    // Factory, then Open; null with the status when either fails.
    static std::unique_ptr<HostedUnit> open(const PlugInBundle& bundle, OSStatus& status);
    // Close.
    ~HostedUnit();
    HostedUnit(const HostedUnit&) = delete;
    HostedUnit& operator=(const HostedUnit&) = delete;

    AudioUnit unit() const { return mUnit; }

    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset();
    OSStatus setOutputFormat(uint32_t bus, double sampleRate, uint32_t channels);
    OSStatus setMaxFramesPerSlice(uint32_t frames);
    // Installs the host callbacks that transport asks for; transport must outlive the unit.
    OSStatus setTransport(HostTransport* transport);
    // Collects the unit's MIDI output in midiOut.
    OSStatus listenToMidiOutput();
    OSStatus midi(uint8_t status, uint8_t data1, uint8_t data2, uint32_t frame = 0);
    // Renders bus into the host's own buffers: out[channel] holds frames samples afterwards.
    OSStatus render(uint32_t frames, uint32_t bus = 0);
    // Renders into buffers the caller owns (one per channel of the bus), as a host's render
    // thread does: no property is asked for and nothing is allocated.
    OSStatus renderInto(uint32_t frames, float** channels, uint32_t count, uint32_t bus = 0);
    const std::vector<std::vector<float>>& output() const { return mOut; }

    OSStatus getParameter(AudioUnitParameterID id, float& value);
    OSStatus setParameter(AudioUnitParameterID id, float value);
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             uint32_t& size, bool& writable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data, uint32_t& size);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, uint32_t size);
    OSStatus saveState(zelvar::cf::PlistValue& state);
    OSStatus restoreState(const zelvar::cf::PlistValue& state);
    // Records every change of the property in notices.
    OSStatus listenToProperty(AudioUnitPropertyID id);

    // The Cocoa view's factory, found as a host would (null when the unit has none).
    std::unique_ptr<CocoaUIBase> cocoaViewFactory(const PlugInBundle& bundle,
                                                  std::string* bundleLocation = nullptr);

    std::vector<MidiPacketSeen> midiOut;
    std::vector<PropertyNotice> notices;

private:
    HostedUnit() = default;
    template <class F> F lookup(int16_t selector) const {
        return reinterpret_cast<F>(mUnit->Lookup(selector));
    }
    static OSStatus midiOutput(void* userData, const AudioTimeStamp*, uint32_t,
                               const MIDIPacketList* list);
    static void propertyListener(void* userData, AudioUnit, AudioUnitPropertyID id,
                                 AudioUnitScope scope, AudioUnitElement element);

    AudioUnit mUnit = nullptr;
    std::vector<std::vector<float>> mOut;
    std::vector<float*> mPointers;
    double mSampleTime = 0;
};

// Test windows: one that answers the scale query with a value, one that has no answer.
class FakeWindow : public Window {
public:
    explicit FakeWindow(double scale) : mScale(scale), mAnswers(true) {}
    FakeWindow() = default;
    bool backingScaleFactor(double& scale) const override {
        if (mAnswers)
            scale = mScale;
        return mAnswers;
    }

private:
    double mScale = 1.0;
    bool mAnswers = false;
};

} // namespace aukit
