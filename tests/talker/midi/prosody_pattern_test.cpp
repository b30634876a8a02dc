// The recorded intonation patterns: how a pulse sequence reads as pitch, the fit of a syllable's
// points, and the table's own bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "talker/midi/prosody_pattern.h"

namespace {

using acme::cProsodyPatterns;
using acme::MidiTalkerProsodyPattern;

TEST(ProsodyPattern, PulsesReadAsCentsAgainstTheReference) {
    const double even[] = {0.0, 0.01, 0.02, 0.03, 0.04, -1.0}; // 100 Hz throughout
    // 0.1128683, 0.1252064, 0.1382419, 0.1541047: periods 12.3381, 13.0355 and 15.8628 ms with
    // middles at 0.11906735, 0.13172415 and 0.1461733 s.
    const double falling[] = {0.1128683, 0.1252064, 0.1382419, 0.1541047, -1.0};
    struct Row {
        const double* pulses;
        int n;
        double reference, x, cents;
    };
    const Row rows[] = {
        {even, 5, 100.0, 0.0, 0.0},
        {even, 5, 100.0, 0.7, 0.0},
        {even, 5, 70.0, 0.3, 1200.0 * std::log2(100.0 / 70.0)}, // +617.5
        {even, 5, 90.0, 0.0, 1200.0 * std::log2(100.0 / 90.0)},
        // x = 0: the first period, 12.3381 ms, against 80 Hz.
        {falling, 4, 80.0, 0.0, 1200.0 * std::log2(1.0 / (0.0123381 * 80.0))},
        // x = 0.5: T = 0.13260533, past the second middle by 0.00088118 of the 0.01444915 to the
        // third: 13.0355 + (15.8628 - 13.0355) x 0.0609847 = 13.2079 ms.
        {falling, 4, 100.0, 0.5, 1200.0 * std::log2(1.0 / (0.01320792 * 100.0))},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(
            MidiTalkerProsodyPattern::getPointSequencePitch(r.pulses, r.n, r.reference, r.x),
            r.cents, 0.05)
            << r.n << " pulses at " << r.reference << " Hz, x " << r.x;
    }
}

TEST(ProsodyPattern, TableHoldsFortyOnePatternsWithinTheirBounds) {
    int patterns = 0;
    bool exampleFound = false;
    for (const acme::ProsodyPatternRecord* r = cProsodyPatterns; r->kind != -1; ++r, ++patterns) {
        ASSERT_EQ(r->kind, 0);
        const int n = MidiTalkerProsodyPattern::pulseCount(r->pulses);
        EXPECT_GE(n, 3) << patterns;
        EXPECT_LE(n, 29) << patterns;
        for (int k = 1; k < n; ++k) {
            const double period = r->pulses[k] - r->pulses[k - 1];
            EXPECT_GE(period, 0.00575) << patterns << ":" << k;
            EXPECT_LE(period, 0.0169) << patterns << ":" << k;
        }
        EXPECT_EQ(r->pulses[n], -1.0);
        exampleFound =
            exampleFound || (n == 4 && r->pulses[0] == 0.1128683 && r->pulses[3] == 0.1541047);
    }
    EXPECT_EQ(patterns, 41);
    EXPECT_TRUE(exampleFound);
}

TEST(ProsodyPattern, FitReplacesTheSyllableWithTheNearestPatternReading) {
    // Every candidate start value: each pattern read at x = 0 against each reference.
    std::vector<double> starts;
    for (const acme::ProsodyPatternRecord* r = cProsodyPatterns; r->kind != -1; ++r)
        for (double ref : MidiTalkerProsodyPattern::kReferences)
            starts.push_back(MidiTalkerProsodyPattern::getPointSequencePitch(
                r->pulses, MidiTalkerProsodyPattern::pulseCount(r->pulses), ref, 0.0));
    for (float target : {-900.0f, -123.0f, 0.0f, 250.0f, 1500.0f}) {
        double nearest = starts[0];
        for (double s : starts)
            if (std::fabs(s - target) < std::fabs(nearest - target))
                nearest = s;
        // One point: the start of the winning sequence; the points around it stay.
        std::vector<float> points = {7.0f, target, 9.0f};
        MidiTalkerProsodyPattern::matchToRecIntonation(points, 1, 1);
        EXPECT_NEAR(points[1], nearest, 1e-3) << target;
        EXPECT_EQ(points[0], 7.0f);
        EXPECT_EQ(points[2], 9.0f);
    }

    // A syllable read off one pattern is fitted by that pattern exactly.
    const acme::ProsodyPatternRecord& chosen = cProsodyPatterns[17];
    const int n = MidiTalkerProsodyPattern::pulseCount(chosen.pulses);
    std::vector<float> points(6);
    for (int k = 0; k < 6; ++k)
        points[static_cast<size_t>(k)] = static_cast<float>(
            MidiTalkerProsodyPattern::getPointSequencePitch(chosen.pulses, n, 90.0, k / 6.0));
    const std::vector<float> before = points;
    MidiTalkerProsodyPattern::matchToRecIntonation(points, 0, 6);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(points[k], before[k], 0.01) << k;
}

TEST(ProsodyPattern, TiesGoToTheEarlierPatternAndTheLowerReference) {
    // Points so far above every reading that all 164 errors round to one number: the first
    // candidate compared, the first pattern at 70 Hz, keeps the place. Infinite points make
    // every error infinite, none below the starting best: the first pattern at 100 Hz stays.
    const double* first = cProsodyPatterns[0].pulses;
    const int n = MidiTalkerProsodyPattern::pulseCount(first);
    struct Row {
        float point;
        double reference;
    };
    for (const Row& r : {Row{1e30f, 70.0}, Row{INFINITY, 100.0}}) {
        for (int count : {1, 3}) {
            std::vector<float> points(static_cast<size_t>(count), r.point);
            MidiTalkerProsodyPattern::matchToRecIntonation(points, 0, count);
            for (int k = 0; k < count; ++k)
                EXPECT_NEAR(points[static_cast<size_t>(k)],
                            MidiTalkerProsodyPattern::getPointSequencePitch(
                                first, n, r.reference, static_cast<double>(k) / count),
                            1e-3)
                    << r.point << " x" << count << " #" << k;
        }
    }
}

TEST(ProsodyPattern, EmptyOrOutOfRangeSpansChangeNothing) {
    const std::vector<float> original = {1.0f, 2.0f, 3.0f};
    for (auto [start, count] : {std::pair{0, 0}, {1, -2}, {2, 2}, {-1, 1}}) {
        std::vector<float> points = original;
        MidiTalkerProsodyPattern::matchToRecIntonation(points, start, count);
        EXPECT_EQ(points, original) << start << "+" << count;
    }
}

} // namespace
