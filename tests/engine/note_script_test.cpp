// Timed input for a sequencer: note scripts and Standard MIDI files.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/engine/note_script.h"

#include <fstream>
#include <sstream>

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
using testing::ScratchDir;

TEST(NoteScript, EventsAndEditsInTimeOrder) {
    std::istringstream in("# a comment line\n"
                          "0.5 off 60   # after the note\n"
                          "0.0 on 60 0.5\n"
                          "0.25 cc 1203 256\n"
                          "\n"
                          "0.25 lyric la\\nla\n"
                          "1 program 3\n"
                          "1 line 2\n"
                          "2 end\n");
    std::vector<TimedEntry> e;
    std::string error;
    ASSERT_TRUE(parseNoteScript(in, 1000.0, e, error)) << error;
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].frame, 0);
    EXPECT_EQ(e[0].event.status, kNoteOn);
    EXPECT_EQ(e[0].event.value, 0.5f);
    EXPECT_EQ(e[1].frame, 250);
    EXPECT_EQ(e[1].event.number, 1203);
    EXPECT_EQ(e[2].kind, TimedEntry::kLyric) << "equal times keep their order";
    EXPECT_EQ(e[2].text, "la\nla");
    EXPECT_EQ(e[3].event.status, kNoteOff);
    EXPECT_EQ(e[4].event.status, kProgramChange);
    EXPECT_EQ(e[5].kind, TimedEntry::kLine);
    EXPECT_EQ(e[5].line, 2);
    EXPECT_EQ(e[6].kind, TimedEntry::kEnd);
    EXPECT_EQ(e[6].frame, 2000);
}

// The edges of each range are taken: silent and full notes, the engine's own controllers of
// either sign (key-mapped lyric positions are negative), the first and last line.
TEST(NoteScript, ValuesAtTheEdgesOfTheirRanges) {
    std::istringstream in("0 on 0 0\n0 on 127 1\n0 cc 127 0\n0 cc 7 1\n"
                          "0 cc 1203 -32768\n0 cc 1201 -1e9\n0 line 0\n0 line 127\n");
    std::vector<TimedEntry> e;
    std::string error;
    ASSERT_TRUE(parseNoteScript(in, 1000.0, e, error)) << error;
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].event.value, 0.0f);
    EXPECT_EQ(e[4].event.value, -32768.0f);
    EXPECT_EQ(e[7].line, 127);
}

