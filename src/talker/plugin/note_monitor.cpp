/*
 * Tracks held notes as a set of key and id pairs, fed by three entry points that share one routine
 * and differ in how they treat the key and negative note-on values. Draining the set produces the
 * matching releases.
 */
#include "talker/plugin/note_monitor.h"

#include <cmath>

namespace zelvar {

void MIDINoteMonitor::track(uint8_t status, uint8_t key, float value, float id,
                            bool negativeReleases) {
    if (std::isnan(value) || std::isnan(id))
        return; // a NaN would break the set's order
    // The same key under two ids is two held notes, while a repeated note-on is held once and one
    // release ends it.
    const std::pair<uint8_t, float> note(key, id);
    if (status == 144) {
        if (value > 0.0f)
            notes.insert(note);
        else if (value == 0.0f || negativeReleases)
            notes.erase(note);
    } else if (status == 128) {
        notes.erase(note);
    }
}

void MIDINoteMonitor::processMIDIEvent(uint8_t status, uint8_t key, float value, float id) {
    track(status, key, value, id, false);
}

void MIDINoteMonitor::processMIDIEvent(LDMIDIEvent& e) {
    track(e.status, static_cast<uint8_t>(e.key & 127), e.value, e.id, false);
}

void MIDINoteMonitor::processMIDIEvents(std::vector<LDMIDIEvent>& events) {
    for (auto& e : events)
        track(e.status, static_cast<uint8_t>(e.key & 127), e.value, e.id, true);
}

void MIDINoteMonitor::getNotesOff(std::vector<LDMIDIEvent>& out, unsigned int position) {
    for (const auto& n : notes)
        out.push_back(LDMIDIEvent{144, n.first, 0.0f, n.second, position});
    notes.clear();
}

} // namespace zelvar
