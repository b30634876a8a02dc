/*
 * Loads a plug-in's executable from its bundle folder and drives one unit made by its factory.
 * PlugInBundle::load finds the factory, HostedUnit::open calls it and opens the record it returns,
 * and later calls go through functions looked up in that record by selector. What comes back stays
 * in the HostedUnit: samples in mOut, MIDI in midiOut, property changes in notices. mSampleTime
 * carries the timeline from one render to the next. The unit is handed raw pointers to the
 * HostedUnit and the HostTransport, so both must stay alive while it can call back.
 */
#include "platform/aukit/host_harness.h"

#include "platform/cf/cf_bundle.h"
#include "platform/cf/cf_url.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace aukit {

namespace {

// A missing key, a value of another kind and an empty text all give null, so callers need one
// test. The result points into dict and is valid only as long as dict is.
const zelvar::cf::PlistValue* stringEntry(const zelvar::cf::PlistValue& dict,
                                          const std::string& key) {
    const zelvar::cf::PlistValue* v = dict.find(key);
    return v && v->isString() && !v->text().empty() ? v : nullptr;
}

} // namespace

// Each stage that fails writes its own reason to error and returns null, and the half-filled
// bundle goes with its unique_ptr. On success error is left as it was.
std::unique_ptr<PlugInBundle> PlugInBundle::load(const std::string& folder, std::string& error) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        reinterpret_cast<const uint8_t*>(folder.data()), static_cast<CFIndex>(folder.size()), true);
    CFBundleRef bundle = CFBundleCreate(url);
    // The bundle copies the path text out of the URL, so the URL can go at once, whether or not a
    // bundle was made.
    CFRelease(url);
    if (!bundle) {
        error = "no bundle folder at " + folder;
        return nullptr;
    }
    zelvar::cf::PlistValue info;
    // The result is only tested after the folder has been copied and the bundle released: the
    // error text needs the folder, and one CFRelease then serves both outcomes.
    const bool haveInfo = zelvar::cf::copyBundleInfoDictionary(bundle, info);
    auto b = std::unique_ptr<PlugInBundle>(new PlugInBundle);
    b->mFolder = bundle->folder();
    CFRelease(bundle);
    if (!haveInfo) {
        error = b->mFolder + ": no readable Contents/Info.plist";
        return nullptr;
    }
    const zelvar::cf::PlistValue* exe = stringEntry(info, "CFBundleExecutable");
    // The name is appended to Contents/MacOS/ below, so one with a slash, such as "../x", would
    // lead to Contents/x. It is refused like a missing name.
    if (!exe || exe->text().find('/') != std::string::npos) {
        error = b->mFolder + ": Info.plist names no executable";
        return nullptr;
    }
    std::string factoryName;
    // Only the first AudioComponents entry is consulted. The kind and emptiness tests must come
    // before items()[0]. A list that is absent, empty or of the wrong shape leaves factoryName
    // empty and ends in the error below.
    if (const zelvar::cf::PlistValue* comps = info.find("AudioComponents");
        comps && comps->kind() == zelvar::cf::PlistValue::Kind::Array && !comps->items().empty() &&
        comps->items()[0].isDictionary()) {
        if (const zelvar::cf::PlistValue* f = stringEntry(comps->items()[0], "factoryFunction"))
            factoryName = f->text();
    }
    if (factoryName.empty()) {
        error = b->mFolder + ": Info.plist names no factory function";
        return nullptr;
    }
    b->mExecutable = b->mFolder + "/Contents/MacOS/" + exe->text();
    // RTLD_NOW makes unresolved symbols fail here, with a message, and not at some later call.
    // RTLD_LOCAL keeps the plug-in's symbols from satisfying those of libraries loaded later, so
    // two plug-ins may export the same factory name.
    b->mHandle = dlopen(b->mExecutable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!b->mHandle) {
        // dlerror clears its message when read and may return null, so it is called once and the
        // result kept.
        const char* why = dlerror();
        error = "cannot open " + b->mExecutable + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    b->mFactory =
        reinterpret_cast<AudioComponentFactoryFunction>(dlsym(b->mHandle, factoryName.c_str()));
    if (!b->mFactory) {
        error = b->mExecutable + " does not export " + factoryName;
        return nullptr;
    }
    return b;
}

void* PlugInBundle::symbol(const std::string& name) const {
    return mHandle ? dlsym(mHandle, name.c_str()) : nullptr;
}

