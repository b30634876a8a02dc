/*
 * Implements the plumbing between a host and a unit: property, parameter, state and render calls
 * are checked here, then answered from stored values or passed to virtual methods. PostConstructor
 * creates the output buses, and until it has run every bus look-up fails. DoInitialize must
 * succeed before DoRender, which binds the host's buffers to a bus and then calls Render. While
 * the unit is initialized, the slice limit and bus count are frozen, and format changes need the
 * unit's consent. Parameter values live in one table guarded by mParameterLock.
 */
#include "platform/aukit/au_base.h"

#include "platform/cf/property_list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

// --- AUOutputElement ---

std::vector<float*>& AUOutputElement::PrepareBuffer(uint32_t frames) {
    // The storage is planar, one channel after the other: 2 channels of 512 frames need 1024
    // floats, with channel 0 at offset 0 and channel 1 at 512.
    const size_t channels = mFormat.mChannelsPerFrame;
    const size_t need = channels * static_cast<size_t>(frames);
    // The storage only grows. A resize may move it, and the spacing depends on frames, so the
    // pointers are rebuilt on every call and earlier ones must not be kept.
    if (mStorage.size() < need)
        mStorage.resize(need);
    mPointers.resize(channels);
    for (size_t c = 0; c < channels; ++c)
        mPointers[c] = mStorage.data() + c * frames;
    return mPointers;
}

void AUOutputElement::SetBufferList(float** data, uint32_t channels, uint32_t frames) {
    // Must come first: it resets pointers left from the previous call and gives each null entry a
    // buffer to fall back on. That fallback is also written into data, so the caller can find the
    // samples.
    PrepareBuffer(frames);
    for (uint32_t c = 0; c < channels && c < mPointers.size(); ++c) {
        if (data[c])
            mPointers[c] = data[c];
        else
            data[c] = mPointers[c];
    }
}

// --- AUBase ---

AUBase::AUBase(AudioUnit instance, uint32_t /*numInputs*/, uint32_t numOutputs,
               uint32_t /*numGroups*/)
    : mInstance(instance), mNumOutputs(numOutputs) {}

AUBase::~AUBase() = default;

// mNumOutputs matters only here; a later ElementCount change resizes mOutputs directly. An
// override must call this version, or the unit has no buses.
void AUBase::PostConstructor() {
    mOutputs.resize(mNumOutputs);
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) {
    return noErr;
}

// The caller must hold mParameterLock, which is not recursive and so cannot be taken again here.
// Without create, a scope and element that were never written give null and the table stays
// unchanged.
AUBase::ParameterMap* AUBase::parameters(AudioUnitScope scope, AudioUnitElement element,
                                         bool create) {
    auto key = std::make_pair(scope, element);
    auto it = mParameters.find(key);
    if (it != mParameters.end())
        return &it->second;
    if (!create)
        return nullptr;
    return &mParameters[key];
}

// An unknown scope or element and an unknown id give the same error, and value is left untouched
// in both cases.
OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue& value) {
    std::lock_guard<std::mutex> lock(mParameterLock);
    ParameterMap* map = parameters(scope, element, false);
    if (!map)
        return kAudioUnitErr_InvalidParameter;
    auto it = map->find(id);
    if (it == map->end())
        return kAudioUnitErr_InvalidParameter;
    value = it->second;
    return noErr;
}

// The scope check relies on the numeric order of the scope constants. bufferOffset is ignored, so
// the value takes effect at once, whatever its position in the slice.
OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue value,
                              uint32_t /*bufferOffset*/) {
    if (scope > kAudioUnitScope_Group)
        return kAudioUnitErr_InvalidScope;
    std::lock_guard<std::mutex> lock(mParameterLock);
    (*parameters(scope, element, true))[id] = value;
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID,
                                          std::vector<std::string>*) {
    return kAudioUnitErr_InvalidProperty;
}

// The count of 0 makes both property calls refuse SupportedNumChannels. An override must accept a
// null info, because GetPropertyInfo asks for the count alone.
uint32_t AUBase::SupportedNumChannels(const AUChannelInfo** info) {
    if (info)
        *info = nullptr;
    return 0;
}

