#include "platform/engine/note_script.h"

#include "base/whole_file.h"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <charconv>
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

// A whole token as a decimal number: "0x10", "1.5abc", "nan" and "" are not numbers, so nothing
// is half read and the rest taken for the next word.
bool decimal(const std::string& token, double& value) {
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
    return !token.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

bool wholeNumber(const std::string& token, int& value) {
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return !token.empty() && ec == std::errc() && ptr == end;
}

std::string notWhole(double v) {
    std::ostringstream m;
    m << '"' << v << "\" is not a whole number";
    return m.str();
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
        auto bad = [&](const std::string& why) {
            error = "note script line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        std::string timeWord, what;
        if (!(words >> timeWord))
            continue; // blank or a comment
        double seconds = 0;
        if (!decimal(timeWord, seconds))
            return bad("no time (\"" + timeWord + "\" is not a number of seconds)");
        if (!(words >> what) || seconds < 0 || seconds > 3600)
            return bad("needs a time of 0 to 3600 s and an event");
        TimedEntry e;
        e.frame = std::lround(seconds * rate);
        // The numbers an event takes; anything left over on the line is an error too.
        auto numbers = [&](size_t least, size_t most, std::vector<double>& values) {
            std::string token;
            while (words >> token) {
                double v = 0;
                if (values.size() == most)
                    return bad("unexpected \"" + token + "\" after the event");
                if (!decimal(token, v))
                    return bad("\"" + token + "\" is not a number");
                values.push_back(v);
            }
            if (values.size() < least)
                return bad(what == "cc" && values.size() == 1 ? "a controller needs a value"
                                                              : "needs a number");
            return true;
        };
        auto nothingAfter = [&] {
            std::string extra;
            return !(words >> extra) || bad("unexpected \"" + extra + "\" after the event");
        };
        if (what == "on" || what == "off" || what == "cc" || what == "program") {
            std::vector<double> values;
            const size_t least = what == "cc" ? 2 : 1;
            const size_t most = what == "cc" || what == "on" ? 2 : 1;
            if (!numbers(least, most, values))
                return false;
            if (values[0] != std::floor(values[0]) || std::fabs(values[0]) > 1e9)
                return bad(notWhole(values[0]));
            const int number = static_cast<int>(values[0]);
            const float value = values.size() > 1 ? static_cast<float>(values[1])
                                : what == "on"    ? 1.0f
                                                  : 0.0f;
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
            std::string token;
            if (!(words >> token) || !wholeNumber(token, e.line))
                return bad("needs a line number");
            if (!nothingAfter())
                return false;
            e.kind = TimedEntry::kLine;
        } else if (what == "end") {
            if (!nothingAfter())
                return false;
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
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0)
        return false;
    // A header libsmf refuses (a length other than 6, format 2 or above, no tracks, SMPTE or zero
    // division) makes it return without freeing what it allocated, so it is refused here first.
    const unsigned format =
        static_cast<unsigned char>(bytes[8]) << 8 | static_cast<unsigned char>(bytes[9]);
    const unsigned tracks =
        static_cast<unsigned char>(bytes[10]) << 8 | static_cast<unsigned char>(bytes[11]);
    const unsigned division =
        static_cast<unsigned char>(bytes[12]) << 8 | static_cast<unsigned char>(bytes[13]);
    if (length(4) != 6 || format > 1 || tracks == 0 || division == 0 || division >= 0x8000)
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
