/*
 * Turns pulse times into pitch by taking the distance between neighbouring pulses as the period.
 * The fit reads each pattern at as many evenly spaced places as the syllable has points, once per
 * reference, and sums the squared differences in cents. The winner is then read again at the same
 * places and written over the points, so what is stored is exactly what was compared.
 */
#include "talker/midi/prosody_pattern.h"

#include <cmath>
#include <limits>

namespace acme {

int MidiTalkerProsodyPattern::pulseCount(const double* pulses) {
    int n = 0;
    while (pulses[n] >= 0.0)
        ++n;
    return n;
}

double MidiTalkerProsodyPattern::getPointSequencePitch(const double* p, int n, double reference,
                                                       double x) {
    auto middle = [p](int k) { return (p[k] + p[k + 1]) / 2.0; };
    // x spans the middle of the first period to the middle of the last, so at least two periods,
    // hence three pulses, are needed. Pulses at 0, 0.01 and 0.02 s give 100 Hz throughout: 0 cents
    // against 100 Hz, about 617 against 70 Hz.
    const double t = middle(0) + x * (middle(n - 2) - middle(0));
    int i = 0;
    while (i < n - 3 && t > middle(i + 1))
        ++i;
    // The local period runs from the period on one side of the reading time to the one on the
    // other, each taken at its own middle.
    const double a = p[i + 1] - p[i];
    const double b = p[i + 2] - p[i + 1];
    const double period = a + (b - a) * (t - middle(i)) / (middle(i + 1) - middle(i));
    return 1200.0 * std::log2(1.0 / (period * reference));
}

void MidiTalkerProsodyPattern::matchToRecIntonation(std::vector<float>& points, int start,
                                                    int count) {
    if (count < 1 || start < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(count) > points.size())
        return;
    const ProsodyPatternRecord* best = &cProsodyPatterns[0];
    double bestReference = kReferences[3];
    double bestError = std::numeric_limits<double>::infinity();
    for (const ProsodyPatternRecord* r = cProsodyPatterns; r->kind != -1; ++r) {
        const int n = pulseCount(r->pulses);
        // A reference only shifts the whole curve by a constant, so the search chooses a register
        // along with a shape.
        for (double reference : kReferences) {
            double error = 0;
            for (int k = 0; k < count; ++k) {
                const double d =
                    static_cast<double>(points[static_cast<size_t>(start + k)]) -
                    getPointSequencePitch(r->pulses, n, reference, static_cast<double>(k) / count);
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                best = r;
                bestReference = reference;
            }
        }
    }
    const int n = pulseCount(best->pulses);
    for (int k = 0; k < count; ++k)
        points[static_cast<size_t>(start + k)] = static_cast<float>(
            getPointSequencePitch(best->pulses, n, bestReference, static_cast<double>(k) / count));
}

} // namespace acme
