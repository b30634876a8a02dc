// The unit side of the kit: AUBase (scopes, elements, parameters, properties, render
// plumbing, host callbacks, saved state) and MusicDeviceBase (MIDI in). A unit derives from
// MusicDeviceBase and overrides what it needs; the component glue of au_component.h turns the
// host's calls into these operations.
#pragma once

#include "platform/aukit/au_types.h"

#include <map>
#include <mutex>
#include <vector>

namespace zelvar::cf {
class PlistValue;
}

// An output bus: its stream format and the buffers the unit renders into when the host
// brings none.
class AUOutputElement {
public:
    const AudioStreamBasicDescription& GetStreamFormat() const { return mFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& f) { mFormat = f; }
    // One pointer per channel, room for frames samples each; allocates when it must grow.
    std::vector<float*>& PrepareBuffer(uint32_t frames);
    // The pointers of the last prepared (or host-given) buffers.
    std::vector<float*>& GetBufferList() { return mPointers; }
    // Takes the host's buffers for this call; null entries get the element's own.
    void SetBufferList(float** data, uint32_t channels, uint32_t frames);

private:
    AudioStreamBasicDescription mFormat;
    std::vector<float> mStorage;
    std::vector<float*> mPointers;
};

class AUBase {
public:
    // Maximum frames per slice until the host sets it.
    static constexpr uint32_t kDefaultMaxFramesPerSlice = 1156;
    // Bounds on what a host may set: buffers are allocated from them before any rendering.
    static constexpr uint32_t kMaxFramesPerSliceLimit = 65536;
    static constexpr uint32_t kMaxChannelsPerFrame = 256;
    static constexpr double kMaxSampleRate = 4.0e6;

    AUBase(AudioUnit instance, uint32_t numInputs, uint32_t numOutputs, uint32_t numGroups = 0);
    virtual ~AUBase();
    AUBase(const AUBase&) = delete;
    AUBase& operator=(const AUBase&) = delete;

    // Creates the scopes' elements; called once, right after construction.
    virtual void PostConstructor();
    virtual OSStatus Version() { return 0; }
    virtual OSStatus Initialize() { return noErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);

    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, uint32_t& size, bool& writable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* data);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* data, uint32_t size);

    // The stored value; a parameter never set is refused with kAudioUnitErr_InvalidParameter.
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, AudioUnitParameterValue& value);
    // Stores the value, creating the parameter when it is new.
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, AudioUnitParameterValue value,
                                  uint32_t bufferOffset);
    virtual bool CanScheduleParameters() const = 0;

    // Output bus 0 is prepared before this is called.
    virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                            uint32_t frames) = 0;
    virtual bool BusCountWritable(AudioUnitScope) { return false; }
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                      AudioUnitParameterInfo& info);
    // The class-info dictionary: version, type codes and the global parameters' values.
    virtual OSStatus SaveState(zelvar::cf::PlistValue& state);
    virtual OSStatus RestoreState(const zelvar::cf::PlistValue& state);
    // out null: only whether there are value strings.
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                              std::vector<std::string>* out);
    virtual double GetLatency() { return 0; }
    virtual bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return false; }
    // The unit's channel table; 0 entries means any.
    virtual uint32_t SupportedNumChannels(const AUChannelInfo** info);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const AudioStreamBasicDescription& previous,
                                        const AudioStreamBasicDescription& next);
    virtual uint32_t GetChannelLayoutTags(AudioUnitScope, AudioUnitElement,
                                          AudioChannelLayoutTag*) {
        return 0;
    }
    virtual uint32_t GetAudioChannelLayout(AudioUnitScope, AudioUnitElement, AudioChannelLayout*,
                                           bool& writable) {
        writable = false;
        return 0;
    }

    // --- for the unit ---
    AudioUnit GetComponentInstance() const { return mInstance; }
    uint32_t OutputCount() const { return static_cast<uint32_t>(mOutputs.size()); }
    AUOutputElement* Output(uint32_t bus) {
        return bus < mOutputs.size() ? &mOutputs[bus] : nullptr;
    }
    uint32_t GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }
    bool IsInitialized() const { return mInitialized; }
    // Tells the property's listeners.
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    // The host's transport callbacks; kAudioUnitErr_CannotDoInCurrentContext when the host
    // gave none. Null arguments are not asked for.
    OSStatus CallHostBeatAndTempo(double* beat, double* tempo);
    OSStatus CallHostMusicalTimeLocation(uint32_t* deltaSampleOffsetToNextBeat, float* numerator,
                                         uint32_t* denominator, double* downBeat);
    OSStatus CallHostTransportState(bool* playing, bool* changed, double* sampleInTimeLine,
                                    bool* cycling, double* cycleStart, double* cycleEnd);

    // --- for the component glue ---
    OSStatus DoInitialize();
    OSStatus DoUninitialize();
    OSStatus DoRender(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                      uint32_t bus, uint32_t frames, float** ioData, uint32_t channels);
    OSStatus AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                 void* userData);

private:
    struct Listener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };
    using ParameterMap = std::map<AudioUnitParameterID, AudioUnitParameterValue>;
    ParameterMap* parameters(AudioUnitScope scope, AudioUnitElement element, bool create);

    AudioUnit mInstance;
    uint32_t mNumOutputs;
    std::vector<AUOutputElement> mOutputs;
    uint32_t mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
    bool mInitialized = false;
    HostCallbackInfo mHostCallbacks{};
    std::map<std::pair<AudioUnitScope, AudioUnitElement>, ParameterMap> mParameters;
    std::mutex mParameterLock; // parameters are touched from the host's and the engine's threads
    std::vector<Listener> mListeners;
    uint32_t mOfflineRender = 0;
};

// An instrument: MIDI arrives through MIDIEvent and reaches HandleMidiEvent split into the
// message type and the channel.
class MusicDeviceBase : public AUBase {
public:
    MusicDeviceBase(AudioUnit instance, uint32_t numInputs, uint32_t numOutputs,
                    uint32_t numGroups = 0)
        : AUBase(instance, numInputs, numOutputs, numGroups) {}

    // Channel messages (0x80 to 0xEF) go to HandleMidiEvent; system messages are ignored.
    OSStatus MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrame);
    virtual OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                     uint32_t startFrame) = 0;

    virtual OSStatus PrepareInstrument(uint32_t) { return noErr; }
    virtual OSStatus ReleaseInstrument(uint32_t) { return noErr; }
    virtual OSStatus StartNote(uint32_t, uint32_t, uint32_t*, uint32_t, const void*) {
        return noErr;
    }
    virtual OSStatus StopNote(uint32_t, uint32_t, uint32_t) { return noErr; }
};
