#include "platform/engine/note_script.h"

#include "base/whole_file.h"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unistd.h>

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
    std::string why, head;
    bool cut = false;
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    const bool read = readAtMost(fd, 4, head, cut);
    ::close(fd);
    return read && head == "MThd";
}

namespace {

// libsmf reports through GLib's log; its first complaint is kept for our own message instead of
// going to standard error.
void keepFirstMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    auto* first = static_cast<std::string*>(data);
    if (first->empty() && message != nullptr)
        *first = message;
}

// Every chunk's declared length must lie inside the file: libsmf trusts the lengths and copies
// past the end of its buffer when a file is cut short.
bool chunksFit(const std::string& bytes) {
    auto length = [&bytes](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0 || length(4) < 6)
        return false;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return false;
        const uint64_t size = length(at + 4);
        if (size > bytes.size() - at - 8)
            return false;
        at += 8 + size;
    }
    return true;
}

} // namespace

bool readMidiFile(const std::string& path, double rate, std::vector<TimedEntry>& entries,
                  std::string& error) {
    constexpr size_t kMaxBytes = 64 << 20;
    std::string why, bytes;
    bool cut = false;
    const int fd = openInputFile(path, why);
    if (fd < 0) {
        error = "cannot read " + path + " as a Standard MIDI file (" + why + ")";
        return false;
    }
    const bool read = readAtMost(fd, kMaxBytes, bytes, cut);
    ::close(fd);
    if (!read || cut || !chunksFit(bytes)) {
        error = "cannot read " + path + " as a Standard MIDI file" +
                (cut ? " (larger than 64 MB)" : " (cut short or damaged)");
        return false;
    }
    std::string complaint;
    const guint handler = g_log_set_handler(
        "libsmf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
        keepFirstMessage, &complaint);
    std::unique_ptr<smf_t, void (*)(smf_t*)> smf(
        smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())), smf_delete);
    g_log_remove_handler("libsmf", handler);
    // A file libsmf had to patch up (a missing or cut track, a bad length) is refused rather
    // than sung in part.
    if (!smf || !complaint.empty() || smf->number_of_tracks == 0) {
        error = "cannot read " + path + " as a Standard MIDI file" +
                (complaint.empty() ? std::string() : " (" + complaint + ")");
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
