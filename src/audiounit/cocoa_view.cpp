/*
 * Tells a host where the plug-in's Cocoa view lives, then builds that view around one owned by the
 * engine. The factory reads the engine's entry point, instance and setup path from the audio unit,
 * creates an engine view and hands its ticket to the Cocoa view. Moving into a window places and
 * attaches the engine view; leaving detaches and destroys it, and a later window gets a new one
 * made from the stored path.
 */
#include "audiounit/cocoa_view.h"

#include "audiounit/sampler_au.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace zelvar::brassoon {

std::string getAUBundleURL() {
    Dl_info info{};
    // The function's own address identifies the binary it was loaded from. Dropping three path
    // components leads from /X/A.component/Contents/MacOS/A to /X/A.component; a path too short
    // for that gives an empty string.
    if (dladdr(reinterpret_cast<void*>(&getAUBundleURL), &info) == 0 || !info.dli_fname)
        return std::string();
    std::string path = info.dli_fname;
    for (int i = 0; i < 3; ++i) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return std::string();
        path.resize(slash);
    }
    return path;
}

OSStatus cocoaViewInfo(AudioUnitCocoaViewInfo& info) {
    const std::string folder = getAUBundleURL();
    if (folder.empty())
        return kAudioUnitErr_InvalidProperty;
    char* location = strdup(folder.c_str());
    char* name = strdup(kFactoryClassName);
    // If either copy failed, both are freed (free accepts null) and info stays untouched. On
    // success the strings stay allocated for whoever receives info.
    if (!location || !name) {
        std::free(location);
        std::free(name);
        return kAudioUnitErr_InvalidProperty;
    }
    info.mCocoaAUViewBundleLocation = location;
    info.mCocoaAUViewClass[0] = name;
    return noErr;
}

} // namespace zelvar::brassoon

void ZelvarBrassoonVIMOCocoaView::setViewPath(const char* path) {
    std::memset(_viewPath, 0, sizeof _viewPath);
    // Copying at most one byte less than the buffer keeps the zero from memset as terminator; a
    // longer path is cut.
    if (path)
        std::memcpy(_viewPath, path, strnlen(path, sizeof _viewPath - 1));
}

void ZelvarBrassoonVIMOCocoaView::removeEngineView() {
    if (_proc) {
        _proc(_engineTicket, zelvar::kVimoDetachView, _viewTicket, nullptr, nullptr, 0, 0, 0, 0);
        _proc(_viewTicket, zelvar::kVimoDestroyView, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    }
    _viewAdded = false;
    // Clearing the ticket makes the next move into a window create a new engine view instead of
    // using the destroyed one.
    _viewTicket = nullptr;
}

void ZelvarBrassoonVIMOCocoaView::viewWillMoveToWindow(aukit::Window* window) {
    if (!window) {
        if (_viewAdded)
            removeEngineView();
        return;
    }
    if (!_proc)
        return;
    if (_viewAdded)
        removeEngineView();
    // On the first showing the ticket from the factory is still held, so nothing is created here.
    if (!_viewTicket)
        _proc(nullptr, zelvar::kVimoCreateView, _viewPath, &_viewTicket, _engineTicket, 0, 1, 0, 0);
    double scale = 1.0;
    if (!window->backingScaleFactor(scale))
        scale = 1.0;
    // A scale of 2.0 sends flags 3 with 2.0, while a scale of 1.0 sends flags 1.
    const int32_t flags = scale != 1.0 ? 3 : 1;
    _proc(_viewTicket, zelvar::kVimoPlaceView, this, nullptr, nullptr, 1, 0, flags,
          static_cast<float>(scale));
    _proc(_engineTicket, zelvar::kVimoAttachView, _viewTicket, nullptr, nullptr, 0, 0, 0, 0);
    EngineViewObject* engineView = nullptr;
    _proc(_viewTicket, zelvar::kVimoViewObject, &engineView, nullptr, nullptr, 0, 0, 0, 0);
    if (engineView)
        setFrame(engineView->frame);
    _viewAdded = true;
}

ZelvarBrassoonVIMOCocoaView::~ZelvarBrassoonVIMOCocoaView() {
    // A view the factory made but no window ever showed still holds an engine view.
    if (_viewTicket && _proc) {
        // Only a view that was attached is detached, and that must come before its ticket is
        // destroyed.
        if (_viewAdded)
            _proc(_engineTicket, zelvar::kVimoDetachView, _viewTicket, nullptr, nullptr, 0, 0, 0,
                  0);
        _proc(_viewTicket, zelvar::kVimoDestroyView, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    }
}

aukit::View* ZelvarBrassoonVIMOCocoaViewFactory::uiViewForAudioUnit(AudioUnit unit, double,
                                                                    double) {
    char path[ZelvarBrassoonVIMOCocoaView::kPathSize] = {};
    void* entry = nullptr;
    void* instance = nullptr;
    uint32_t size = sizeof path;
    AudioUnitGetProperty(unit, SamplerAU::kPropertySetupPath, kAudioUnitScope_Global, 0, path,
                         &size);
    // The size is both input and output, so it is set again before each query.
    size = 8;
    AudioUnitGetProperty(unit, SamplerAU::kPropertyEntry, kAudioUnitScope_Global, 0, &entry, &size);
    size = 8;
    AudioUnitGetProperty(unit, SamplerAU::kPropertyInstance, kAudioUnitScope_Global, 0, &instance,
                         &size);
    auto proc = reinterpret_cast<zelvar::VimoOpcodeProc>(entry);
    // Both pointers start as null, so a property that was not delivered is caught here, before any
    // engine view exists.
    if (!proc || !instance)
        return nullptr;
    void* handle = nullptr;
    proc(nullptr, zelvar::kVimoCreateView, path, &handle, instance, 0, 1, 0, 0);
    int32_t height = 0, width = 0;
    // The height comes back first, while the Rect below takes the width first.
    proc(handle, zelvar::kVimoViewSize, &height, &width, nullptr, 0, 0, 0, 0);
    auto* view = new ZelvarBrassoonVIMOCocoaView(aukit::Rect{0, 0, double(width), double(height)});
    view->setViewPath(path);
    view->setViewAdded(false);
    view->setViewTicket(handle);
    view->setEngineTicket(instance);
    view->setEngineProc(proc);
    return view;
}
