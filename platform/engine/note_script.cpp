/*
 * Turns two kinds of timed input, a text script and the bytes of a Standard MIDI file, into
 * TimedEntry lists with times converted to sample frames. The script parser checks a line
 * completely before appending its entry and sorts the list at the end. The MIDI parser first
 * collects raw events and tempo changes from the tracks, then sorts both by tick and walks them
 * side by side to turn ticks into seconds. Both append to the caller's list, and a failure can
 * leave some entries behind, so the list is complete only when true comes back.
 */
#include "platform/engine/note_script.h"

#include "base/whole_file.h"
#include "sdk/custom_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string_view>

namespace zelvar::engine {

using VIMOPluginSDK::HDMIDIEvent;

namespace {

// Only a backslash directly followed by n is replaced. Any other backslash stays as written, and
// there is no escape for the backslash itself.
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
    // from_chars accepts exponent forms such as "1e3" but no leading plus sign, and it ignores the
    // locale. It also accepts "inf" and "nan", which is why the finite test is needed; the pointer
    // test catches trailing characters.
    return !token.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

// A refused number is shown as the user wrote it: printed back from a double, 1.0000001 would read
// as 1 and 4294967296 as 4.29497e+09, hiding why it was refused.
std::string notWhole(const std::string& token) {
    return '"' + token + "\" is not a whole number";
}

std::string outOfRange(const std::string& range, const std::string& token) {
    return range + ", not \"" + token + '"';
}

// Scripts and files are mostly in time order already, and a stable sort takes a buffer as large
// as what it sorts: sorted is left alone.
template <class T, class Key> void sortBy(std::vector<T>& items, Key key) {
    // Strictly less, so entries with equal keys count as sorted and keep their order.
    auto earlier = [&](const T& a, const T& b) { return key(a) < key(b); };
    if (!std::is_sorted(items.begin(), items.end(), earlier))
        std::stable_sort(items.begin(), items.end(), earlier);
}

void sortByTime(std::vector<TimedEntry>& entries) {
    sortBy(entries, [](const TimedEntry& e) { return e.frame; });
}

std::string tooManyEvents() {
    return "more than " + std::to_string(kMaxSongEvents) + " events, more than a song may hold";
}

} // namespace

// Each line is read as a time word, an event word and the event's arguments. The lambdas share the
// line's word stream, so the order in which they are called decides which words they see.
bool parseNoteScript(std::istream& in, double rate, std::vector<TimedEntry>& entries,
                     std::string& error) {
    std::string raw;
    int lineNo = 0;
    size_t count = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Everything from the first # is dropped, also within phonetic or lyric text. Without a #,
        // find() gives npos and substr() takes the whole line.
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        // Always returns false, so that a refusal can set the message and leave the function in
        // one statement.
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
        if (seconds < 0 || seconds > 3600)
            return bad(outOfRange("a time is 0 to 3600 s", timeWord));
        if (!(words >> what))
            return bad("needs a time of 0 to 3600 s and an event");
        TimedEntry e;
        // Rounds to the nearest frame: at 44100 Hz, 0.0001 s is 4.41 frames and becomes frame 4.
        e.frame = std::lround(seconds * rate);
        // The numbers an event takes, with the words they were written as; anything left over on
        // the line is an error too.
        auto numbers = [&](size_t least, size_t most, std::vector<double>& values,
                           std::vector<std::string>& written) {
            std::string token;
            while (words >> token) {
                double v = 0;
                // Tested before the word is parsed, so a surplus word is reported as unexpected
                // whether or not it is a number: "on 60 1 x" complains about x coming after the
                // event.
                if (values.size() == most)
                    return bad("unexpected \"" + token + "\" after the event");
                if (!decimal(token, v))
                    return bad("\"" + token + "\" is not a number");
                values.push_back(v);
                written.push_back(token);
            }
            if (values.size() < least)
                return bad(what == "cc" && values.size() == 1 ? "a controller needs a value"
                                                              : "needs a number");
            return true;
        };
        auto nothingAfter = [&] {
            std::string extra;
            // True when the line has no more words; otherwise bad() records the error and supplies
            // the false.
            return !(words >> extra) || bad("unexpected \"" + extra + "\" after the event");
        };
        if (what == "on" || what == "off" || what == "cc" || what == "program") {
            std::vector<double> values;
            std::vector<std::string> written;
            // "cc" takes exactly two numbers, "on" one or two, "off" and "program" exactly one. As
            // least is never 0, values[0] exists once numbers() has succeeded.
            const size_t least = what == "cc" ? 2 : 1;
            const size_t most = what == "cc" || what == "on" ? 2 : 1;
            if (!numbers(least, most, values, written))
                return false;
            if (values[0] != std::floor(values[0]))
                return bad(notWhole(written[0]));
            // Notes and programs are MIDI's 0 to 127; controllers go past 127 (the engine's own
            // start at 1200) but not below 0, nor past what an int holds with room to spare.
            const double top = what == "cc" ? 1e9 : 127;
            if (values[0] < 0 || values[0] > top)
                return bad(outOfRange(what == "cc"        ? "a controller number is 0 to 1000000000"
                                      : what == "program" ? "a program is 0 to 127"
                                                          : "a note is 0 to 127",
                                      written[0]));
            // Values are MIDI's 0 to 1, but the engine's controllers above 127 carry positions
            // and semitones of either sign; those need only stay well inside a float.
            if (values.size() > 1) {
                // "cc 1200 -12" is accepted this way, while "cc 64 -12" is refused.
                const bool engineOwn = what == "cc" && values[0] > 127;
                const double low = engineOwn ? -1e9 : 0, high = engineOwn ? 1e9 : 1;
                if (values[1] < low || values[1] > high)
                    return bad(outOfRange(what == "on" ? "a velocity is 0 to 1"
                                          : engineOwn
                                              ? "a value of a controller above 127 is -1e9 to 1e9"
                                              : "a controller value is 0 to 1",
                                          written[1]));
            }
            // The checks above make this cast exact: the number is whole and at most 1e9, which
            // fits an int.
            const int number = static_cast<int>(values[0]);
            // A note-on without a velocity gets full velocity; "off" and "program" carry 0.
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
            // Takes the rest of the line unsplit, so spaces within the text survive. Only the one
            // space that separates it from the event word is removed, and an empty rest gives an
            // empty text.
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            e.kind = what == "phonetic" ? TimedEntry::kPhonetic : TimedEntry::kLyric;
            e.text = unescapeLines(rest);
        } else if (what == "line") {
            std::string token;
            double number = 0;
            if (!(words >> token) || !decimal(token, number))
                return bad("needs a line number");
            if (number != std::floor(number))
                return bad(notWhole(token));
            // The limit is derived from the plugin data's own line count, so the two cannot drift
            // apart.
            constexpr int kLastLine = Vimo::effect_plugin::LyrebindPData::kMaxLines - 1;
            if (number < 0 || number > kLastLine)
                return bad(outOfRange("a line is 0 to " + std::to_string(kLastLine), token));
            e.line = static_cast<int>(number);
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
        // Counts this script's entries only, not those already in the list, and is tested before
        // the append, so at most kMaxSongEvents are added.
        if (++count > kMaxSongEvents)
            return bad(tooManyEvents());
        entries.push_back(e);
    }
    // Sorts the whole list, including entries the caller passed in. As the sort is stable, a
    // phonetic line written before a note-on of the same time still comes before it.
    sortByTime(entries);
    return true;
}

// A file that cannot be opened, or is shorter than four bytes, simply answers false, and the
// reason is dropped. The cut flag is ignored because a longer file is the normal case here.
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

std::string hexByte(unsigned v) {
    const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

// A reader over one chunk's bytes that never reads past its end.
class ByteReader {
public:
    // Borrows the bytes, which must outlive the reader. Copying a reader copies only its position.
    ByteReader(const unsigned char* data, size_t size) : p_(data), end_(data + size) {}
    bool atEnd() const { return p_ == end_; }
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    bool byte(unsigned& v) {
        if (p_ == end_)
            return false;
        v = *p_++;
        return true;
    }
    bool skip(uint64_t n) {
        // Compared with the bytes left before the pointer moves, so a huge length cannot carry it
        // past the end. On failure the position stays put.
        if (n > left())
            return false;
        p_ += n;
        return true;
    }
    const unsigned char* here() const { return p_; }
    // A variable-length quantity: at most four bytes, 28 bits.
    bool quantity(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned b = 0;
            if (!byte(b))
                return false;
            // Each byte adds seven bits, and its high bit says that another follows: 0x81 0x48
            // gives 1 * 128 + 72 = 200.
            v = v << 7 | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

// The caller makes sure that n bytes are there; n may be at most 4, or the upper bytes are shifted
// out of the result.
uint32_t bigEndian(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// One channel message of a track, before its time is known; 16 bytes, as there may be many.
struct RawEvent {
    uint64_t tick;
    // The status keeps its channel in the low four bits until parseMidiFile drops it.
    uint8_t status, data1, data2;
};

// From this tick on, a quarter note lasts this many microseconds; 500000 is 120 quarter notes a
// minute.
struct TempoChange {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

// Reads one track's events; false with the reason when the track is damaged, and with tooMany
// set when the song would hold more events than it may.
bool readTrack(ByteReader in, std::vector<RawEvent>& events, std::vector<TempoChange>& tempi,
               std::string& why, bool& tooMany) {
    // Running sum of the deltas, counted from the start of the track. It has 64 bits because many
    // 28-bit deltas can add up to more than 32 bits hold.
    uint64_t tick = 0;
    // The last channel status, or 0 for none. A later event may leave its status byte out and
    // reuse this one; meta and system exclusive events clear it.
    unsigned running = 0;
    auto roomForOneMore = [&] {
        // Both lists grow across all tracks, so the limit holds for the whole song. The flag lets
        // the caller word this refusal differently from damage.
        tooMany = events.size() + tempi.size() >= kMaxSongEvents;
        if (tooMany)
            why = tooManyEvents();
        return !tooMany;
    };
    while (!in.atEnd()) {
        uint32_t delta = 0;
        if (!in.quantity(delta)) {
            why = "an event time is cut short or longer than four bytes";
            return false;
        }
        tick += delta;
        unsigned status = 0;
        if (!in.byte(status)) {
            why = "the track ends inside an event";
            return false;
        }
        if (status == 0xFF) {
            unsigned type = 0;
            uint32_t length = 0;
            // The length is checked here, so the skip below cannot fail and data points at length
            // readable bytes.
            if (!in.byte(type) || !in.quantity(length) || length > in.left()) {
                why = "a meta event runs past the end of its track";
                return false;
            }
            const unsigned char* data = in.here();
            in.skip(length);
            running = 0;
            if (type == 0x2F) // end of track: anything after it is not read
                return true;
            if (type == 0x51) {
                if (length != 3) {
                    why = "a tempo event is not three bytes long";
                    return false;
                }
                // The bytes 07 A1 20 give 500000 microseconds.
                const uint32_t micros = bigEndian(data, 3);
                if (micros == 0) {
                    why = "a tempo of zero microseconds per quarter note";
                    return false;
                }
                if (!roomForOneMore())
                    return false;
                tempi.push_back({tick, micros});
            }
            // Other meta events, such as names and texts, end here with their bytes already
            // skipped.
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            // A system exclusive message or an escape (F7): its length, then bytes we skip.
            uint32_t length = 0;
            if (!in.quantity(length) || !in.skip(length)) {
                why = "a system exclusive event runs past the end of its track";
                return false;
            }
            running = 0;
            continue;
        }
        // 0xF0, 0xF7 and 0xFF have been handled above, so this refuses the other values from 0xF1
        // up.
        if (status >= 0xF1) {
            why = "the status byte 0x" + hexByte(status) + " has no place in a MIDI file";
            return false;
        }
        unsigned data1 = 0, data2 = 0;
        // Running status: after 90 3C 64, the bytes 3E 64 following the next delta are another
        // note-on, for note 62. The byte just read is then the first data byte, not a status.
        if (status < 0x80) {
            if (running == 0) {
                why = "a data byte without a status before it";
                return false;
            }
            data1 = status;
            status = running;
        } else if (!in.byte(data1)) {
            why = "the track ends inside an event";
            return false;
        }
        running = status;
        const unsigned kind = status & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) have a single data byte; for them
        // data2 stays 0.
        const bool twoBytes = kind != 0xC0 && kind != 0xD0;
        if (twoBytes && !in.byte(data2)) {
            why = "the track ends inside an event";
            return false;
        }
        // Catches a status byte standing where data is due, for instance when a message has lost a
        // byte.
        if (data1 > 0x7F || data2 > 0x7F) {
            why = "a data byte above 127";
            return false;
        }
        // Dropped only after its bytes are consumed and the running status is updated, so the next
        // event is still read correctly.
        if (kind == 0xA0 || kind == 0xD0)
            continue; // aftertouch: nothing here plays it, so it costs nothing either
        if (!roomForOneMore())
            return false;
        events.push_back({tick, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                          static_cast<uint8_t>(data2)});
    }
    // The bytes ran out exactly between two events. A track without an end-of-track event is
    // accepted.
    return true;
}

} // namespace

bool parseMidiFile(std::string_view bytes, const std::string& name, double rate,
                   std::vector<TimedEntry>& entries, std::string& error) {
    auto refuse = [&](const std::string& why) {
        error = "cannot read " + name + " as a Standard MIDI file (" + why + ")";
        return false;
    };
    // Unsigned, so that bytes above 127 do not turn negative when they are put together into
    // numbers.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    // Fourteen bytes are the chunk's name and length plus the six header bytes. The check makes
    // the fixed offsets below readable and keeps size - 8 from wrapping.
    if (size < 14 || bytes.compare(0, 4, "MThd") != 0)
        return refuse("no MThd header");
    const uint32_t headerLength = bigEndian(data + 4, 4);
    // A header longer than six bytes is allowed; the chunk loop starts after its full length.
    if (headerLength < 6 || headerLength > size - 8)
        return refuse("the header chunk is cut short");
    const unsigned format = bigEndian(data + 8, 2);
    const unsigned division = bigEndian(data + 12, 2);
    if (format > 2)
        return refuse("format " + std::to_string(format) + " is none of 0, 1 and 2");
    // Seconds per tick: SMPTE frames of a fixed length, or quarter notes whose length the tempo
    // events set.
    double smpteTick = 0;
    if (division & 0x8000) {
        // The high byte holds the frame rate as a negative number and the low byte the ticks per
        // frame. For 0xE728 that is -25 and 40, so a tick lasts 1 / (25 * 40) s, or 1 ms.
        const int fps = -static_cast<int8_t>(division >> 8);
        const unsigned perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            return refuse("a time division of SMPTE frames that is none of 24, 25, 29.97 and 30");
        smpteTick = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
    } else if (division == 0) {
        return refuse("a time division of zero ticks per quarter note");
    }

    std::vector<RawEvent> events;
    std::vector<TempoChange> tempi;
    int tracks = 0;
    // at never passes size: each round first makes sure that the chunk's eight leading bytes and
    // then its contents fit, so the subtractions cannot wrap.
    for (size_t at = 8 + headerLength; at < size;) {
        if (size - at < 8)
            return refuse("cut short after the last chunk");
        const uint64_t length = bigEndian(data + at + 4, 4);
        if (length > size - at - 8)
            return refuse("cut short: a chunk runs past the end of the file");
        if (bytes.compare(at, 4, "MTrk") == 0) {
            std::string why;
            bool tooMany = false;
            if (!readTrack(ByteReader(data + at + 8, length), events, tempi, why, tooMany)) {
                if (tooMany) {
                    error = name + " holds " + why;
                    return false;
                }
                // tracks counts those already read, so one more is the number of this track,
                // counted from 1.
                return refuse("track " + std::to_string(tracks + 1) + ": " + why);
            }
            ++tracks;
        }
        at += 8 + length; // chunks of other kinds are skipped
    }
    if (tracks == 0)
        return refuse("no track");

    // All tracks merged in time (equal times: the earlier track first), tempo changes applied.
    sortBy(events, [](const RawEvent& r) { return r.tick; });
    // A tempo change found in one track governs the events of all, so tempo changes are put in
    // order across tracks too.
    sortBy(tempi, [](const TempoChange& t) { return t.tick; });
    entries.reserve(entries.size() + events.size());
    size_t nextTempo = 0;
    uint64_t tempoTick = 0;
    // Until the first tempo change a quarter note lasts half a second: with 480 ticks per quarter,
    // a tick is 0.5 / 480 s. A nonzero smpteTick marks fixed-length ticks, for which the loop
    // below ignores tempo changes.
    double tempoSeconds = 0, secondsPerTick = smpteTick > 0 ? smpteTick : 0.5 / division;
    for (const RawEvent& r : events) {
        while (smpteTick == 0 && nextTempo < tempi.size() && tempi[nextTempo].tick <= r.tick) {
            const TempoChange& t = tempi[nextTempo++];
            // Closes the stretch at the old tempo before switching to the new one. With 480 ticks
            // per quarter and a change to 250000 at tick 480, an event at tick 960 falls at 0.5 +
            // 0.25 = 0.75 s.
            tempoSeconds += static_cast<double>(t.tick - tempoTick) * secondsPerTick;
            tempoTick = t.tick;
            secondsPerTick = t.microsPerQuarter / 1e6 / division;
        }
        const double seconds =
            tempoSeconds + static_cast<double>(r.tick - tempoTick) * secondsPerTick;
        // Events come in time order, so those before this one have already been appended when it
        // is refused.
        if (!(seconds <= 3600.0)) {
            error = name + ": an event lies beyond an hour";
            return false;
        }
        // Dropping the low four bits merges the sixteen channels into one stream.
        const unsigned kind = r.status & 0xF0;
        TimedEntry e;
        e.frame = std::lround(seconds * rate);
        switch (kind) {
        case 0x90:
            // A note-on of velocity 0 is a note-off.
            e.event = r.data2 > 0 ? HDMIDIEvent(VIMOPluginSDK::kNoteOn, static_cast<int>(r.data1),
                                                r.data2 / 127.0f, 0)
                                  : HDMIDIEvent(VIMOPluginSDK::kNoteOff, static_cast<int>(r.data1),
                                                0.0f, 0);
            break;
        case 0x80:
            e.event = HDMIDIEvent(VIMOPluginSDK::kNoteOff, static_cast<int>(r.data1),
                                  r.data2 / 127.0f, 0);
            break;
        case 0xB0:
            e.event = HDMIDIEvent(VIMOPluginSDK::kController, static_cast<int>(r.data1),
                                  r.data2 / 127.0f, 0);
            break;
        case 0xC0:
            e.event =
                HDMIDIEvent(VIMOPluginSDK::kProgramChange, static_cast<int>(r.data1), 0.0f, 0);
            break;
        case 0xE0:
            // The first data byte holds the low seven bits. The centre position, 00 40, is 8192
            // and becomes 8192 / 16383, a hair above 0.5.
            e.event = HDMIDIEvent(VIMOPluginSDK::kPitchBend, 0,
                                  static_cast<float>(r.data1 | r.data2 << 7) / 16383.0f, 0);
            break;
        // readTrack() has already dropped both kinds of aftertouch, the only other channel
        // messages.
        default:
            continue;
        }
        entries.push_back(e);
    }
    return true;
}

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
    // A file's size known beforehand saves the copies of a growing buffer, and their peak.
    struct stat status {};
    // Only a hint for the reservation: if fstat fails or the input is a pipe, reading goes on with
    // a growing buffer. The minimum keeps a huge file from reserving more than the limit.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        bytes.reserve(std::min(static_cast<size_t>(status.st_size), kMaxBytes) + 1);
    const bool read = readAtMost(fd, kMaxBytes, bytes, cut);
    ::close(fd);
    // A file over the limit is refused here; parsed as it stands, it would be reported as a
    // damaged one.
    if (!read || cut) {
        error = "cannot read " + path + " as a Standard MIDI file" +
                (cut ? " (larger than 64 MB)" : "");
        return false;
    }
    return parseMidiFile(bytes, path, rate, entries, error);
}

} // namespace zelvar::engine