std::unique_ptr<HostedUnit> HostedUnit::open(const PlugInBundle& bundle, OSStatus& status) {
    AudioComponentDescription desc{};
    desc.componentType = 0x61756d75; // 'aumu'
    AudioComponentPlugInInterface* iface = bundle.factory()(&desc);
    // The factory has no status of its own, so a null record is reported as memFullErr.
    if (!iface) {
        status = memFullErr;
        return nullptr;
    }
    // The record is passed both as itself and as the instance, because the same pointer serves as
    // mUnit in the calls that follow.
    status = iface->Open(iface, iface);
    if (status != noErr) {
        // No HostedUnit exists yet whose destructor would do this, so a record that failed to open
        // is closed here.
        iface->Close(iface);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    auto u = std::unique_ptr<HostedUnit>(new HostedUnit);
    u->mUnit = iface;
    return u;
}

// Closing does not uninitialize first; a caller that wants that step calls uninitialize() itself.
HostedUnit::~HostedUnit() {
    if (mUnit)
        mUnit->Close(mUnit);
}

OSStatus HostedUnit::initialize() {
    return lookup<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(mUnit);
}

OSStatus HostedUnit::uninitialize() {
    return lookup<AudioUnitUninitializeProc>(kAudioUnitUninitializeSelect)(mUnit);
}

OSStatus HostedUnit::reset() {
    return lookup<AudioUnitResetProc>(kAudioUnitResetSelect)(mUnit, kAudioUnitScope_Global, 0);
}

OSStatus HostedUnit::setOutputFormat(uint32_t bus, double sampleRate, uint32_t channels) {
    AudioStreamBasicDescription f{sampleRate, channels};
    return setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, bus, &f, sizeof f);
}

OSStatus HostedUnit::setMaxFramesPerSlice(uint32_t frames) {
    return setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                       sizeof frames);
}

namespace {

// ud is the HostTransport given to setTransport, read afresh at each call, so a changed beat or
// tempo is seen without installing the callbacks again. A null output pointer is skipped. The
// values are written even when answer is an error.
OSStatus beatAndTempo(void* ud, double* beat, double* tempo) {
    auto* t = static_cast<HostTransport*>(ud);
    if (beat)
        *beat = t->beat;
    if (tempo)
        *tempo = t->tempo;
    return t->answer;
}

OSStatus musicalTime(void* ud, uint32_t* delta, float* num, uint32_t* den, double* downBeat) {
    auto* t = static_cast<HostTransport*>(ud);
    // HostTransport has no field for this value, so the unit is told 0.
    if (delta)
        *delta = 0;
    if (num)
        *num = t->numerator;
    if (den)
        *den = t->denominator;
    if (downBeat)
        *downBeat = t->downBeat;
    return t->answer;
}

OSStatus transportState(void* ud, uint8_t* playing, uint8_t* changed, double* sample,
                        uint8_t* cycling, double* start, double* end) {
    auto* t = static_cast<HostTransport*>(ud);
    if (playing)
        *playing = t->playing;
    if (changed)
        *changed = t->changed;
    if (sample)
        *sample = t->sampleInTimeLine;
    if (cycling)
        *cycling = t->cycling;
    if (start)
        *start = t->cycleStart;
    if (end)
        *end = t->cycleEnd;
    return t->answer;
}

} // namespace

// The has... flags are read only here: changing one later takes effect with the next setTransport,
// while the other fields are read live by the callbacks. A callback that is left out stays null in
// the zeroed record, and a null t leaves out all three.
OSStatus HostedUnit::setTransport(HostTransport* t) {
    HostCallbackInfo info{};
    info.hostUserData = t;
    if (t && t->hasBeatAndTempo)
        info.beatAndTempoProc = &beatAndTempo;
    if (t && t->hasMusicalTime)
        info.musicalTimeLocationProc = &musicalTime;
    if (t && t->hasTransportState)
        info.transportStateProc = &transportState;
    return setProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                       sizeof info);
}

// Copies the first packet only and notes how many the list held: a list of three packets adds one
// entry with packetsInList 3. The bytes are copied because the list belongs to the unit. A null or
// empty list adds nothing. Entries pile up until the caller clears midiOut.
OSStatus HostedUnit::midiOutput(void* userData, const AudioTimeStamp*, uint32_t,
                                const MIDIPacketList* list) {
    auto* self = static_cast<HostedUnit*>(userData);
    if (list && list->numPackets > 0) {
        const MIDIPacket& p = list->packet[0];
        self->midiOut.push_back(
            {p.timeStamp, std::vector<uint8_t>(p.data, p.data + p.length), list->numPackets});
    }
    return noErr;
}

OSStatus HostedUnit::listenToMidiOutput() {
    // The unit keeps this as a raw pointer. HostedUnit cannot be copied and lives on the heap, so
    // its address holds even when the owning unique_ptr is moved.
    AUMIDIOutputCallbackStruct cb{&HostedUnit::midiOutput, this};
    return setProperty(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &cb,
                       sizeof cb);
}

// frame is the event's offset within the next slice, so send the event before the render that
// should contain it.
OSStatus HostedUnit::midi(uint8_t status, uint8_t data1, uint8_t data2, uint32_t frame) {
    return lookup<MusicDeviceMIDIEventProc>(kMusicDeviceMIDIEventSelect)(mUnit, status, data1,
                                                                         data2, frame);
}

