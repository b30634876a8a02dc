// Keeps the notes held in a MIDI stream and, on request, releases them all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace zelvar {

struct LDMIDIEvent {
    uint8_t status; // 144 note-on, 128 note-off
    uint8_t key;
    float value; // 0 or less releases (see MIDINoteMonitor)
    float id;
    uint32_t position;
};

class MIDINoteMonitor {
public:
    MIDINoteMonitor() = default;
    virtual ~MIDINoteMonitor() = default;

    // By parts: the key as given; a note-on with a negative value changes nothing.
    void processMIDIEvent(uint8_t status, uint8_t key, float value, float id);
    // By record: the key & 127; a note-on with a negative value changes nothing.
    void processMIDIEvent(LDMIDIEvent& e);
    // Every record in order: the key & 127; a note-on with a negative value releases.
    void processMIDIEvents(std::vector<LDMIDIEvent>& events);
    // Appends a note-on with value 0 for every held note, lowest key first, and forgets them.
    void getNotesOff(std::vector<LDMIDIEvent>& out, unsigned int position);

    size_t held() const { return notes.size(); }

private:
    void track(uint8_t status, uint8_t key, float value, float id, bool negativeReleases);
    std::set<std::pair<uint8_t, float>> notes;
};

} // namespace zelvar
