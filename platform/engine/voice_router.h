// Turns the lyric sequencer's output into one voice of a source plugin, the engine's own policy:
//   note 60 on    opens a session (when none is open) from the event's offset;
//   CC 1203       feeds the lyric-position stream from the event's offset;
//   CC 1201       sets the note frequency, semitones from note 60 (the last value of a block
//   counts); CC 1200       scales the output from the event's offset; note 60 off   ends the voice
//   at the event's offset.
// Other events leave the voice alone. Render calls are split at note on and off.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/plugin_instance.h"
#include "platform/engine/session_buffer.h"

namespace zelvar::engine {

class VoiceRouter {
public:
    static constexpr int kVoiceNote = 60;
    static constexpr int kLevelController = 1200;
    static constexpr int kPitchController = 1201;
    static constexpr int kLyricController = 1203;

    VoiceRouter(PluginInstance& source, double sampleRate, int maxFrames,
                Vimo::effect_plugin::LyrebindPData* table);
    ~VoiceRouter();

    // Renders one block into `out` (mono, `frames` samples; silence where no voice sounds).
    bool renderBlock(const VIMOPluginSDK::HDMIDIEvents& events, int frames, float* out,
                     std::string& error);
    bool voiceActive() const { return active_; }
    SessionBuffer& voice() { return voice_; }

private:
    bool renderSpan(int from, int to, float* out, std::string& error);
    static double noteFrequency(double semitones);

    PluginInstance& source_;
    double sampleRate_;
    Vimo::effect_plugin::LyrebindPData* table_;
    SessionBuffer voice_;
    std::vector<float> gain_;
    bool active_ = false;
    float lyric_ = 0;
    float level_ = 1;
    double semitones_ = 0;
};

} // namespace zelvar::engine