// The rate test is a negated range, so NaN fails it and is refused just like 0 or 5.0e6. An
// override has to call this version or SetStreamFormat itself, or the new format is not stored.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription& /*previous*/,
                                    const AudioStreamBasicDescription& next) {
    if (scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
    AUOutputElement* e = Output(element);
    if (!e)
        return kAudioUnitErr_InvalidElement;
    // Buffers are sized from the channels, and the rate reaches the engine as an int32.
    if (!(next.mSampleRate > 0 && next.mSampleRate <= kMaxSampleRate) ||
        next.mChannelsPerFrame == 0 || next.mChannelsPerFrame > kMaxChannelsPerFrame)
        return kAudioUnitErr_FormatNotSupported;
    e->SetStreamFormat(next);
    return noErr;
}

// Replaces whatever state held. Only the global scope's element 0 is saved, each id as a decimal
// key: parameter 7 at 0.5 becomes "7" with the real 0.5. The "parameters" entry is written even
// when no parameter was ever set.
OSStatus AUBase::SaveState(zelvar::cf::PlistValue& state) {
    using zelvar::cf::PlistValue;
    state = PlistValue::dictionary();
    state.set("version", PlistValue::integer(Version()));
    PlistValue values = PlistValue::dictionary();
    {
        std::lock_guard<std::mutex> lock(mParameterLock);
        if (ParameterMap* map = parameters(kAudioUnitScope_Global, 0, false)) {
            for (auto& [id, v] : *map)
                values.set(std::to_string(id), PlistValue::real(v));
        }
    }
    state.set("parameters", std::move(values));
    return noErr;
}

// Merges rather than replaces: parameters that the list does not name keep their current values,
// and a state without "parameters" succeeds and changes nothing.
OSStatus AUBase::RestoreState(const zelvar::cf::PlistValue& state) {
    if (!state.isDictionary())
        return kAudioUnitErr_InvalidPropertyValue;
    const zelvar::cf::PlistValue* values = state.find("parameters");
    if (!values)
        return noErr;
    if (!values->isDictionary())
        return kAudioUnitErr_InvalidPropertyValue;
    // keys() and items() run in parallel, so one index fetches a key and its value.
    for (size_t i = 0; i < values->keys().size(); ++i) {
        const std::string& key = values->keys()[i];
        const zelvar::cf::PlistValue& v = values->items()[i];
        char* end = nullptr;
        // The whole key must be a number: "12" is taken, while "12a" stops at the 'a' and is
        // skipped. An empty key leaves end on the terminator, so it needs its own test.
        const unsigned long id = std::strtoul(key.c_str(), &end, 10);
        if (key.empty() || *end != '\0' || id > UINT32_MAX)
            continue;
        // Integers are accepted as well as reals; an entry of another kind is skipped without
        // failing the whole restore.
        double value = 0;
        if (v.kind() == zelvar::cf::PlistValue::Kind::Real)
            value = v.real();
        else if (v.kind() == zelvar::cf::PlistValue::Kind::Integer)
            value = static_cast<double>(v.integer());
        else
            continue;
        // Stored directly, as the kit's own values: a unit's SetParameter is not called.
        std::lock_guard<std::mutex> lock(mParameterLock);
        (*parameters(kAudioUnitScope_Global, 0, true))[static_cast<AudioUnitParameterID>(id)] =
            static_cast<float>(value);
    }
    return noErr;
}

// The size reported here is the room GetProperty needs for the same id, so the two switches must
// change together.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, uint32_t& size, bool& writable) {
    writable = false;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        size = sizeof(zelvar::cf::PlistValue*);
        writable = true;
        return scope == kAudioUnitScope_Global ? noErr : kAudioUnitErr_InvalidScope;
    case kAudioUnitProperty_SampleRate:
        size = sizeof(double);
        writable = true;
        return scope == kAudioUnitScope_Output && Output(element) ? noErr
                                                                  : kAudioUnitErr_InvalidElement;
    case kAudioUnitProperty_StreamFormat:
        size = sizeof(AudioStreamBasicDescription);
        writable = true;
        return scope == kAudioUnitScope_Output && Output(element) ? noErr
                                                                  : kAudioUnitErr_InvalidElement;
    case kAudioUnitProperty_ParameterList: {
        std::lock_guard<std::mutex> lock(mParameterLock);
        ParameterMap* map = parameters(scope, element, false);
        // Scopes with no stored parameters report a size of 0 and still succeed.
        size = static_cast<uint32_t>((map ? map->size() : 0) * sizeof(AudioUnitParameterID));
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        size = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_ElementCount:
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_OfflineRender:
        size = sizeof(uint32_t);
        // ElementCount is writable only if the unit says so; the other two properties sharing this
        // case are always reported as writable.
        writable = id != kAudioUnitProperty_ElementCount || BusCountWritable(scope);
        return noErr;
    case kAudioUnitProperty_Latency:
        size = sizeof(double);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const uint32_t n = SupportedNumChannels(nullptr);
        if (n == 0)
            return kAudioUnitErr_InvalidProperty;
        size = n * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        // This is the size of the vector object, not of its strings: the host passes a constructed
        // vector to be filled. The element argument carries the parameter id here, as it does for
        // ParameterInfo.
        size = sizeof(std::vector<std::string>);
        return GetParameterValueStrings(scope, element, nullptr);
    }
    case kAudioUnitProperty_AudioChannelLayout: {
        bool w = false;
        // A null layout asks only for the byte size, and 0 means there is no layout.
        size = GetAudioChannelLayout(scope, element, nullptr, w);
        writable = w;
        return size ? noErr : kAudioUnitErr_InvalidProperty;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags: {
        const uint32_t n = GetChannelLayoutTags(scope, element, nullptr);
        size = n * sizeof(AudioChannelLayoutTag);
        return n ? noErr : kAudioUnitErr_InvalidProperty;
    }
    case kAudioUnitProperty_HostCallbacks:
        size = sizeof(HostCallbackInfo);
        writable = true;
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// No size is passed in, so data must already have the room that GetPropertyInfo reported for the
// same id, scope and element.
OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* data) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        // Like every other property the value is what GetPropertyInfo sized: a pointer, here to
        // a new state the host owns (and deletes), as SetProperty takes one.
        auto state = std::make_unique<zelvar::cf::PlistValue>();
        // Ownership leaves the unique_ptr only on success; if SaveState fails, the new state is
        // freed here and data is not written.
        const OSStatus s = SaveState(*state);
        if (s == noErr) {
            zelvar::cf::PlistValue* out = state.release();
            std::memcpy(data, &out, sizeof out);
        }
        return s;
    }
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        AUOutputElement* e = scope == kAudioUnitScope_Output ? Output(element) : nullptr;
        if (!e)
            return kAudioUnitErr_InvalidElement;
        if (id == kAudioUnitProperty_SampleRate)
            *static_cast<double*>(data) = e->GetStreamFormat().mSampleRate;
        else
            *static_cast<AudioStreamBasicDescription*>(data) = e->GetStreamFormat();
        return noErr;
    }
    case kAudioUnitProperty_ParameterList: {
        std::lock_guard<std::mutex> lock(mParameterLock);
        auto* out = static_cast<AudioUnitParameterID*>(data);
        if (ParameterMap* map = parameters(scope, element, false)) {
            // The map is ordered, so the ids come out ascending.
            for (auto& entry : *map)
                *out++ = entry.first;
        }
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        return GetParameterInfo(scope, element, *static_cast<AudioUnitParameterInfo*>(data));
    case kAudioUnitProperty_ElementCount:
        *static_cast<uint32_t*>(data) = scope == kAudioUnitScope_Output   ? OutputCount()
                                        : scope == kAudioUnitScope_Global ? 1
                                                                          : 0;
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        *static_cast<uint32_t*>(data) = mMaxFramesPerSlice;
        return noErr;
    case kAudioUnitProperty_OfflineRender:
        *static_cast<uint32_t*>(data) = mOfflineRender;
        return noErr;
    case kAudioUnitProperty_Latency:
        *static_cast<double*>(data) = GetLatency();
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* info = nullptr;
        const uint32_t n = SupportedNumChannels(&info);
        // A count without a table is refused too, since the copy below needs both.
        if (n == 0 || !info)
            return kAudioUnitErr_InvalidProperty;
        std::memcpy(data, info, n * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(scope, element,
                                        static_cast<std::vector<std::string>*>(data));
    case kAudioUnitProperty_AudioChannelLayout: {
        bool w = false;
        return GetAudioChannelLayout(scope, element, static_cast<AudioChannelLayout*>(data), w)
                   ? noErr
                   : kAudioUnitErr_InvalidProperty;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags:
        return GetChannelLayoutTags(scope, element, static_cast<AudioChannelLayoutTag*>(data))
                   ? noErr
                   : kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_HostCallbacks:
        *static_cast<HostCallbackInfo*>(data) = mHostCallbacks;
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, uint32_t size) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (size != sizeof(zelvar::cf::PlistValue*) || !data)
            return kAudioUnitErr_InvalidPropertyValue;
        // data points to the host's pointer, hence the double dereference. The state is only read,
        // so the host still owns it afterwards.
        return RestoreState(**static_cast<const zelvar::cf::PlistValue* const*>(data));
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        AUOutputElement* e = scope == kAudioUnitScope_Output ? Output(element) : nullptr;
        if (!e)
            return kAudioUnitErr_InvalidElement;
        // Before initialization a format change always gets past this point; afterwards only if
        // the unit allows it for this bus.
        if (mInitialized && !StreamFormatWritable(scope, element))
            return kAudioUnitErr_PropertyNotWritable;
        // Starting from the current format lets a rate change keep the rest: 44100 with 2
        // channels, set to 48000, stays at 2 channels.
        AudioStreamBasicDescription next = e->GetStreamFormat();
        if (id == kAudioUnitProperty_SampleRate) {
            if (size != sizeof(double))
                return kAudioUnitErr_InvalidPropertyValue;
            std::memcpy(&next.mSampleRate, data, sizeof(double));
        } else {
            if (size != sizeof(AudioStreamBasicDescription))
                return kAudioUnitErr_InvalidPropertyValue;
            std::memcpy(&next, data, sizeof next);
        }
        // A copy, because GetStreamFormat returns a reference into the element and storing the new
        // format would overwrite the old one.
        const AudioStreamBasicDescription previous = e->GetStreamFormat();
        return ChangeStreamFormat(scope, element, previous, next);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (size != sizeof(uint32_t))
            return kAudioUnitErr_InvalidPropertyValue;
        uint32_t n = 0;
        std::memcpy(&n, data, sizeof n);
        // Initialize allocates for this many frames and the engine takes it as an int32.
        if (n == 0 || n > kMaxFramesPerSliceLimit)
            return kAudioUnitErr_InvalidPropertyValue;
        // Checked after the range, so a value such as 0 or 65537 is reported as invalid even while
        // the unit is initialized.
        if (mInitialized)
            return kAudioUnitErr_PropertyNotWritable;
        mMaxFramesPerSlice = n;
        // Sent after the store, so a listener that reads the property back gets the new value.
        PropertyChanged(id, scope, element);
        return noErr;
    }
    case kAudioUnitProperty_ElementCount: {
        if (size != sizeof(uint32_t) || scope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidPropertyValue;
        if (!BusCountWritable(scope) || mInitialized)
            return kAudioUnitErr_PropertyNotWritable;
        uint32_t n = 0;
        std::memcpy(&n, data, sizeof n);
        if (n == 0 || n > 64)
            return kAudioUnitErr_InvalidPropertyValue;
        // Shrinking drops the highest buses with their formats, and growing adds buses with a
        // default format. Element pointers obtained from Output earlier may dangle after this.
        mOutputs.resize(n);
        return noErr;
    }
    case kAudioUnitProperty_OfflineRender:
        if (size != sizeof(uint32_t))
            return kAudioUnitErr_InvalidPropertyValue;
        std::memcpy(&mOfflineRender, data, sizeof(uint32_t));
        return noErr;
    case kAudioUnitProperty_HostCallbacks:
        // A shorter structure is accepted. Clearing the stored one first leaves the callbacks
        // beyond size null, and the CallHost methods report those as unavailable.
        if (size > sizeof(HostCallbackInfo))
            return kAudioUnitErr_InvalidPropertyValue;
        mHostCallbacks = HostCallbackInfo{};
        std::memcpy(&mHostCallbacks, data, size);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Listeners are matched by property id alone; scope and element are passed on, not filtered. A
// callback must not add a listener, because that could invalidate this loop's iterators.
void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element) {
    for (const Listener& l : mListeners) {
        if (l.id == id)
            l.proc(l.userData, mInstance, id, scope, element);
    }
}

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                     void* userData) {
    if (!proc)
        return kAudio_ParamError;
    mListeners.push_back({id, proc, userData});
    return noErr;
}

