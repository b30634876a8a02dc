// The editor: the Cocoa UI property's answer, the view factory a host finds by its class name,
// and the view that embeds, sizes and removes the engine's editor as it enters and leaves
// windows.
#pragma once

#include "audiounit/engine_protocol.h"
#include "platform/aukit/au_cocoa.h"

#include <string>

namespace zelvar::brassoon {

// The folder of the bundle holding this code: the executable's path without its last three
// components (the executable, "MacOS", "Contents"). "" when it cannot be found.
std::string getAUBundleURL();

// The Cocoa UI property: the bundle folder and the factory's class name.
OSStatus cocoaViewInfo(AudioUnitCocoaViewInfo& info);

constexpr const char* kFactoryClassName = "ZelvarBrassoonVIMOCocoaViewFactory";

} // namespace zelvar::brassoon

class ZelvarBrassoonVIMOCocoaView : public aukit::View {
public:
    static constexpr size_t kPathSize = 1024;
    explicit ZelvarBrassoonVIMOCocoaView(const aukit::Rect& frame) : aukit::View(frame) {}
    // Destroys an engine view that is still held, detaching it first when it was embedded.
    ~ZelvarBrassoonVIMOCocoaView() override;

    void setViewTicket(void* t) { _viewTicket = t; }
    void setEngineTicket(void* t) { _engineTicket = t; }
    void setEngineProc(zelvar::VimoOpcodeProc p) { _proc = p; }
    void setViewAdded(bool added) { _viewAdded = added; }
    // Keeps at most 1,023 bytes.
    void setViewPath(const char* path);

    void viewWillMoveToWindow(aukit::Window* window) override;

    void* viewTicket() const { return _viewTicket; }
    bool viewAdded() const { return _viewAdded; }
    const char* viewPath() const { return _viewPath; }

private:
    void removeEngineView();

    void* _viewTicket = nullptr;
    void* _engineTicket = nullptr;
    zelvar::VimoOpcodeProc _proc = nullptr;
    bool _viewAdded = false;
    char _viewPath[kPathSize] = {};
};

class ZelvarBrassoonVIMOCocoaViewFactory : public aukit::CocoaUIBase {
public:
    unsigned interfaceVersion() const override { return 0; }
    std::string description() const override { return "Brassoon Cocoa View"; }
    // Null when the unit has no engine: there is no editor to show.
    aukit::View* uiViewForAudioUnit(AudioUnit unit, double width, double height) override;
};

// The engine's own Cocoa view as opcode 28 hands it over: the frame is all the view reads.
struct EngineViewObject {
    aukit::Rect frame;
};
using CocoaViewFactoryClass = ZelvarBrassoonVIMOCocoaViewFactory;
