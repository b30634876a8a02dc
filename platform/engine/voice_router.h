// Turns the lyric sequencer's output into voices of a source plugin, the engine's own policy:
//   note on       opens a voice (a session) from the event's offset, at the note's pitch plus
//                 CC 1201; the sequencer sends note 60 and carries the pitch in CC 1201, in its
//                 idle mode it passes the played notes on and each becomes a voice of its own;
//   CC 1203       feeds every voice's lyric-position stream from the event's offset;
//   CC 1201       pitch in semitones added to every voice's note (the last value of a block
//                 counts);
//   CC 1200       scales the output from the event's offset;
//   CC 1208       release time in seconds: a note off then releases its voice (the key state
//                 turns to 2) and fades it out over that time (at most 2 s) before it ends;
//   note off      ends the voice of that note at the event's offset (after its release, if any).
// Voices are mixed. Other events leave the voices alone. Render calls are split at note on and
// off. Every voice is allocated up front: rendering a block allocates nothing.
#pragma once

#include <memory>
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
    static constexpr int kReleaseController = 1208;
    static constexpr int kMaxVoices = 8;
    static constexpr double kMaxRelease = 2.0; // seconds

    VoiceRouter(PluginInstance& source, double sampleRate, int maxFrames,
                Vimo::effect_plugin::LyrebindPData* table, int maxVoices = kMaxVoices);
    ~VoiceRouter();

    // Renders one block into `out` (mono, `frames` samples; silence where no voice sounds).
    bool renderBlock(const VIMOPluginSDK::HDMIDIEvents& events, int frames, float* out,
                     std::string& error);
    bool voiceActive() const { return activeVoices() > 0; }
    int activeVoices() const;
    // Most voices that sounded at once so far.
    int peakVoices() const { return peakVoices_; }
    // Notes that found every voice busy and were not played.
    int droppedNotes() const { return droppedNotes_; }
    SessionBuffer& voice(int i = 0) { return *voices_[static_cast<size_t>(i)].buffer; }

private:
    struct Voice {
        std::unique_ptr<SessionBuffer> buffer;
        bool active = false;
        bool releasing = false;
        int note = 0;
        long fadeLeft = 0;  // samples of the release still to sound
        long fadeTotal = 0; // samples of the whole release
    };

    bool renderSpan(int from, int to, float* out, std::string& error);
    bool startVoice(int note, int frames, std::string& error);
    bool stopVoice(int note, std::string& error);
    bool endVoice(Voice& v, std::string& error);
    static double noteFrequency(int note, double semitones);

    PluginInstance& source_;
    double sampleRate_;
    Vimo::effect_plugin::LyrebindPData* table_;
    std::vector<Voice> voices_;
    std::vector<float> gain_;
    std::vector<float> lyric_; // this block's lyric-position stream
    float lyricNow_ = 0;
    float level_ = 1;
    double semitones_ = 0;
    double release_ = 0;
    int peakVoices_ = 0;
    int droppedNotes_ = 0;
};

} // namespace zelvar::engine
