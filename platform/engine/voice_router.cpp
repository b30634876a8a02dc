#include "platform/engine/voice_router.h"

#include <algorithm>
#include <cmath>

namespace zelvar::engine {

using namespace VIMOPluginSDK;

VoiceRouter::VoiceRouter(PluginInstance& source, double sampleRate, int maxFrames,
                         Vimo::effect_plugin::LyrebindPData* table, int maxVoices)
    : source_(source), sampleRate_(sampleRate), table_(table) {
    voices_.resize(static_cast<size_t>(std::max(1, maxVoices)));
    for (Voice& v : voices_)
        v.buffer = std::make_unique<SessionBuffer>(maxFrames);
    const size_t frames = static_cast<size_t>(voices_[0].buffer->maxFrames());
    gain_.assign(frames, 1.0f);
    lyric_.assign(frames, 0.0f);
}

VoiceRouter::~VoiceRouter() {
    std::string ignored;
    for (Voice& v : voices_)
        if (v.active)
            source_.endSession(*v.buffer, ignored);
}

int VoiceRouter::activeVoices() const {
    int n = 0;
    for (const Voice& v : voices_)
        n += v.active ? 1 : 0;
    return n;
}

double VoiceRouter::noteFrequency(int note, double semitones) {
    return 261.6255653 * std::pow(2.0, (note - kVoiceNote + semitones) / 12.0);
}

bool VoiceRouter::endVoice(Voice& v, std::string& error) {
    v.buffer->setKeyState(2);
    v.active = false;
    v.releasing = false;
    return source_.endSession(*v.buffer, error);
}

bool VoiceRouter::renderSpan(int from, int to, float* out, std::string& error) {
    if (to <= from)
        return true;
    std::fill(out + from, out + to, 0.0f);
    for (Voice& v : voices_) {
        if (!v.active)
            continue;
        if (!source_.render(*v.buffer, to - from, error, from))
            return false;
        const float* rendered = v.buffer->output();
        if (!v.releasing) {
            for (int i = from; i < to; ++i)
                out[i] += rendered[i] * gain_[static_cast<size_t>(i)];
            continue;
        }
        for (int i = from; i < to; ++i) {
            v.fadeLeft = std::max(0L, v.fadeLeft - 1);
            const float fade = static_cast<float>(static_cast<double>(v.fadeLeft) /
                                                  static_cast<double>(v.fadeTotal));
            out[i] += rendered[i] * gain_[static_cast<size_t>(i)] * fade;
        }
        if (v.fadeLeft == 0 && !endVoice(v, error))
            return false;
    }
    return true;
}

bool VoiceRouter::startVoice(int note, int frames, std::string& error) {
    for (const Voice& v : voices_)
        if (v.active && !v.releasing && v.note == note)
            return true; // the key is already sounding
    Voice* free = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            free = &v;
            break;
        }
    if (free == nullptr) {
        ++droppedNotes_;
        return true;
    }
    SessionBuffer& b = *free->buffer;
    b.reset(sampleRate_, noteFrequency(note, semitones_), table_);
    std::copy(lyric_.begin(), lyric_.begin() + frames, b.stream(kCtlLyricPosition));
    if (!source_.startSession(b, nullptr, error))
        return false;
    free->active = true;
    free->releasing = false;
    free->note = note;
    free->fadeLeft = free->fadeTotal = 0;
    peakVoices_ = std::max(peakVoices_, activeVoices());
    return true;
}

bool VoiceRouter::stopVoice(int note, std::string& error) {
    for (Voice& v : voices_) {
        if (!v.active || v.releasing || v.note != note)
            continue;
        const double rate = std::isfinite(sampleRate_) ? std::clamp(sampleRate_, 0.0, 1e7) : 0.0;
        const long samples = std::lround(std::min(release_, kMaxRelease) * rate);
        if (samples > 0) {
            v.releasing = true;
            v.buffer->setKeyState(2);
            v.fadeLeft = v.fadeTotal = samples;
            return true;
        }
        return endVoice(v, error);
    }
    return true;
}

bool VoiceRouter::renderBlock(const HDMIDIEvents& events, int frames, float* out,
                              std::string& error) {
    if (frames <= 0 || frames > static_cast<int>(gain_.size()) || out == nullptr) {
        error = "block of " + std::to_string(frames) + " frames does not fit the voice";
        return false;
    }
    // Streams and gain carry their values over from the last block, then step at each event.
    std::fill(lyric_.begin(), lyric_.end(), lyricNow_);
    std::fill(gain_.begin(), gain_.end(), level_);
    for (uint64_t i = 0; i < events.size(); ++i) {
        const HDMIDIEvent& e = events.events[i];
        if (e.status != kController)
            continue;
        const int at = std::clamp(e.offset, 0, frames - 1);
        if (e.number == kLyricController) {
            lyricNow_ = e.value;
            std::fill(lyric_.begin() + at, lyric_.end(), lyricNow_);
        } else if (e.number == kLevelController) {
            level_ = e.value;
            std::fill(gain_.begin() + at, gain_.end(), level_);
        } else if (e.number == kPitchController) {
            semitones_ = e.value;
        } else if (e.number == kReleaseController) {
            release_ = std::isfinite(e.value) ? std::max(0.0f, e.value) : 0.0;
        }
    }
    for (Voice& v : voices_) {
        if (!v.active)
            continue;
        std::copy(lyric_.begin(), lyric_.begin() + frames, v.buffer->stream(kCtlLyricPosition));
        v.buffer->setFrequency(noteFrequency(v.note, semitones_));
    }

    // Render between note on and off events, so that a voice starts and ends where its note does.
    int from = 0;
    for (uint64_t i = 0; i < events.size(); ++i) {
        const HDMIDIEvent& e = events.events[i];
        const bool on = e.status == kNoteOn && e.value > 0;
        const bool off = e.status == kNoteOff || (e.status == kNoteOn && !(e.value > 0));
        if (!on && !off)
            continue;
        const int at = std::clamp(e.offset, 0, frames - 1);
        if (!renderSpan(from, at, out, error))
            return false;
        from = std::max(from, at);
        if (on ? !startVoice(e.number, frames, error) : !stopVoice(e.number, error))
            return false;
    }
    return renderSpan(from, frames, out, error);
}

} // namespace zelvar::engine
