// The component glue: the factory block a host receives, the selector lookup that turns the
// host's calls into AUBase operations, the older selector-based entry, and the process-wide
// lock under which units are opened.
#pragma once

#include "platform/aukit/au_base.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace aukit {

// Units of one process are opened, and their shared state changed, under this lock.
std::recursive_mutex& componentOpenLock();

// The status an exception thrown while opening a unit becomes: the value of a thrown
// integer or OSStatus, memFullErr for an exhausted allocation, -1 for anything else.
OSStatus statusOfCurrentException();

// What the factory allocates: the interface record first (its address is the unit's handle),
// then the construct and destruct hooks, then the unit's storage.
struct PlugInHeader {
    AudioComponentPlugInInterface iface;
    void (*construct)(void* storage, AudioUnit instance);
    void (*destruct)(void* storage);
    AUBase* unit; // set once constructed
    void* pad;
};

// The unit behind a handle; null before open and after close.
AUBase* unitOf(void* self);

// Open: constructs the unit in place and runs PostConstructor, under the open lock.
OSStatus plugInOpen(void* self, AudioUnit instance);
// Close: destroys the unit and frees the block.
OSStatus plugInClose(void* self);

} // namespace aukit

// The lookup of a music device: every selector of au_types.h.
AudioComponentMethod AUMusicLookup(int16_t selector);

namespace aukit {

template <class Unit> struct PlugInBlock {
    PlugInHeader header;
    alignas(alignof(Unit)) unsigned char storage[sizeof(Unit)];
};

// The factory: a block that is not zero-filled, as a host's allocator gives it.
template <AudioComponentMethod (*Lookup)(int16_t), class Unit> struct APFactory {
    static void construct(void* storage, AudioUnit instance) { new (storage) Unit(instance); }
    static void destruct(void* storage) { static_cast<Unit*>(storage)->~Unit(); }
    static_assert(offsetof(PlugInBlock<Unit>, storage) == sizeof(PlugInHeader),
                  "plugInOpen finds the storage right after the header");
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription*) {
        auto* block = static_cast<PlugInBlock<Unit>*>(std::malloc(sizeof(PlugInBlock<Unit>)));
        if (!block)
            return nullptr;
        block->header.iface.Open = &plugInOpen;
        block->header.iface.Close = &plugInClose;
        block->header.iface.Lookup = Lookup;
        block->header.iface.reserved = nullptr;
        block->header.construct = &construct;
        block->header.destruct = &destruct;
        block->header.unit = nullptr;
        block->header.pad = nullptr;
        return &block->header.iface;
    }
};

} // namespace aukit

// --- the selector-based entry of older hosts ---

struct ComponentParameters {
    int16_t what;    // selector
    void* params[8]; // the call's arguments, in order
};

enum : int16_t {
    kComponentOpenSelect = -1,  // params[0]: the handle the host names the unit by
    kComponentCloseSelect = -2, // storage: the unit
    kComponentVersionSelect = -4,
};
constexpr OSStatus badComponentSelector = -2147450878;

namespace aukit {

// Dispatches one call. Open allocates the unit (memory not zero-filled) under the open lock
// and stores it through storage (a Unit**); every other selector finds the unit in storage.
template <class Unit> OSStatus ComponentEntryPoint(ComponentParameters* p, void* storage) {
    if (!p)
        return kAudio_ParamError;
    if (p->what == kComponentOpenSelect) {
        std::lock_guard<std::recursive_mutex> lock(componentOpenLock());
        void* memory = nullptr;
        Unit* unit = nullptr;
        try {
            memory = ::operator new(sizeof(Unit));
            unit = new (memory) Unit(static_cast<AudioUnit>(p->params[0]));
            memory = nullptr;
            unit->PostConstructor();
        } catch (...) {
            const OSStatus s = statusOfCurrentException();
            if (unit)
                delete unit;
            ::operator delete(memory);
            return s;
        }
        *static_cast<Unit**>(storage) = unit;
        return noErr;
    }
    Unit* unit = static_cast<Unit*>(storage);
    if (!unit)
        return kAudio_ParamError;
    switch (p->what) {
    case kComponentCloseSelect:
        delete unit;
        return noErr;
    case kComponentVersionSelect:
        return unit->Version();
    case kAudioUnitInitializeSelect:
        return unit->DoInitialize();
    case kAudioUnitUninitializeSelect:
        return unit->DoUninitialize();
    case kAudioUnitResetSelect:
        return unit->Reset(
            static_cast<AudioUnitScope>(reinterpret_cast<uintptr_t>(p->params[0])),
            static_cast<AudioUnitElement>(reinterpret_cast<uintptr_t>(p->params[1])));
    case kMusicDeviceMIDIEventSelect:
        return unit->MIDIEvent(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->params[0])),
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->params[1])),
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->params[2])),
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->params[3])));
    default:
        return badComponentSelector;
    }
}

} // namespace aukit
