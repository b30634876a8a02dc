// A second, plain reading of how the MIDI talker times a line and builds its intonation, kept
// apart from the talker's own code so that the two can be compared line by line. It reads its
// syllables as symbols, knows nothing of the talker's types and shares only the table of
// recorded pulse sequences (data, not rules).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midi_reference {

// A syllable as the reader hands it over: its phoneme symbols and the subtype byte of its
// first phoneme (accent in bits 6-7; on a "#", 8 or more marks a phrase end of kind bits 3-5).
struct Syllable {
    std::vector<std::string> symbols;
    uint8_t subtype = 0;
};

struct Timing {
    float start, end;
};

struct Line {
    std::vector<Timing> times;
    std::vector<float> points; // cents, 32 a second
};

// A pulse sequence: times in seconds, without the closing -1.
using Pulses = std::vector<double>;

// The pitch in cents against `reference` Hz of the sequence read at the fraction x of its length.
double pulsePitch(const Pulses& pulses, double reference, double x);

// Replaces points[start, start + count) by the reading of the pattern and reference that fit them
// best; the earlier pattern and the lower reference keep a tie.
void fitToPatterns(std::vector<float>& points, int start, int count,
                   const std::vector<Pulses>& patterns);

// The whole line: its timed syllables and its contour. With `closeOpenLine`, syllables left after
// the last phrase end of a line that has none at all are spoken as one phrase closed by an end of
// line.
Line speak(const std::vector<Syllable>& syllables, const std::vector<Pulses>& patterns,
           bool closeOpenLine);

} // namespace midi_reference