TEST(NoteScript, BadLinesAreNamed) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"on 60\n", "line 1: no time"},
        {"nan on 60\n", "line 1: no time"},
        {"0\n", "line 1: needs a time of 0 to 3600 s and an event"},
        {"0 cc 7\n", "line 1: a controller needs a value"},
        {"0 on\n", "line 1: needs a number"},
        {"0 cc 7 nan\n", "line 1: \"nan\" is not a number"},
        // Whole words only: a number is never half read and the rest taken for the next word.
        {"1.5on 60\n", "line 1: no time (\"1.5on\" is not a number of seconds)"},
        {"0 program 3 4\n", "line 1: unexpected \"4\" after the event"},
        {"0 line 2x\n", "line 1: needs a line number"},
        {"0 sing 60\n", "line 1: unknown event \"sing\""},
        {"0 line x\n", "line 1: needs a line number"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        std::vector<TimedEntry> e;
        std::string error;
        EXPECT_FALSE(parseNoteScript(in, 48000.0, e, error)) << c.script;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A refused number is quoted as it was written: read back from a double, 1.0000001 would show
// as 1 and 4294967296 as 4.29497e+09, and the message would hide why it was refused.
TEST(NoteScript, RefusedNumbersAreQuotedAsWritten) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"0 on 60\n-1 off 60\n", "note script line 2: a time is 0 to 3600 s, not \"-1\""},
        {"4000 on 60\n", "note script line 1: a time is 0 to 3600 s, not \"4000\""},
        {"3600.0000001 end\n", "note script line 1: a time is 0 to 3600 s, not \"3600.0000001\""},
        {"0 on 60.5\n", "note script line 1: \"60.5\" is not a whole number"},
        {"0 on 60.000000001\n", "note script line 1: \"60.000000001\" is not a whole number"},
        {"0 cc 4294967296.5 1\n", "note script line 1: \"4294967296.5\" is not a whole number"},
        {"0 line 2.5\n", "note script line 1: \"2.5\" is not a whole number"},
        {"0 on 1000000000\n", "note script line 1: a note is 0 to 127, not \"1000000000\""},
        {"0 on -5\n", "note script line 1: a note is 0 to 127, not \"-5\""},
        {"0 off 128\n", "note script line 1: a note is 0 to 127, not \"128\""},
        {"0 off 1.28e2\n", "note script line 1: a note is 0 to 127, not \"1.28e2\""},
        {"0 program 200\n", "note script line 1: a program is 0 to 127, not \"200\""},
        {"0 cc -1 1\n", "note script line 1: a controller number is 0 to 1000000000, not \"-1\""},
        {"0 cc 4294967296 1\n",
         "note script line 1: a controller number is 0 to 1000000000, not \"4294967296\""},
        // Values out of their range would sing silence or worse, with no word.
        {"0 on 60 1.0000001\n", "note script line 1: a velocity is 0 to 1, not \"1.0000001\""},
        {"0 on 60 0.5\n0.1 on 62 -1e30\n",
         "note script line 2: a velocity is 0 to 1, not \"-1e30\""},
        {"0 on 60 1.01\n", "note script line 1: a velocity is 0 to 1, not \"1.01\""},
        {"0 cc 7 -0.5\n", "note script line 1: a controller value is 0 to 1, not \"-0.5\""},
        {"0 cc 127 2\n", "note script line 1: a controller value is 0 to 1, not \"2\""},
        {"0 cc 1201 1e30\n",
         "note script line 1: a value of a controller above 127 is -1e9 to 1e9, not \"1e30\""},
        {"0 cc 1201 -1000000000.5\n",
         "note script line 1: a value of a controller above 127 is -1e9 to 1e9, not "
         "\"-1000000000.5\""},
        {"0 line 128\n", "note script line 1: a line is 0 to 127, not \"128\""},
        {"0 line -1\n", "note script line 1: a line is 0 to 127, not \"-1\""},
        {"0 line 99999999999\n", "note script line 1: a line is 0 to 127, not \"99999999999\""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        std::vector<TimedEntry> e;
        std::string error;
        EXPECT_FALSE(parseNoteScript(in, 48000.0, e, error)) << c.script;
        EXPECT_EQ(error, c.message) << c.script;
    }
}

// A song holds at most kMaxSongEvents entries: a script of one more is refused at the line that
// passes the count (so exactly that many are taken), before it costs more.
TEST(NoteScript, AScriptOfMoreEventsThanASongHoldsIsRefused) {
    std::string script = "# one more than a song holds\n";
    script.reserve((kMaxSongEvents + 2) * 9);
    for (size_t i = 0; i < kMaxSongEvents; ++i)
        script += "0 cc 7 1\n";
    std::istringstream over(script + "1 on 60\n");
    std::vector<TimedEntry> e;
    std::string error;
    EXPECT_FALSE(parseNoteScript(over, 1000.0, e, error));
    EXPECT_EQ(error, "note script line " + std::to_string(kMaxSongEvents + 2) + ": more than " +
                         std::to_string(kMaxSongEvents) + " events, more than a song may hold");
}

std::string smfWith(const std::string& track, const std::string& division = "\x01\xE0") {
    std::string smf = std::string("MThd\0\0\0\6\0\0\0\1", 12) + division + "MTrk";
    const uint32_t n = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        smf += static_cast<char>((n >> shift) & 0xFF);
    return smf + track;
}

TEST(MidiFile, NotesControllersAndBendsAtTheirTimes) {
    ScratchDir dir;
    const std::string path = dir.file("a.mid");
    // 480 ticks per quarter: tempo 1 s per quarter from the start (FF 51 03 0F 42 40).
    const std::string track = std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7) +
                              std::string("\x00\x91\x3C\x7F", 4) +     // on 60, channel 2
                              std::string("\x83\x60\xB1\x07\x40", 5) + // 1 s: cc 7 = 64
                              std::string("\x00\xE1\x00\x40", 4) +     // bend centred
                              std::string("\x81\x70\x81\x3C\x00", 5) + // 0.5 s: off
                              std::string("\x00\x91\x3E\x00", 4) +     // on 62, velocity 0
                              std::string("\x00\xFF\x2F\x00", 4);
    std::ofstream(path, std::ios::binary) << smfWith(track);
    EXPECT_TRUE(looksLikeMidiFile(path));
    std::vector<TimedEntry> e;
    std::string error;
    ASSERT_TRUE(readMidiFile(path, 1000.0, e, error)) << error;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].frame, 0);
    EXPECT_EQ(e[0].event.status, kNoteOn);
    EXPECT_EQ(e[0].event.number, 60);
    EXPECT_FLOAT_EQ(e[0].event.value, 1.0f);
    EXPECT_EQ(e[1].frame, 1000);
    EXPECT_EQ(e[1].event.status, kController);
    EXPECT_FLOAT_EQ(e[1].event.value, 64.0f / 127.0f);
    EXPECT_EQ(e[2].event.status, kPitchBend);
    EXPECT_NEAR(e[2].event.value, 0.5f, 1e-4);
    EXPECT_EQ(e[3].frame, 1500);
    EXPECT_EQ(e[3].event.status, kNoteOff);
    EXPECT_EQ(e[4].event.status, kNoteOff) << "a note-on of velocity 0 is a note-off";
    EXPECT_EQ(e[4].event.number, 62);
}