OSStatus AUBase::CallHostBeatAndTempo(double* beat, double* tempo) {
    if (!mHostCallbacks.beatAndTempoProc)
        return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbacks.beatAndTempoProc(mHostCallbacks.hostUserData, beat, tempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(uint32_t* deltaSampleOffsetToNextBeat,
                                             float* numerator, uint32_t* denominator,
                                             double* downBeat) {
    if (!mHostCallbacks.musicalTimeLocationProc)
        return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbacks.musicalTimeLocationProc(
        mHostCallbacks.hostUserData, deltaSampleOffsetToNextBeat, numerator, denominator, downBeat);
}

OSStatus AUBase::CallHostTransportState(bool* playing, bool* changed, double* sampleInTimeLine,
                                        bool* cycling, double* cycleStart, double* cycleEnd) {
    if (!mHostCallbacks.transportStateProc)
        return kAudioUnitErr_CannotDoInCurrentContext;
    // The callback writes its flags as bytes, so locals receive them and are converted. They are
    // always supplied, which lets callers pass null for any of the three flags; the other pointers
    // go through as given.
    uint8_t p = 0, ch = 0, cy = 0;
    const OSStatus s = mHostCallbacks.transportStateProc(
        mHostCallbacks.hostUserData, &p, &ch, sampleInTimeLine, &cy, cycleStart, cycleEnd);
    // On an error the caller's flags keep their old values.
    if (s == noErr) {
        if (playing)
            *playing = p != 0;
        if (changed)
            *changed = ch != 0;
        if (cycling)
            *cycling = cy != 0;
    }
    return s;
}

// Repeated calls do nothing. After a failure the unit stays uninitialized and Cleanup will not
// run, so Initialize must itself release what it had acquired. IsInitialized is still false while
// Initialize runs.
OSStatus AUBase::DoInitialize() {
    if (mInitialized)
        return noErr;
    const OSStatus s = Initialize();
    if (s == noErr)
        mInitialized = true;
    return s;
}

OSStatus AUBase::DoUninitialize() {
    if (mInitialized) {
        // The flag is cleared afterwards, so IsInitialized still returns true inside Cleanup.
        Cleanup();
        mInitialized = false;
    }
    return noErr;
}

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                          uint32_t bus, uint32_t frames, float** ioData, uint32_t channels) {
    if (!mInitialized)
        return kAudioUnitErr_Uninitialized;
    // The limit itself is allowed: with the default, 1156 frames render and 1157 are refused.
    if (frames > mMaxFramesPerSlice)
        return kAudioUnitErr_TooManyFramesToProcess;
    AUOutputElement* e = Output(bus);
    if (!e)
        return kAudioUnitErr_InvalidElement;
    // The pointer table is required, although its entries may be null, and its channel count must
    // match the bus's format exactly.
    if (!ioData || channels != e->GetStreamFormat().mChannelsPerFrame)
        return kAudio_ParamError;
    // Only the requested bus is bound. Render is not told its number and finds the buffers through
    // the output elements.
    e->SetBufferList(ioData, channels, frames);
    return Render(flags, timeStamp, frames);
}

// --- MusicDeviceBase ---

OSStatus MusicDeviceBase::MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2,
                                    uint32_t offsetFrame) {
    // Status 0x93 splits into type 0x90 and channel 3. A value below 0x80 is not a status byte,
    // and 0xF8 masks to 0xF0, so both are dropped and still report success.
    const uint8_t type = static_cast<uint8_t>(status & 0xF0);
    if (type < 0x80 || type == 0xF0)
        return noErr;
    return HandleMidiEvent(type, static_cast<uint8_t>(status & 0x0F),
                           static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F),
                           offsetFrame);
}
