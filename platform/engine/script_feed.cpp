#include "platform/engine/script_feed.h"

#include <algorithm>
#include <sstream>

#include "sdk/custom_data.h"

namespace zelvar::engine {

namespace blocks = Vimo::effect_plugin;
using VIMOPluginSDK::HDMIDIEvent;
using VIMOPluginSDK::HDMIDIEvents;

bool ScriptFeed::take(long start, int frames, std::vector<HDMIDIEvent>& events,
                      std::string& error) {
    while (next_ < script_.size() && script_[next_].frame < start + frames) {
        const TimedEntry& e = script_[next_];
        if (e.kind == TimedEntry::kEvent) {
            if (events.size() >= HDMIDIEvents::kCapacity)
                return true; // the rest waits for the next block
            HDMIDIEvent ev = e.event;
            ev.offset = static_cast<int32_t>(std::max(0L, e.frame - start));
            events.push_back(ev);
            if (e.frame < start) {
                ++carried_;
                longestDelay_ = std::max(longestDelay_, start - e.frame);
            }
        } else if (e.kind == TimedEntry::kPhonetic || e.kind == TimedEntry::kLyric) {
            const int32_t type =
                e.kind == TimedEntry::kLyric ? blocks::kLyricTextBlock : blocks::kPhoneticTextBlock;
            if (!store_.editText(type, e.text, error))
                return false;
        } else if (e.kind == TimedEntry::kLine) {
            if (!store_.requestLine(blocks::kLyricTextBlock, e.line, false, error))
                return false;
        }
        ++next_;
    }
    return true;
}

std::string carriedEventsReport(const ScriptFeed& feed, double rate) {
    if (feed.carried() == 0)
        return {};
    std::ostringstream m;
    m << feed.carried() << (feed.carried() == 1 ? " event" : " events")
      << " did not fit their block (it holds " << HDMIDIEvents::kCapacity
      << ") and were played at the start of a later one, in order, at most "
      << static_cast<double>(feed.longestDelayFrames()) * 1000.0 / rate << " ms late";
    return m.str();
}

} // namespace zelvar::engine
