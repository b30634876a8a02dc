#pragma once

#include "talker/common/talker_ccs.h"
#include "talker/common/talker_data.h"

namespace zelvar::VIMOPluginSDK {
struct HDMIDIEvents;
}

namespace acme {

// A voice engine of the Talker. All operations but the destructor run on the audio thread.
class TalkerBase {
public:
    TalkerBase() = default;
    TalkerBase(const TalkerBase&) = delete;
    TalkerBase& operator=(const TalkerBase&) = delete;
    virtual ~TalkerBase() = default;

    // Renders `frames` samples into samples[0 .. frames-1], which already hold zeros. In MIDI
    // talker mode `samples` is null and nothing is rendered. May append events to `events` (at
    // most 2048 in the list); `offset` is the segment's first frame within the block.
    virtual void generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents* events, int frames,
                          int offset, const TalkerCCs& ccs) = 0;

    // The host's sample rate; called whenever it changes, the first time included.
    virtual void setSampleRate(double rate) = 0;

    // true: start speaking the line last given to setLine; false: the last held key was released.
    virtual void key(bool on) = 0;

    // The line the next key(true) speaks; called immediately before every key(true).
    virtual void setLine(TalkerData* line) = 0;

    // Called after every conversion of the 128 lines.
    virtual void textHasChanged() {}
};

} // namespace acme
