// The bundle's exports: the component factory, the selector-based entry, the Carbon view's
// entry (a view that shows nothing) and the Cocoa view factory, found by its class name.
#include "audiounit/cocoa_view.h"
#include "audiounit/sampler_au.h"
#include "platform/aukit/au_component.h"

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

ZV_EXPORT AudioComponentPlugInInterface* SamplerAUFactory(const AudioComponentDescription* desc) {
    return aukit::APFactory<AUMusicLookup, SamplerAU>::Factory(desc);
}

ZV_EXPORT OSStatus SamplerAUEntry(ComponentParameters* params, void* storage) {
    return aukit::ComponentEntryPoint<SamplerAU>(params, storage);
}

namespace {

// The Carbon view: constructed, answers open and close, draws nothing.
class SamplerAUView {
public:
    explicit SamplerAUView(AudioUnit) {}
    void PostConstructor() {}
    OSStatus Version() { return 0; }
    OSStatus DoInitialize() { return noErr; }
    OSStatus DoUninitialize() { return noErr; }
    OSStatus Reset(AudioUnitScope, AudioUnitElement) { return noErr; }
    OSStatus MIDIEvent(uint32_t, uint32_t, uint32_t, uint32_t) { return noErr; }
    OSStatus CreateUI(float, float) { return noErr; }
};

} // namespace

ZV_EXPORT OSStatus SamplerAUViewEntry(ComponentParameters* params, void* storage) {
    return aukit::ComponentEntryPoint<SamplerAUView>(params, storage);
}

ZV_EXPORT aukit::CocoaUIBase* ZelvarBrassoonVIMOCocoaViewFactory() {
    return new CocoaViewFactoryClass;
}
