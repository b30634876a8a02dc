// Recorded intonation: pulse sequences read as pitch curves, and the fit that replaces a
// syllable's rule-made contour by the closest of them.
#pragma once

#include <cstdint>
#include <vector>

namespace acme {

// One record of the pattern table: a pattern (kind 0) or the end of the table (kind -1).
struct ProsodyPatternRecord {
    int32_t kind;
    const char* shape;    // how the sequence was made; not read
    const double* pulses; // strictly increasing times in seconds, closed by -1.0
};

// 41 patterns, then the end record.
extern const ProsodyPatternRecord cProsodyPatterns[];

class MidiTalkerProsodyPattern {
public:
    static constexpr double kReferences[4] = {70.0, 80.0, 90.0, 100.0};

    // Pitch in cents relative to `reference` Hz of the sequence of `n` pulses (3 or more) read at
    // the fraction x (0 <= x < 1) of its length.
    static double getPointSequencePitch(const double* pulses, int n, double reference, double x);

    // Replaces points[start .. start + count - 1] by the pattern and reference that fit them with
    // the least squared error; the earlier pattern and the lower reference win ties.
    static void matchToRecIntonation(std::vector<float>& points, int start, int count);

    // Pulses of a sequence, up to its closing -1.
    static int pulseCount(const double* pulses);
};

} // namespace acme
