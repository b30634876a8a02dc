// The MIDI talker's performance: note 60 and the position, level and pitch controllers, in chunks
// that end where a syllable or its release begins.
#include "talker/midi/midi_talker.h"

#include <cmath>

#include "sdk/events.h"

namespace acme {

namespace sdk = zelvar::VIMOPluginSDK;

// Stored unchecked; generate tests the rate before using the period, so a rate of 0 is tolerated.
void MidiTalker::setSampleRate(double rate) {
    sampleRate_ = rate;
    samplePeriod_ = 1.0 / rate;
}

// Sends nothing itself. The next generate call sees the level and emits the note-on; a release
// only starts the fade there.
void MidiTalker::key(bool on) {
    if (on) {
        level_ = 1.0f;
        releasing_ = false;
    } else {
        releasing_ = true;
    }
}

// A null line or one of another type leaves line_ null, and generate then sends position and pitch
// contributions of 0. Speaking restarts from time 0.
void MidiTalker::setLine(TalkerData* line) {
    line_ = dynamic_cast<MidiTalkerData*>(line);
    lineNumber_ = line_ ? line_->lineIndex : 0;
    time_ = 0;
}

// Cuts the level without a fade, so the next generate call ends a sounding note at its first
// chunk.
void MidiTalker::textHasChanged() {
    level_ = 0;
    releasing_ = true;
}

// Events describe the state at each chunk's start, and time and level move only afterwards. An
// early return therefore leaves the performance where it was.
void MidiTalker::generate(float* /*samples*/, sdk::HDMIDIEvents* events, int frames, int offset,
                          const TalkerCCs& ccs) {
    if (events == nullptr || frames <= 0)
        return;
    // Four times slower at 0, four times faster at 1.
    float rateControl = ccs.cc12;
    rateControl = rateControl < 0.0f ? 0.0f : (rateControl > 1.0f ? 1.0f : rateControl);
    // The scale is exponential: 0.5 gives normal speed, 0.75 gives double.
    const double r = std::exp2((static_cast<double>(rateControl) - 0.5) * 4.0);
    // Without a usable sample rate the speaking time cannot move: chunks are then plain 64s.
    const bool timed = std::isfinite(sampleRate_) && sampleRate_ > 0;
    auto append = [events](int32_t status, int32_t number, float value, int at) {
        if (events->count < sdk::HDMIDIEvents::kCapacity)
            events->push(sdk::HDMIDIEvent(status, number, value, at));
    };

    int o = offset;
    int left = frames;
    while (left > 0) {
        float toNext = MidiTalkerData::kNoBoundary;
        float position = 0;
        if (line_ != nullptr)
            position = static_cast<float>(line_->getSylAtTime(time_, toNext)) / 2.0f;
        int length = kMaxChunk;
        if (timed && toNext < MidiTalkerData::kNoBoundary) {
            // Speaking time is divided by r to get output samples, and the extra 1 carries the
            // chunk past the boundary. With 1 ms left at 48000 Hz, that is 49 samples at normal
            // speed and 25 at double. Clamping happens before the cast, so a large value cannot
            // overflow int.
            const double samples = std::trunc(toNext * sampleRate_ / r + 1.0);
            length =
                samples < 1.0 ? 1 : (samples > kMaxChunk ? kMaxChunk : static_cast<int>(samples));
        }
        if (length > left)
            length = left;

        // noteOn_ limits note events to changes. A level that reaches 0 during a chunk is reported
        // at the start of the next one, which may be in a later call.
        if (level_ > 0 && !noteOn_) {
            append(sdk::kNoteOn, kNote, 0.5f, o);
            noteOn_ = true;
        } else if (level_ <= 0 && noteOn_) {
            append(sdk::kNoteOff, kNote, 0.5f, o);
            noteOn_ = false;
        }
        append(sdk::kController, kPositionController,
               static_cast<float>(lineNumber_) * 256.0f + position, o);
        append(sdk::kController, kLevelController, level_, o);

        float pitch = 0;
        if (line_ != nullptr) {
            const std::vector<float>& points = line_->pitchPoints;
            const double x = static_cast<double>(time_) * MidiTalkerData::kPointsPerSecond;
            // Bounds are tested before the cast to an index. At x = 2.25 the result lies a quarter
            // of the way from point 2 to point 3; the last point is held, and beyond it the curve
            // adds 0.
            if (x >= 0 && x < static_cast<double>(points.size())) {
                const size_t i = static_cast<size_t>(x);
                const size_t j = i + 1 < points.size() ? i + 1 : i;
                pitch = points[i] + (points[j] - points[i]) * static_cast<float>(x - std::trunc(x));
            }
        }
        // The factor 2 makes cc111 = 0.5 apply the curve at its own strength, and 1 doubles it.
        append(sdk::kController, kPitchController, (ccs.pitch + 2.0f * pitch * ccs.cc111) / 100.0f,
               o);

        if (timed) {
            const double elapsed = length * samplePeriod_;
            if (releasing_) {
                // From 1 to 0 in 5 ms; the speaking time stands still once the level is 0.
                level_ -= static_cast<float>(elapsed * 200.0);
                if (level_ <= 0)
                    level_ = 0;
                else
                    time_ += static_cast<float>(elapsed * r);
            } else if (level_ > 0) {
                time_ += static_cast<float>(elapsed * r);
            }
        }
        o += length;
        left -= length;
    }
}

} // namespace acme
