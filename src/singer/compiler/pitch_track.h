#pragma once
// The compiler's pitch period tracker: a compressed autocorrelation of a long window every
// 10 ms, sharpened against its own multiples, checked for octave errors and confirmed by the
// likeness of two consecutive periods.

#include "singer/compiler/recording_handle.h"

#include <vector>

namespace acme {

struct PitchTrackAnalysisCv2 {
    // Period in samples at the recording's rate, one entry per 10 ms. An unusable rate (0,
    // negative, not finite) gives an empty track.
    static void calcPeriodTrack(const PseudoHaf& recording, std::vector<float>& track, double f1,
                                double f2, double octaveFactor);
    // Linear interpolation of the track at a time in seconds; clamped at both ends.
    static float getPeriod(float seconds, const std::vector<float>& track);
    static void calcTilt(int length, double rate, float* weights);
    static void enhanceAutocorrelation(int length, float* r, float* scratch);
    static void addLoweredPass(int length, float* out, const float* in, int factor, float gain);
    static bool checkForOctave(int length, const float* windowed, float period, float factor,
                               float threshold);
    // Goertzel phase of the tracked period every 5 ms, in turns.
    static void calcPhaseTrack(const PseudoHaf& recording, const std::vector<float>& periods,
                               std::vector<float>& track);
    static void calcNoiseTrack(const PseudoHaf& recording, const std::vector<float>& periods,
                               std::vector<float>& track);

    // The analysis parameters calcPeriodTrack derives from the rate and the bounds.
    struct Plan {
        double analysisRate = 0.0;
        int decimation = 1;
        int length = 2;
        int minLag = 4, maxLag = 4;
    };
    static Plan plan(double rate, double f1, double f2);
};

} // namespace acme