TEST(MidiFile, DamagedFilesAreRefused) {
    ScratchDir dir;
    const std::string good = smfWith(std::string("\x00\x90\x3C\x7F\x00\xFF\x2F\x00", 8));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 10)},
        {"cut in the track", good.substr(0, good.size() - 3)},
        {"no track", good.substr(0, 14)},
        {"not MIDI", "RIFF\0\0\0\0WAVE"},
        // Headers that name no usable file.
        {"zero division", smfWith(std::string("\x00\xFF\x2F\x00", 4), std::string("\0\0", 2))},
        {"format 47", "MThd" + good.substr(4, 4) + std::string("\0\x2F", 2) + good.substr(10)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.mid");
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::vector<TimedEntry> e;
        std::string error;
        EXPECT_FALSE(readMidiFile(path, 1000.0, e, error)) << c.what;
        EXPECT_NE(error.find("cannot read " + path + " as a Standard MIDI file"), std::string::npos)
            << c.what << ": " << error;
    }
    EXPECT_FALSE(looksLikeMidiFile(dir.file("missing.mid")));
}

// Each of these once reached an assertion inside the MIDI library and aborted the program; the
// first three are what a fuzzer found (a 30-byte file is enough).
TEST(MidiFile, MalformedTracksGiveAReasonNotACrash) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a status byte and nothing after it", smfWith(std::string("\x00\x90", 2)),
         "ends inside an event"},
        {"an escape whose length is cut", smfWith(std::string("\x00\xF7", 2)),
         "system exclusive event runs past"},
        {"running status after a system exclusive message",
         smfWith(std::string("\x00\xF0\x01\xF7\x00\x3C\x7F", 7)), "a data byte without a status"},
        {"a data byte without any status", smfWith(std::string("\x00\x3C\x7F", 3)),
         "a data byte without a status"},
        {"running status after a meta event",
         smfWith(std::string("\x00\x90\x3C\x7F\x00\xFF\x01\x01x\x00\x3E\x40", 13)),
         "a data byte without a status"},
        {"an event time of five bytes", smfWith(std::string("\x81\x81\x81\x81\x01\x90\x3C\x7F", 8)),
         "longer than four bytes"},
        {"a meta event longer than its track", smfWith(std::string("\x00\xFF\x01\x40xyz", 7)),
         "meta event runs past"},
        {"a tempo of two bytes", smfWith(std::string("\x00\xFF\x51\x02\x01\x02", 6)),
         "tempo event is not three bytes"},
        {"a data byte above 127", smfWith(std::string("\x00\x90\x3C\x80", 4)),
         "a data byte above 127"},
        {"a real-time status", smfWith(std::string("\x00\xF8", 2)), "0xF8"},
        {"format 3", std::string("MThd\0\0\0\6\0\3\0\1\x01\xE0", 14) + "MTrk\0\0\0\0", "format 3"},
        {"zero ticks per quarter",
         smfWith(std::string("\x00\xFF\x2F\x00", 4), std::string("\0\0", 2)), "zero ticks"},
        {"a chunk longer than the file",
         smfWith(std::string("\x00\xFF\x2F\x00", 4)) + std::string("MTrk\0\0\1\0", 8),
         "runs past the end of the file"},
    };
    for (const Case& c : cases) {
        std::vector<TimedEntry> e;
        std::string error;
        EXPECT_FALSE(parseMidiFile(c.bytes, "bad.mid", 1000.0, e, error)) << c.what;
        EXPECT_NE(error.find("cannot read bad.mid as a Standard MIDI file"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// Twenty million notes at time 0 fill 60 MB, under the 64 MB a MIDI file may have; the reader
// stops at the song's limit and keeps nothing, whatever the rest of the file holds. The same
// count, tempo changes and aftertouch included, is read whole.
TEST(MidiFile, AFileOfMoreEventsThanASongHoldsIsRefused) {
    auto notes = [](size_t n, const std::string& before) {
        std::string track = before + std::string("\x00\x90\x3C\x40", 4);
        for (size_t i = 1; i < n; ++i)
            track += std::string("\x00\x3C\x40", 3); // running status
        return smfWith(track + std::string("\x00\xFF\x2F\x00", 4));
    };
    const std::string tempoAndAftertouch =
        std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) + std::string("\x00\xA0\x3C\x10", 4);
    std::vector<TimedEntry> e;
    std::string error;
    // The tempo change counts, the aftertouch does not (nothing plays it).
    ASSERT_TRUE(
        parseMidiFile(notes(kMaxSongEvents - 1, tempoAndAftertouch), "full.mid", 1000.0, e, error))
        << error;
    EXPECT_EQ(e.size(), kMaxSongEvents - 1);

    e.clear();
    EXPECT_FALSE(
        parseMidiFile(notes(kMaxSongEvents, tempoAndAftertouch), "over.mid", 1000.0, e, error));
    EXPECT_EQ(error, "over.mid holds more than " + std::to_string(kMaxSongEvents) +
                         " events, more than a song may hold");
    EXPECT_TRUE(e.empty());
}

// System exclusive messages, split ones continued by F7 packets and escapes (F7) are legal and
// skipped; nothing after the end of a track is read.
TEST(MidiFile, SystemExclusiveAndEscapesAreSkipped) {
    const std::string track = std::string("\x00\xF0\x03\x43\x12\x00", 6) + // sysex, first packet
                              std::string("\x00\xF7\x03\x43\x12\xF7", 6) + // its continuation
                              std::string("\x00\x90\x3C\x7F", 4) +         // on 60
                              std::string("\x83\x60\xF7\x01\xFA", 5) +     // 480 ticks: an escape
                              std::string("\x00\x80\x3C\x00", 4) +         // off 60
                              std::string("\x00\xFF\x2F\x00", 4) +         // end of track
                              std::string("\x00\x90\x40\x7F", 4);          // not read
    std::vector<TimedEntry> e;
    std::string error;
    ASSERT_TRUE(parseMidiFile(smfWith(track), "f7.mid", 1000.0, e, error)) << error;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].frame, 0);
    EXPECT_EQ(e[0].event.status, kNoteOn);
    EXPECT_EQ(e[1].frame, 500) << "480 ticks at the default 120 bpm";
    EXPECT_EQ(e[1].event.status, kNoteOff);
}

