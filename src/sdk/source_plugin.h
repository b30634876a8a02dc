// Base class of source plugins: one engine voice per rendering session.
#pragma once

#include <cstdint>

#include "sdk/plugin.h"
#include "sdk/rendering_session.h"

namespace zelvar::VIMOPluginSDK {

class SourcePlugin : public Plugin {
public:
    SourcePlugin();

    virtual void setHost(Host* h) { host = h; }
    virtual void startSession(RenderingSession* session, const char* text) = 0;
    virtual void endSession(RenderingSession* session) = 0;
    // Writes `frames` samples into the session's output; true on success.
    virtual bool render(RenderingSession* session, int32_t frames) = 0;
};

} // namespace zelvar::VIMOPluginSDK
