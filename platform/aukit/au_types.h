// The records, constants and call forms an Audio Unit and its host share. Host and unit are
// built by the same compiler, so records may hold C++ values where the platform passes
// reference-counted objects (strings, arrays, property lists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvar::cf {
// Declared but not defined here, so code that only passes pointers or references needs no more
// than this header.
class PlistValue;
}

using OSStatus = int32_t;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = float;
using AudioChannelLayoutTag = uint32_t;

// Zero is success and the error codes below are negative. They cross the boundary between host and
// unit as plain numbers, so a value must not change on one side alone.
constexpr OSStatus noErr = 0;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
// Also what getPropertyProc returns when the host's buffer is smaller than the value.
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
// The glue's answer to a null handle, a handle with no unit, or a required pointer that is null.
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus memFullErr = -108;

// A scope and an element together address one part of a unit. In the input and output scopes the
// element is the bus number; the global scope uses element 0.
enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
};

// The id alone decides which record the untyped data pointer refers to. The glue compares sizes,
// not types, so host and unit must agree on the type for each id. The numbers have gaps and are
// part of the interface.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_AudioChannelLayout = 19,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
    kAudioUnitProperty_MIDIOutputCallback = 48,
};

enum : uint32_t {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
};

// The constants are unsigned because bit 31 does not fit a signed 32-bit shift. A parameter that
// can be read and written carries 0xC0000000 from the last two flags.
enum : uint32_t {
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_IsHighResolution = 1u << 23,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

// Layout tags: the kind in the high 16 bits, the channel count in the low 16.
enum : AudioChannelLayoutTag {
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
    kAudioChannelLayoutTag_Mono = (100u << 16) | 1,
    // Works out to 101 * 65536 + 2 = 6619138, and masking with 0xFFFF gives the channel count 2
    // back.
    kAudioChannelLayoutTag_Stereo = (101u << 16) | 2,
    // The low half is left at zero for the caller to fill in: OR with 6 for six discrete channels.
    kAudioChannelLayoutTag_DiscreteInOrder = 147u << 16,
};
constexpr uint32_t kAudioChannelLabel_Mono = 42;

// Canonical format: 32-bit float, one buffer per channel.
struct AudioStreamBasicDescription {
    double mSampleRate = 44100.0;
    uint32_t mChannelsPerFrame = 2;
};

struct AudioTimeStamp {
    double mSampleTime = 0;
};

using AudioUnitRenderActionFlags = uint32_t;

// The fields are signed because negative values are wildcards: -1 on both sides means any count as
// long as input and output match. An instrument with no input and stereo output is {0, 2}.
struct AUChannelInfo {
    int16_t inChannels;
    int16_t outChannels;
};

struct AudioChannelDescription {
    uint32_t mChannelLabel;
    uint32_t mChannelFlags;
    float mCoordinates[3];
};
// Two 4-byte integers and three floats, 8 + 12 bytes. Layout sizes are computed from this stride,
// so padding would shift the second and later descriptions.
static_assert(sizeof(AudioChannelDescription) == 20);

// Variable in length: n descriptions take 12 + n * 20 bytes, so two need 52 while sizeof covers
// just one. Assigning the struct copies at most the first description; copy longer layouts by
// their computed size.
struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    uint32_t mChannelBitmap;
    uint32_t mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1]; // as many as the count says
};
static_assert(offsetof(AudioChannelLayout, mChannelDescriptions) == 12);

// The host's description of a parameter. The platform's name string is a std::string here.
struct AudioUnitParameterInfo {
    // Room for 51 characters and the terminating zero.
    char name[52];
    // Makes the record non-trivial: the memory must hold a constructed object before it is
    // assigned to, and a bytewise copy would leave two records owning one string.
    std::string cfNameString;
    uint32_t unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    uint32_t flags;
};

// The host's transport, asked for once per render call. Any callback may be missing.
using HostCallback_GetBeatAndTempo = OSStatus (*)(void* userData, double* currentBeat,
                                                  double* currentTempo);
using HostCallback_GetMusicalTimeLocation = OSStatus (*)(void* userData,
                                                         uint32_t* deltaSampleOffsetToNextBeat,
                                                         float* timeSigNumerator,
                                                         uint32_t* timeSigDenominator,
                                                         double* currentMeasureDownBeat);
using HostCallback_GetTransportState = OSStatus (*)(void* userData, uint8_t* isPlaying,
                                                    uint8_t* transportStateChanged,
                                                    double* currentSampleInTimeLine,
                                                    uint8_t* isCycling, double* cycleStartBeat,
                                                    double* cycleEndBeat);
// Test each pointer before calling it, and pass hostUserData as its first argument.
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
};

