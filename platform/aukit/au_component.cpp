/*
 * Turns the calls a host makes on a factory-made handle into operations on the C++ unit stored
 * behind it. Opening builds the unit in the block's raw storage under the process-wide lock and
 * reports a failure as a status. After that the host asks the lookup for one function per
 * selector, and each function finds the unit through the handle before it forwards the call. A
 * handle without a unit gets kAudio_ParamError. Closing frees the block, so the handle must not be
 * used afterwards.
 */
#include "platform/aukit/au_component.h"

#include <cstdint>

namespace aukit {

// Recursive, so a unit whose construction opens another unit on the same thread does not deadlock.
std::recursive_mutex& componentOpenLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Must be called inside a catch block: with no exception in flight the bare throw ends the
// process. A thrown -10868 lands in the int handler and comes back unchanged, while a thrown long
// is not converted to int and gives -1.
OSStatus statusOfCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (int value) {
        return value;
    } catch (...) {
        return -1;
    }
}

AUBase* unitOf(void* self) {
    return self ? static_cast<PlugInHeader*>(self)->unit : nullptr;
}

OSStatus plugInOpen(void* self, AudioUnit instance) {
    auto* header = static_cast<PlugInHeader*>(self);
    if (!header)
        return kAudio_ParamError;
    std::lock_guard<std::recursive_mutex> lock(componentOpenLock());
    void* storage = reinterpret_cast<unsigned char*>(self) + sizeof(PlugInHeader);
    header->unit = nullptr;
    bool constructed = false;
    try {
        // If this throws there is no unit to destroy; constructed is still false and the handler
        // skips destruct.
        header->construct(storage, instance);
        constructed = true;
        // The storage address is reread as an AUBase without adjustment, so AUBase has to sit at
        // the very start of the unit type.
        AUBase* unit = static_cast<AUBase*>(static_cast<void*>(storage));
        // Set before PostConstructor so that a call arriving through the handle meanwhile already
        // finds the unit.
        header->unit = unit;
        unit->PostConstructor();
    } catch (...) {
        if (constructed)
            header->destruct(storage);
        header->unit = nullptr;
        return statusOfCurrentException();
    }
    return noErr;
}

// A block that was never opened, or whose open failed, has a null unit and is only freed. The free
// pairs with the factory's malloc.
OSStatus plugInClose(void* self) {
    auto* header = static_cast<PlugInHeader*>(self);
    if (!header)
        return kAudio_ParamError;
    if (header->unit)
        header->destruct(reinterpret_cast<unsigned char*>(self) + sizeof(PlugInHeader));
    std::free(self);
    return noErr;
}

} // namespace aukit

