// Editor views without a window system: the view factory a unit names in its Cocoa UI
// property, the view it makes, and the window a host moves it into. A host finds the factory
// by its class name: the unit's executable exports a C function of that name that returns a
// new factory.
#pragma once

#include "platform/aukit/au_types.h"

#include <string>

namespace aukit {

// A host window; it may or may not answer the backing scale query.
class Window {
public:
    virtual ~Window() = default;
    // False when the window has no answer to the query.
    virtual bool backingScaleFactor(double& scale) const = 0;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

class View {
public:
    explicit View(const Rect& frame) : mFrame(frame) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    // Called before the view enters window, or leaves its window (null).
    virtual void viewWillMoveToWindow(Window* window) = 0;
    const Rect& frame() const { return mFrame; }
    void setFrame(const Rect& f) { mFrame = f; }

private:
    Rect mFrame;
};

class CocoaUIBase {
public:
    virtual ~CocoaUIBase() = default;
    virtual unsigned interfaceVersion() const = 0;
    virtual std::string description() const = 0;
    // A new view, owned by the caller; null when none can be made.
    virtual View* uiViewForAudioUnit(AudioUnit unit, double width, double height) = 0;
};

} // namespace aukit

// The form of the exported factory function.
using AUCocoaViewFactoryFunction = aukit::CocoaUIBase* (*)();
