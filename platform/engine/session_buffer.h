// One voice's rendering session with the buffers its pointers lead to, allocated once per voice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/rendering_session.h"

namespace zelvar::engine {

class SessionBuffer {
public:
    explicit SessionBuffer(int maxFrames);

    VIMOPluginSDK::RenderingSession* session() { return session_.get(); }
    int maxFrames() const { return maxFrames_; }

    // Clears the whole session, fills the engine's fields and sets every stream to its neutral
    // value.
    void reset(double sampleRate, double frequencyHz, Vimo::effect_plugin::LyrebindPData* table);

    float* stream(VIMOPluginSDK::SessionControl control) { return streams_[control].data(); }
    // Sets a stream to one value from a sample offset to the end of the block.
    void setStreamFrom(VIMOPluginSDK::SessionControl control, int offset, float value);
    float* output() { return output_.data(); }
    void setFrequency(double hz);
    // 0 while a key holds the voice, 2 once released.
    void setKeyState(uint32_t v) { keyState_ = v; }

    // Points the session at the buffers again before every render call, whatever the plugin did
    // with the pointers last time; a render call that starts inside the block starts at `offset`.
    void prepareBlock(int offset = 0);

private:
    std::unique_ptr<VIMOPluginSDK::RenderingSession> session_;
    int maxFrames_;
    std::vector<float> streams_[VIMOPluginSDK::kSessionControlSlots];
    std::vector<float> output_;
    uint32_t keyState_ = 0;
};

} // namespace zelvar::engine
