// Plays a time-ordered script (note_script.h) into a plugin block by block: each block gets the
// events due in it at their offsets, and the editor's text changes are made when their time
// comes. A block's event list holds HDMIDIEvents::kCapacity events; what does not fit is not lost
// but goes at the start of the next block, in order, with everything after it, so nothing
// overtakes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/block_store.h"
#include "platform/engine/note_script.h"
#include "sdk/events.h"

namespace zelvar::engine {

class ScriptFeed {
public:
    // The script must outlive the feed; "end" entries are skipped (the caller reads them).
    ScriptFeed(const std::vector<TimedEntry>& script, BlockStore& store)
        : script_(script), store_(store) {}

    // The block of `frames` from `start`: appends to `events` (which may hold events already)
    // the script's events due before its end, at most until the list is full, and makes the text
    // changes among them. False with the reason when a text change is refused.
    bool take(long start, int frames, std::vector<VIMOPluginSDK::HDMIDIEvent>& events,
              std::string& error);

    // Every entry handed out.
    bool done() const { return next_ == script_.size(); }
    // Events that went into a later block than their own, and the longest of their delays.
    size_t carried() const { return carried_; }
    long longestDelayFrames() const { return longestDelay_; }

private:
    const std::vector<TimedEntry>& script_;
    BlockStore& store_;
    size_t next_ = 0;
    size_t carried_ = 0;
    long longestDelay_ = 0;
};

// The one line a command says when events were carried, e.g. "56 events did not fit their block
// (it holds 2048) and were played at the start of a later one, in order, at most 5.3 ms late";
// empty when none were.
std::string carriedEventsReport(const ScriptFeed& feed, double rate);

} // namespace zelvar::engine