struct MIDIPacket {
    uint64_t timeStamp;
    // Number of valid bytes in data. The type can hold more than the array's 256, so a writer has
    // to keep within that bound.
    uint16_t length;
    uint8_t data[256];
};
struct MIDIPacketList {
    uint32_t numPackets;
    // Space for the first packet; a list with numPackets above 1 needs more memory than sizeof
    // gives.
    MIDIPacket packet[1];
};

using AUMIDIOutputCallback = OSStatus (*)(void* userData, const AudioTimeStamp* timeStamp,
                                          uint32_t midiOutNum, const MIDIPacketList* packets);
struct AUMIDIOutputCallbackStruct {
    AUMIDIOutputCallback midiOutputCallback;
    void* userData;
};
// Two 8-byte pointers, so this header compiles for 64-bit targets only.
static_assert(sizeof(AUMIDIOutputCallbackStruct) == 16);

// The Cocoa view: the bundle folder and the name of the factory class, both malloc'ed and
// owned by the host (free).
struct AudioUnitCocoaViewInfo {
    char* mCocoaAUViewBundleLocation;
    // The host looks this name up as an exported function in the unit's executable and calls it to
    // get the view factory.
    char* mCocoaAUViewClass[1];
};
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);

// --- the component's call forms ---

struct AudioComponentDescription {
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

// A unit is reached through the record its factory returned; the record is also the handle.
struct AudioComponentPlugInInterface;
using AudioUnit = AudioComponentPlugInInterface*;
using AudioComponentMethod = void (*)();

// The order of use is Open, then Lookup and the calls it yields, then Close, which frees the
// record itself. Every call takes the record's address as self; the glue casts that address to its
// larger header, which works because the record is the header's first member.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioUnit instance);
    OSStatus (*Close)(void* self);
    AudioComponentMethod (*Lookup)(int16_t selector);
    void* reserved;
};

using AudioComponentFactoryFunction =
    AudioComponentPlugInInterface* (*)(const AudioComponentDescription* description);

// These numbers are what the host passes to Lookup. The older entry adds its own negative
// selectors beside them, so new values here should stay positive.
enum : int16_t {
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRenderSelect = 14,
    kMusicDeviceMIDIEventSelect = 0x0101,
};

using AudioUnitPropertyListenerProc = void (*)(void* userData, AudioUnit unit,
                                               AudioUnitPropertyID id, AudioUnitScope scope,
                                               AudioUnitElement element);

using AudioUnitInitializeProc = OSStatus (*)(void* self);
using AudioUnitUninitializeProc = OSStatus (*)(void* self);
using AudioUnitGetPropertyInfoProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                                  AudioUnitScope scope, AudioUnitElement element,
                                                  uint32_t* size, uint8_t* writable);
using AudioUnitGetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                              AudioUnitScope scope, AudioUnitElement element,
                                              void* data, uint32_t* size);
using AudioUnitSetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                              AudioUnitScope scope, AudioUnitElement element,
                                              const void* data, uint32_t size);
using AudioUnitGetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID id,
                                               AudioUnitScope scope, AudioUnitElement element,
                                               AudioUnitParameterValue* value);
using AudioUnitSetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID id,
                                               AudioUnitScope scope, AudioUnitElement element,
                                               AudioUnitParameterValue value, uint32_t offset);
using AudioUnitResetProc = OSStatus (*)(void* self, AudioUnitScope scope, AudioUnitElement element);
using AudioUnitAddPropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                                      AudioUnitPropertyListenerProc proc,
                                                      void* userData);
// ioData: one pointer per channel of the bus, frames samples each; a null entry asks the unit
// for its own buffer, whose address is written back.
using AudioUnitRenderProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* flags,
                                         const AudioTimeStamp* timeStamp, uint32_t bus,
                                         uint32_t frames, float** ioData, uint32_t channels);
using MusicDeviceMIDIEventProc = OSStatus (*)(void* self, uint32_t status, uint32_t data1,
                                              uint32_t data2, uint32_t offsetSampleFrame);

// The host's call, as the platform's AudioUnitGetProperty.
inline OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* data, uint32_t* size) {
    // Lookup returns an untyped function pointer, and it must be cast to the very signature
    // getPropertyProc has. The unit is dereferenced before anything is checked, so it must not be
    // null.
    auto proc =
        reinterpret_cast<AudioUnitGetPropertyProc>(unit->Lookup(kAudioUnitGetPropertySelect));
    // The handle doubles as self. To read a value of unknown size, call once with null data to
    // learn the size, allocate that much, then call again with the buffer.
    return proc ? proc(unit, id, scope, element, data, size) : kAudio_ParamError;
}
