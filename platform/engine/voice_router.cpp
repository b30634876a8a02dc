#include "platform/engine/voice_router.h"

#include <algorithm>
#include <cmath>

namespace zelvar::engine {

using namespace VIMOPluginSDK;

VoiceRouter::VoiceRouter(PluginInstance& source, double sampleRate, int maxFrames,
                         Vimo::effect_plugin::LyrebindPData* table)
    : source_(source), sampleRate_(sampleRate), table_(table), voice_(maxFrames),
      gain_(static_cast<size_t>(voice_.maxFrames()), 1.0f) {}

VoiceRouter::~VoiceRouter() {
    std::string ignored;
    if (active_)
        source_.endSession(voice_, ignored);
}

double VoiceRouter::noteFrequency(double semitones) {
    return 261.6255653 * std::pow(2.0, semitones / 12.0);
}

bool VoiceRouter::renderSpan(int from, int to, float* out, std::string& error) {
    if (to <= from)
        return true;
    if (!active_) {
        std::fill(out + from, out + to, 0.0f);
        return true;
    }
    if (!source_.render(voice_, to - from, error, from))
        return false;
    const float* rendered = voice_.output();
    for (int i = from; i < to; ++i)
        out[i] = rendered[i] * gain_[static_cast<size_t>(i)];
    return true;
}

bool VoiceRouter::renderBlock(const HDMIDIEvents& events, int frames, float* out,
                              std::string& error) {
    if (frames <= 0 || frames > voice_.maxFrames() || out == nullptr) {
        error = "block of " + std::to_string(frames) + " frames does not fit the voice";
        return false;
    }
    // Streams and gain carry their values over from the last block, then step at each event.
    voice_.setStreamFrom(kCtlLyricPosition, 0, lyric_);
    std::fill(gain_.begin(), gain_.end(), level_);
    for (uint64_t i = 0; i < events.size(); ++i) {
        const HDMIDIEvent& e = events.events[i];
        const int at = std::clamp(e.offset, 0, frames - 1);
        if (e.status == kController && e.number == kLyricController) {
            lyric_ = e.value;
            voice_.setStreamFrom(kCtlLyricPosition, at, lyric_);
        } else if (e.status == kController && e.number == kLevelController) {
            level_ = e.value;
            std::fill(gain_.begin() + at, gain_.end(), level_);
        } else if (e.status == kController && e.number == kPitchController) {
            semitones_ = e.value;
        }
    }
    voice_.setFrequency(noteFrequency(semitones_));

    // Render between note on and off events, so that a voice starts and ends where its note does.
    int from = 0;
    for (uint64_t i = 0; i < events.size(); ++i) {
        const HDMIDIEvent& e = events.events[i];
        const bool on = e.status == kNoteOn && e.number == kVoiceNote && e.value > 0;
        const bool off = e.number == kVoiceNote &&
                         (e.status == kNoteOff || (e.status == kNoteOn && e.value <= 0));
        if (!(on && !active_) && !(off && active_))
            continue;
        const int at = std::clamp(e.offset, 0, frames - 1);
        if (!renderSpan(from, at, out, error))
            return false;
        from = std::max(from, at);
        if (on) {
            const float lyricNow = voice_.stream(kCtlLyricPosition)[at];
            voice_.reset(sampleRate_, noteFrequency(semitones_), table_);
            voice_.setStreamFrom(kCtlLyricPosition, 0, lyricNow);
            for (uint64_t j = i + 1; j < events.size(); ++j) { // lyric steps later in this block
                const HDMIDIEvent& later = events.events[j];
                if (later.status == kController && later.number == kLyricController) {
                    voice_.setStreamFrom(kCtlLyricPosition, std::clamp(later.offset, 0, frames - 1),
                                         later.value);
                }
            }
            if (!source_.startSession(voice_, nullptr, error))
                return false;
            active_ = true;
        } else {
            voice_.setKeyState(2);
            if (!source_.endSession(voice_, error))
                return false;
            active_ = false;
        }
    }
    return renderSpan(from, frames, out, error);
}

} // namespace zelvar::engine
