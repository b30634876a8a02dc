// Where a vowel's loop sits: the speaker glides through most vowels (slt's "oo" runs from an "ee"
// towards an "oo" across the word), so the middle of the first instance is often a neutral
// vowel. The loop is taken instead where the vowel comes nearest its own formants and holds them.
#pragma once

#include <string>
#include <vector>

namespace zelvar::voicetools {

// One analysis frame of a formant track; a formant the tracker left undefined is 0.
struct FormantFrame {
    double time;  // seconds
    double power; // the frame's mean power (any unit: only its changes count)
    double f[3];  // F1 to F3, Hz
};

// Reads a tab-separated formant table as praat writes it (a header line, then time, intensity and
// F1 to F3 in the first five columns, "--undefined--" where a formant is missing). False when the
// file is unreadable or holds no frame.
bool readFormantTable(const std::string& path, std::vector<FormantFrame>& track);

struct LoopWindow {
    double start = 0.0, end = 0.0;
    double cost = 1e30; // Bark: distance of the window's median formants from the target plus
                        // their mean wander inside it, and the level's wander (3 dB counting as
                        // one Bark); 1e30 when no window had formants
};

// The window of the given length inside [from, to] (stepping frame by frame) whose formants lie
// nearest target (F1 to F3 in Hz; F3 counts half, since only the r-coloured vowel is told by it)
// and whose formants and level wander least: a loop repeats whatever changes inside it. A window
// needs formants in at least half of its frames.
LoopWindow nearestWindow(const std::vector<FormantFrame>& track, double from, double to,
                         double length, const double target[3]);

// Where a stop's loop starts: the quietest window of the given length inside [from, to] (5 ms
// steps), its closure. Held, a stop is its closure; a loop over its burst would repeat the burst
// ("t-t-t-t" after a sung "night"). from when the span is shorter than the window.
double quietestWindow(const std::vector<float>& samples, int rate, double from, double to,
                      double length);

} // namespace zelvar::voicetools