// Format 1: the tempo track's changes time every track; equal times keep the track order.
TEST(MidiFile, TracksMergeUnderOneTempoMap) {
    auto chunk = [](const std::string& t) {
        std::string c = "MTrk";
        const uint32_t n = static_cast<uint32_t>(t.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            c += static_cast<char>((n >> shift) & 0xFF);
        return c + t;
    };
    const std::string tempo = std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7) +     // 1 s a quarter
                              std::string("\x83\x60\xFF\x51\x03\x07\xA1\x20", 8) + // 0.5 s from q 1
                              std::string("\x00\x90\x30\x7F", 4);
    const std::string notes = std::string("\x83\x60\x91\x3C\x7F", 5) + // quarter 1: 1 s
                              std::string("\x83\x60\x81\x3C\x00", 5);  // quarter 2: 1.5 s
    const std::string smf = std::string("MThd\0\0\0\6\0\1\0\2\x01\xE0", 14) + chunk(tempo) +
                            std::string("JUNK\0\0\0\2ab", 10) + chunk(notes);
    std::vector<TimedEntry> e;
    std::string error;
    ASSERT_TRUE(parseMidiFile(smf, "two.mid", 1000.0, e, error)) << error;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].frame, 1000);
    EXPECT_EQ(e[0].event.number, 48) << "the earlier track first at equal times";
    EXPECT_EQ(e[1].frame, 1000);
    EXPECT_EQ(e[1].event.number, 60);
    EXPECT_EQ(e[2].frame, 1500);
    EXPECT_EQ(e[2].event.status, kNoteOff);
}

} // namespace
} // namespace zelvar::engine
