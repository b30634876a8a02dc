#pragma once
// The first-generation voice compiler's pitch tracker: a compressed autocorrelation of a
// decimated window every 10 ms, sharpened against its own stretched copies, searched within an
// octave of the last confirmed period, and confirmed by the likeness of two consecutive periods.

#include "singer/compiler/recording_handle.h"

#include <vector>

namespace acme {

struct PitchTrackAnalysis {
    // Period in samples at the recording's rate, one entry per 10 ms. The pitch limits (Hz) may
    // come in either order. An unusable recording (no samples, a rate that is not a positive
    // number) gives an empty track.
    static void calcPeriodTrack(const PseudoHaf& recording, std::vector<float>& track,
                                double firstLimit, double secondLimit);
    // The track at a time in seconds, linearly interpolated, held at both ends; 0 for an empty
    // track.
    static float getPeriod(float time, const std::vector<float>& track);
    // Weights of a flat spectral tilt for n-point half-complex spectra (1 in the real parts).
    static void calcTilt(int n, double analysisRate, float* weights);
    // Half-rectifies the autocorrelation and removes its copies stretched by 2, 3, 5 and 7.
    static void enhanceAutocorrelation(int n, float* autocorrelation, float* scratch);
    // target[i] += gain * source(i / divisor), source read between its nearest neighbours.
    static void addLoweredPass(int n, float* target, const float* source, int divisor, float gain);
    // Analyses on a 5 ms grid that the compiler does not call: all zeros, and the phase of the
    // fundamental in turns.
    static void calcNoiseTrack(const PseudoHaf& recording, const std::vector<float>& track,
                               std::vector<float>& values);
    static void calcPhaseTrack(const PseudoHaf& recording, const std::vector<float>& track,
                               std::vector<float>& phases);

    // What calcPeriodTrack derives from the rate and the limits.
    struct Plan {
        double analysisRate = 0.0;
        int decimation = 1;
        int length = 2;                // transform size N
        int bottomLag = 4, topLag = 4; // lag search range in decimated samples, top excluded
        double lowLimit = 10.0, highLimit = 22050.0;
    };
    static Plan plan(double rate, double firstLimit, double secondLimit);
};

} // namespace acme
