#include "platform/engine/note_script.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace zelvar::engine {

using VIMOPluginSDK::HDMIDIEvent;

namespace {

std::string unescapeLines(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

void sortByTime(std::vector<TimedEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TimedEntry& a, const TimedEntry& b) { return a.frame < b.frame; });
}

} // namespace

bool parseNoteScript(std::istream& in, double rate, std::vector<TimedEntry>& entries,
                     std::string& error) {
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        double seconds;
        std::string what;
        if (!(words >> seconds)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            error = "note script line " + std::to_string(lineNo) + ": no time";
            return false;
        }
        if (!(words >> what) || !std::isfinite(seconds) || seconds < 0 || seconds > 3600) {
            error = "note script line " + std::to_string(lineNo) +
                    ": needs a time of 0 to 3600 s and an event";
            return false;
        }
        TimedEntry e;
        e.frame = std::lround(seconds * rate);
        auto bad = [&](const std::string& why) {
            error = "note script line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (what == "on" || what == "off" || what == "cc" || what == "program") {
            int number;
            if (!(words >> number))
                return bad("needs a number");
            float value = what == "on" ? 1.0f : 0.0f;
            if ((what == "cc" || what == "on") && !(words >> value)) {
                if (what == "cc")
                    return bad("a controller needs a value");
                value = 1.0f;
            }
            if (!std::isfinite(value))
                return bad("the value is not a number");
            const int32_t status = what == "on"    ? VIMOPluginSDK::kNoteOn
                                   : what == "off" ? VIMOPluginSDK::kNoteOff
                                   : what == "cc"  ? VIMOPluginSDK::kController
                                                   : VIMOPluginSDK::kProgramChange;
            e.event = HDMIDIEvent(status, number, value, 0);
        } else if (what == "phonetic" || what == "lyric") {
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            e.kind = what == "phonetic" ? TimedEntry::kPhonetic : TimedEntry::kLyric;
            e.text = unescapeLines(rest);
        } else if (what == "line") {
            if (!(words >> e.line))
                return bad("needs a line number");
            e.kind = TimedEntry::kLine;
        } else if (what == "end") {
            e.kind = TimedEntry::kEnd;
        } else {
            return bad("unknown event \"" + what + "\"");
        }
        entries.push_back(e);
    }
    sortByTime(entries);
    return true;
}

bool looksLikeMidiFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char magic[4] = {};
    return f.read(magic, 4) && std::string(magic, 4) == "MThd";
}

bool readMidiFile(const std::string& path, double rate, std::vector<TimedEntry>& entries,
                  std::string& error) {
    std::unique_ptr<smf_t, void (*)(smf_t*)> smf(smf_load(path.c_str()), smf_delete);
    if (!smf) {
        error = "cannot read " + path + " as a Standard MIDI file";
        return false;
    }
    smf_rewind(smf.get());
    while (smf_event_t* ev = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(ev) || ev->midi_buffer_length < 2)
            continue;
        const unsigned char* b = ev->midi_buffer;
        const int kind = b[0] & 0xF0;
        const int data1 = b[1] & 0x7F;
        const int data2 = ev->midi_buffer_length > 2 ? b[2] & 0x7F : 0;
        TimedEntry e;
        if (!(ev->time_seconds >= 0.0) || ev->time_seconds > 3600.0) {
            error = path + ": an event lies beyond an hour";
            return false;
        }
        e.frame = std::lround(ev->time_seconds * rate);
        switch (kind) {
        case 0x90:
            // A note-on of velocity 0 is a note-off.
            e.event = data2 > 0 ? HDMIDIEvent(VIMOPluginSDK::kNoteOn, data1, data2 / 127.0f, 0)
                                : HDMIDIEvent(VIMOPluginSDK::kNoteOff, data1, 0.0f, 0);
            break;
        case 0x80:
            e.event = HDMIDIEvent(VIMOPluginSDK::kNoteOff, data1, data2 / 127.0f, 0);
            break;
        case 0xB0:
            e.event = HDMIDIEvent(VIMOPluginSDK::kController, data1, data2 / 127.0f, 0);
            break;
        case 0xC0:
            e.event = HDMIDIEvent(VIMOPluginSDK::kProgramChange, data1, 0.0f, 0);
            break;
        case 0xE0:
            e.event = HDMIDIEvent(VIMOPluginSDK::kPitchBend, 0, (data1 | data2 << 7) / 16383.0f, 0);
            break;
        default:
            continue;
        }
        entries.push_back(e);
    }
    sortByTime(entries);
    return true;
}

} // namespace zelvar::engine