// Asks the unit for the bus's current channel count and sizes the buffers to it: 2 channels and
// 512 frames give two vectors of 512 samples. If the query fails, the previous output and the
// sample time stay as they were.
OSStatus HostedUnit::render(uint32_t frames, uint32_t bus) {
    AudioStreamBasicDescription f{};
    uint32_t size = sizeof f;
    OSStatus s =
        getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, bus, &f, size);
    if (s != noErr)
        return s;
    // Fresh buffers hold -1, so that a unit that leaves samples unwritten shows.
    mOut.assign(f.mChannelsPerFrame, std::vector<float>(frames, -1.0f));
    // Refilled on every render, since assign may have moved the sample storage.
    mPointers.resize(f.mChannelsPerFrame);
    for (uint32_t c = 0; c < f.mChannelsPerFrame; ++c)
        mPointers[c] = mOut[c].data();
    return renderInto(frames, mPointers.data(), f.mChannelsPerFrame, bus);
}

OSStatus HostedUnit::renderInto(uint32_t frames, float** channels, uint32_t count, uint32_t bus) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts{mSampleTime};
    const OSStatus s = lookup<AudioUnitRenderProc>(kAudioUnitRenderSelect)(mUnit, &flags, &ts, bus,
                                                                           frames, channels, count);
    // Time advances even when the unit returns an error. Three slices of 512 frames are stamped 0,
    // 512 and 1024, whether they came through render() or directly. reset() does not set it back.
    mSampleTime += frames;
    return s;
}

OSStatus HostedUnit::getParameter(AudioUnitParameterID id, float& value) {
    return lookup<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect)(
        mUnit, id, kAudioUnitScope_Global, 0, &value);
}

OSStatus HostedUnit::setParameter(AudioUnitParameterID id, float value) {
    return lookup<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect)(
        mUnit, id, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus HostedUnit::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, uint32_t& size, bool& writable) {
    // The unit reports this flag as a byte. Starting from 0 makes writable false when the unit
    // fails without setting it.
    uint8_t w = 0;
    const OSStatus s = lookup<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect)(
        mUnit, id, scope, element, &size, &w);
    writable = w != 0;
    return s;
}

// size goes in as the capacity of data and comes back as the size of the value, so set it before
// each call.
OSStatus HostedUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* data, uint32_t& size) {
    return AudioUnitGetProperty(mUnit, id, scope, element, data, &size);
}

OSStatus HostedUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* data, uint32_t size) {
    return lookup<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect)(mUnit, id, scope, element,
                                                                         data, size);
}

// The property's value is a pointer to a dictionary, hence the size of a pointer. state is
// replaced only on success with a dictionary returned; otherwise it keeps its content.
OSStatus HostedUnit::saveState(zelvar::cf::PlistValue& state) {
    zelvar::cf::PlistValue* saved = nullptr;
    uint32_t size = sizeof saved;
    const OSStatus s =
        getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, size);
    if (s == noErr && saved)
        state = std::move(*saved);
    delete saved; // the host owns the state it was given
    return s;
}

OSStatus HostedUnit::restoreState(const zelvar::cf::PlistValue& state) {
    // The value is again a pointer, so the address of p is passed and not that of the dictionary.
    // Unlike in saveState, the dictionary stays the caller's.
    const zelvar::cf::PlistValue* p = &state;
    return setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &p, sizeof p);
}

// Records which property changed, not its new value; read that with getProperty.
void HostedUnit::propertyListener(void* userData, AudioUnit, AudioUnitPropertyID id,
                                  AudioUnitScope scope, AudioUnitElement element) {
    static_cast<HostedUnit*>(userData)->notices.push_back({id, scope, element});
}

OSStatus HostedUnit::listenToProperty(AudioUnitPropertyID id) {
    return lookup<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect)(
        mUnit, id, &HostedUnit::propertyListener, this);
}

// bundle must be the one this unit was opened from, as the view's class name is looked up as an
// exported function of its executable. bundleLocation is filled even when that function is not
// found.
std::unique_ptr<CocoaUIBase> HostedUnit::cocoaViewFactory(const PlugInBundle& bundle,
                                                          std::string* bundleLocation) {
    AudioUnitCocoaViewInfo info{};
    uint32_t size = sizeof info;
    if (getProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, size) != noErr)
        return nullptr;
    // Both texts are copied before the unit's allocations are freed. They are the host's to free,
    // and free accepts the null of an absent one.
    std::string location = info.mCocoaAUViewBundleLocation ? info.mCocoaAUViewBundleLocation : "";
    std::string className = info.mCocoaAUViewClass[0] ? info.mCocoaAUViewClass[0] : "";
    std::free(info.mCocoaAUViewBundleLocation);
    std::free(info.mCocoaAUViewClass[0]);
    if (bundleLocation)
        *bundleLocation = location;
    auto make = reinterpret_cast<AUCocoaViewFactoryFunction>(bundle.symbol(className));
    return make ? std::unique_ptr<CocoaUIBase>(make()) : nullptr;
}

} // namespace aukit
