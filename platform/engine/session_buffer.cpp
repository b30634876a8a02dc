#include "platform/engine/session_buffer.h"

#include <algorithm>
#include <cstring>

namespace zelvar::engine {

using namespace VIMOPluginSDK;

SessionBuffer::SessionBuffer(int maxFrames)
    : session_(new RenderingSession()), maxFrames_(maxFrames > 0 ? maxFrames : 1) {
    for (auto& s : streams_)
        s.assign(static_cast<size_t>(maxFrames_), 0.0f);
    output_.assign(static_cast<size_t>(maxFrames_), 0.0f);
    reset(44100.0, 261.6255653, nullptr);
}

void SessionBuffer::reset(double sampleRate, double frequencyHz,
                          Vimo::effect_plugin::LyrebindPData* table) {
    std::memset(static_cast<void*>(session_.get()), 0, sizeof(RenderingSession));
    RenderingSession& s = *session_;
    s.sampleRate = sampleRate;
    s.phonemeTable = table;
    setFrequency(frequencyHz);
    for (auto& v : streams_)
        std::fill(v.begin(), v.end(), 0.0f);
    for (const SessionControlDefault& d : kNeutralSessionControls) {
        std::fill(streams_[d.control].begin(), streams_[d.control].end(), d.value);
    }
    std::fill(output_.begin(), output_.end(), 0.0f);
    keyState_ = 0;
    prepareBlock();
}

void SessionBuffer::setFrequency(double hz) {
    session_->frequencyFactor1 = hz;
    session_->frequencyFactor2 = 1.0;
}

void SessionBuffer::setStreamFrom(SessionControl control, int offset, float value) {
    if (control < 0 || control >= kSessionControlSlots)
        return;
    auto& s = streams_[control];
    std::fill(s.begin() + std::clamp(offset, 0, maxFrames_), s.end(), value);
}

void SessionBuffer::prepareBlock(int offset) {
    const size_t at = static_cast<size_t>(std::clamp(offset, 0, maxFrames_ - 1));
    RenderingSession& s = *session_;
    s.keyState = &keyState_;
    s.output = output_.data() + at;
    for (int i = 0; i < kSessionControlSlots; ++i)
        s.controls[i] = streams_[i].data() + at;
}

} // namespace zelvar::engine
