// Timed input for a lyric sequencer: the note script the vimo commands read, and Standard MIDI
// files.
//
// Note script: one event per line, "#" starts a comment; times in seconds from the start:
//   0.0  on 60 [velocity]     note-on (note 0 to 127, velocity 0 to 1, default 1)
//   0.5  off 60               note-off
//   0.5  cc 64 1              controller: 0 to 127 take a value of 0 to 1; the engine's own
//                             controllers above 127 any value within +-1e9
//   1.0  program 3            program change (0 to 127)
//   2.0  phonetic h@ loU      the editor replaces the phonetic text (\n for a line break)
//   2.0  lyric hello world    the editor replaces the lyric text (\n for a line break)
//   3.0  line 2               the editor asks for line 2 (0 to 127)
//   4.0  end                  run until here (default: one second after the last event)
// Times (0 to 3600 s) and numbers are whole decimal words ("0x10", "1.5s" and "nan" are
// refused), note and controller numbers are whole, a value outside its range is refused, and
// nothing may follow what an event takes.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/events.h"

namespace zelvar::engine {

// A note script larger than this is no script a person wrote.
inline constexpr size_t kMaxNoteScriptBytes = 16 << 20;

// The most entries a song may hold, from a note script or a MIDI file (tempo changes count):
// an hour at over 250 events a second, in under 100 MB of entries. A file that holds more is
// refused as soon as the count passes this, before it costs more.
inline constexpr size_t kMaxSongEvents = 1'000'000;

struct TimedEntry {
    long frame = 0;
    enum Kind { kEvent, kPhonetic, kLyric, kLine, kEnd } kind = kEvent;
    VIMOPluginSDK::HDMIDIEvent event; // offset left 0
    std::string text;
    int line = 0;
};

// Parses a note script at a sample rate; the entries come out in time order (equal times keep
// their order). On failure, error names the line; so it does for a script of more than
// kMaxSongEvents entries.
bool parseNoteScript(std::istream& in, double rate, std::vector<TimedEntry>& entries,
                     std::string& error);

// Reads a Standard MIDI file (all tracks and channels merged, tempo changes applied) into
// events: notes, controllers, program changes and pitch bends, values scaled to 0..1. On
// failure, error says why; a file of more than kMaxSongEvents events is refused.
bool readMidiFile(const std::string& path, double rate, std::vector<TimedEntry>& entries,
                  std::string& error);

// The same from the file's bytes in memory; name is what the messages call the file. Every
// length is checked against the bytes: a damaged file gives false and a reason, never a read
// outside them.
bool parseMidiFile(std::string_view bytes, const std::string& name, double rate,
                   std::vector<TimedEntry>& entries, std::string& error);

// True when the file starts as a Standard MIDI file does ("MThd").
bool looksLikeMidiFile(const std::string& path);

} // namespace zelvar::engine
