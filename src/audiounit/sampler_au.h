// SamplerAU: the Audio Unit music device that hosts the VIMO engine. It finds the engine
// through the preferences, loads its bundle and drives one engine instance through vimoOpcode;
// the engine reaches it back through hostCallback.
#pragma once

#include "audiounit/au_conf.h"
#include "audiounit/engine_protocol.h"
#include "audiounit/sync_info.h"
#include "platform/aukit/au_base.h"
#include "platform/cf/cf_bundle.h"

#include <atomic>
#include <string>
#include <vector>

namespace zelvar {

// Orders two events by frame; used with a stable sort.
inline bool midiSort(const MIDIEvent& a, const MIDIEvent& b) {
    return a.deltaFrames < b.deltaFrames;
}

// Length of an outgoing MIDI message by its first byte.
int midiMessageLength(uint8_t status);

} // namespace zelvar

// The application support folder of the product, created when missing; "" when there is none.
std::string setUserPath();

class SamplerAU : public MusicDeviceBase {
public:
    static constexpr int kRingSize = 1024;
    static constexpr int kMaxOutputs = 32;
    static constexpr uint32_t kPropertyEntry = 64000;
    static constexpr uint32_t kPropertySetupPath = 64001;
    static constexpr uint32_t kPropertyInstance = 64002;
    static constexpr uint32_t kPropertyClosing = 64003;
    static constexpr uint32_t kFirstVendorProperty = 0x10000;
    static constexpr size_t kSetupPathSize = 1024;

    explicit SamplerAU(AudioUnit instance);
    ~SamplerAU() override;

    void PostConstructor() override;
    OSStatus Version() override { return 0x19040; }
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             uint32_t& size, bool& writable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, uint32_t size) override;
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& value) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, uint32_t bufferOffset) override;
    bool CanScheduleParameters() const override { return false; }
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                    uint32_t frames) override;
    bool BusCountWritable(AudioUnitScope) override { return zelvar::brassoon::conf.multiOutput; }
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& info) override;
    OSStatus SaveState(zelvar::cf::PlistValue& state) override;
    OSStatus RestoreState(const zelvar::cf::PlistValue& state) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      std::vector<std::string>* out) override;
    double GetLatency() override { return 0; }
    // Formats may change while uninitialised; once the engine has its channel count, a
    // change of the count is refused by ChangeStreamFormat.
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return true; }
    uint32_t SupportedNumChannels(const AUChannelInfo** info) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const AudioStreamBasicDescription& previous,
                                const AudioStreamBasicDescription& next) override;
    uint32_t GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement element,
                                  AudioChannelLayoutTag* tags) override;
    uint32_t GetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                   AudioChannelLayout* layout, bool& writable) override;
    OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                             uint32_t startFrame) override;

    // The engine's calls back.
    int32_t hostCallback(int32_t opcode, void* p1, void* p2, int32_t i1, int32_t i2, int32_t i3,
                         float f);

private:
    bool haveEngine() const { return mEngineEntry && mEngineInstance; }
    int32_t engine(int32_t opcode, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr,
                   int32_t i1 = 0, int32_t i2 = 0, int32_t i3 = 0, float f = 0) {
        return mEngineEntry(mEngineInstance, opcode, p1, p2, p3, i1, i2, i3, f);
    }
    void startupFailure(const std::string& logText, const std::string& alertText);
    void buildChannelTable(uint32_t frames);
    void fillTransport();
    void collectEvents();
    void sendMidiOut(const AudioTimeStamp& timeStamp);
    void queueResetControllers();
    void flushRing();
    bool setupPath(std::string& path) const;
    void postParameterEvent(uint32_t type, AudioUnitParameterID id);

    AUMIDIOutputCallbackStruct mMidiOutCallback{};
    AUChannelInfo* mChannelInfo = nullptr;
    zelvar::SyncInfo mSync;
    std::vector<zelvar::MIDIEvent> mPendingEvents;
    zelvar::MIDIEventBlock mMidiIn{};
    zelvar::MIDIEventBlock mMidiOut{};
    float* mOutputs[kMaxOutputs] = {};
    double mSampleRate = 0;
    int32_t mNumOutputs = 0;
    bool mOffline = false;
    int32_t mEngineVersion = 1025;
    void* mEngineInstance = nullptr;
    zelvar::VimoOpcodeProc mEngineEntry = nullptr;
    zelvar::EngineInitInfo mInitInfo{};
    std::string mEnginePath;
    std::string mHostName;
    std::string mBaseDir;
    std::string mUserPath;
    char mDataDir[512] = {};
    CFBundleRef mEngineBundle = nullptr;
    bool mCompatMode = false;
    zelvar::MIDIEvent mMidiRing[kRingSize] = {};
    // One producer (the host's MIDI thread) writes mRingWrite, one consumer (the render
    // thread) writes mRingRead; both count events from the start and never wrap, the slot
    // being the count modulo kRingSize. Reset and Initialize do not touch them: they raise
    // mRingFlushTo to the write count in one atomic step, and the render thread drops what
    // came before it and is still unread. Counts only grow, so a flush point the render thread
    // has already read past never moves the read point back.
    std::atomic<uint64_t> mRingRead{0}, mRingWrite{0};
    std::atomic<uint64_t> mRingFlushTo{0}; // 0: no flush asked for
    // Reset's controllers, delivered by the render thread ahead of the next block's events.
    std::atomic<bool> mResetControllersPending{false};
    int32_t mChannelInfoCount = 0;
    float* mScratch = nullptr;
    uint32_t mScratchFrames = 0;
    bool mUseScratch = false;
    int32_t mEngineChannels = 0; // the count the engine instance was created with
    // Set by the render thread, cleared by Reset on the host's thread, read by GetParameter.
    std::atomic<bool> mRenderedSinceReset{false};
    bool mLocalParamInfo = false;
    bool mBarStartWarned = false;
};