namespace {

OSStatus initializeProc(void* self) {
    AUBase* u = aukit::unitOf(self);
    return u ? u->DoInitialize() : kAudio_ParamError;
}
OSStatus uninitializeProc(void* self) {
    AUBase* u = aukit::unitOf(self);
    return u ? u->DoUninitialize() : kAudio_ParamError;
}
OSStatus getPropertyInfoProc(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element, uint32_t* size, uint8_t* writable) {
    AUBase* u = aukit::unitOf(self);
    if (!u)
        return kAudio_ParamError;
    uint32_t s = 0;
    bool w = false;
    const OSStatus r = u->GetPropertyInfo(id, scope, element, s, w);
    if (size)
        *size = s;
    if (writable)
        *writable = w ? 1 : 0;
    return r;
}
// size is the buffer's capacity going in and the value's size coming back. For a 4-byte value,
// null data just reports 4, a capacity of 2 is refused, and a capacity of 8 succeeds and is
// lowered to 4.
OSStatus getPropertyProc(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                         AudioUnitElement element, void* data, uint32_t* size) {
    AUBase* u = aukit::unitOf(self);
    if (!u || !size)
        return kAudio_ParamError;
    uint32_t need = 0;
    bool w = false;
    OSStatus r = u->GetPropertyInfo(id, scope, element, need, w);
    if (r != noErr)
        return r;
    if (!data) {
        *size = need;
        return noErr;
    }
    // The host's buffer must hold the whole value: a unit never writes past it.
    if (*size < need)
        return kAudioUnitErr_InvalidPropertyValue;
    r = u->GetProperty(id, scope, element, data);
    if (r == noErr)
        *size = need;
    return r;
}
OSStatus setPropertyProc(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                         AudioUnitElement element, const void* data, uint32_t size) {
    AUBase* u = aukit::unitOf(self);
    if (!u || (!data && size))
        return kAudio_ParamError;
    return u->SetProperty(id, scope, element, data, size);
}
OSStatus getParameterProc(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                          AudioUnitElement element, AudioUnitParameterValue* value) {
    AUBase* u = aukit::unitOf(self);
    if (!u || !value)
        return kAudio_ParamError;
    return u->GetParameter(id, scope, element, *value);
}
OSStatus setParameterProc(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                          AudioUnitElement element, AudioUnitParameterValue value,
                          uint32_t offset) {
    AUBase* u = aukit::unitOf(self);
    return u ? u->SetParameter(id, scope, element, value, offset) : kAudio_ParamError;
}
OSStatus resetProc(void* self, AudioUnitScope scope, AudioUnitElement element) {
    AUBase* u = aukit::unitOf(self);
    return u ? u->Reset(scope, element) : kAudio_ParamError;
}
OSStatus addPropertyListenerProc(void* self, AudioUnitPropertyID id,
                                 AudioUnitPropertyListenerProc proc, void* userData) {
    AUBase* u = aukit::unitOf(self);
    return u ? u->AddPropertyListener(id, proc, userData) : kAudio_ParamError;
}
OSStatus renderProc(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                    uint32_t bus, uint32_t frames, float** ioData, uint32_t channels) {
    AUBase* u = aukit::unitOf(self);
    if (!u || !ts)
        return kAudio_ParamError;
    AudioUnitRenderActionFlags none = 0;
    return u->DoRender(flags ? *flags : none, *ts, bus, frames, ioData, channels);
}
OSStatus midiEventProc(void* self, uint32_t status, uint32_t data1, uint32_t data2,
                       uint32_t offset) {
    // The cast yields null both for a missing unit and for one that is not a MusicDeviceBase, so
    // one check covers both.
    auto* u = dynamic_cast<MusicDeviceBase*>(aukit::unitOf(self));
    return u ? u->MIDIEvent(status, data1, data2, offset) : kAudio_ParamError;
}

// Erases the signature; the caller must cast back to the selector's exact function type before
// calling.
template <class F> AudioComponentMethod method(F f) {
    return reinterpret_cast<AudioComponentMethod>(f);
}

} // namespace

AudioComponentMethod AUMusicLookup(int16_t selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect:
        return method(&initializeProc);
    case kAudioUnitUninitializeSelect:
        return method(&uninitializeProc);
    case kAudioUnitGetPropertyInfoSelect:
        return method(&getPropertyInfoProc);
    case kAudioUnitGetPropertySelect:
        return method(&getPropertyProc);
    case kAudioUnitSetPropertySelect:
        return method(&setPropertyProc);
    case kAudioUnitGetParameterSelect:
        return method(&getParameterProc);
    case kAudioUnitSetParameterSelect:
        return method(&setParameterProc);
    case kAudioUnitResetSelect:
        return method(&resetProc);
    case kAudioUnitAddPropertyListenerSelect:
        return method(&addPropertyListenerProc);
    case kAudioUnitRenderSelect:
        return method(&renderProc);
    case kMusicDeviceMIDIEventSelect:
        return method(&midiEventProc);
    default:
        // A selector without a case, such as 8, gives null, and the host has to test for it.
        return nullptr;
    }
}
