#pragma once
// How a singing voice follows the lyric sequencer through the shared phoneme table: the streamer
// keeps the voice's place in the table and decides when the next phoneme may start; the timer
// gives each phoneme a duration and names the context the segment player looks up.
//
// Both are plain records kept inside an engine-owned rendering session: no pointers to owned
// memory, nothing allocated, copyable byte by byte.

#include "singer/phoneme_keys.h"

#include <cstdint>

#include "sdk/custom_data.h"

namespace acme {

using zelvar::Vimo::effect_plugin::LyrebindPData;
using TablePhoneme = zelvar::Vimo::effect_plugin::Phoneme;

struct PhonemeStreamer {
    const LyrebindPData* table = nullptr; // null: no table
    uint8_t baseMode = 0;                 // the last position was negative
    TablePhoneme baseRecord{};
    uint8_t restart = 1; // the next position repositions fully
    uint8_t quarter = 0; // the position's fraction lies in [0.25, 0.5)
    uint8_t stopped = 0; // silent after a final plosive
    uint8_t released = 1;
    uint8_t quarterSeen = 0;
    uint8_t pending = 0; // an advance was refused and waits for the next position
    int32_t ahead = 0;   // syllables the position has moved beyond the phoneme pointer
    uint32_t syllable = 0;
    int32_t line = 0;
    int32_t index = 0;      // current record
    int32_t recordLine = 0; // line of the current record

    // True when the current phoneme was set anew (reposition, base phoneme change or advance).
    bool setSequenceIndex(double position, bool b);
    bool incrementPhoneme();
    TablePhoneme getPhoneme() const;
    TablePhoneme snoopNextPhoneme(int n) const;

private:
    uint16_t count() const;
    uint16_t lineStart(int l) const;
    uint16_t lineEnd(int l) const;
    int syllablesOfLine(int l) const;
    int nextNonEmptyLine(int l) const;
    bool fullReposition(uint32_t syl, int32_t ln, bool release);
};

struct PhonemeTimer {
    TablePhoneme lastTimed{};
    PhonemeStreamer streamer;
    PhonemeKey beforePrevious;
    PhonemeKey previous;
    PhonemeKey current;
    double remaining = 0.0;
    uint8_t capMode = 0;
    double cap = static_cast<double>(0.1f);
    PhonemeKey capKey{-1, 0};
    uint8_t rawCodes = 0; // keys carry the phoneme code and subtype themselves

    bool setSequenceIndex(double position, bool b);
    bool incrementTime(double seconds);
    void getContext(ContextKey& out) const;
    double getPhonemeLength(const TablePhoneme& p);
    void getPhoneme(SegmentKey& out) const { out = SegmentKey{previous, current}; }
    TablePhoneme snoopNextPhoneme(int n) const { return streamer.snoopNextPhoneme(n); }
    PhonemeKey keyOf(const TablePhoneme& p) const;

private:
    void shiftIn(const PhonemeKey& key);
};

} // namespace acme
