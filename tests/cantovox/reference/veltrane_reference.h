#pragma once
// A second, plain reading of the first-generation singer's rendering and segment player, kept
// apart from the module so that the two can be played side by side and compared sample for
// sample. It is written for clarity, not speed: one step of the algorithm after the other, in
// the order the voice runs them. It borrows only what has tests of its own: the voice database's
// look-ups, the spectral tools' stretch and bridge functions, the phoneme timer, the transform,
// and the crossfade curve and glottal spectra the plugin built at initialisation.
//
// A fault in a borrowed part plays the same in the plugin and here, so the comparison cannot see
// it: those parts are held only by their own tests, which must not be weakened. Each of these
// fails on a fault planted in its part:
//   - formant stretch (FFTTools): cantovox_tools_tests FFTTools.StretchWaveFormants,
//     FFTTools.FormantStretchEqualsItsSegments;
//   - getters (SpectralAnalysis): cantovox_db_tests
//     FirstGenerationFrames.InterpolationModesOfGetWave,
//     FirstGenerationFrames.PitchNoiseLimitAndFilterInterpolate;
//   - lookups (WaveSegmenter): cantovox_db_tests
//     FirstGenerationScoring.BestContextWinsAndTheFirstKeepsATie;
//   - phoneme timer: singer_timer_tests PhonemeTimer.DurationsBySymbolContextAndAccent;
//   - real FFT (FFTReal): fft_tests FFTReal.SmallestLengthsAreExact,
//     EveryLength.MatchesDirectTransformAndRoundTrips;
//   - glottal spectra: cantovox2_tests GlottalSourceBank.*;
//   - crossfade curve: cantovox_tests VeltraneCrossfade.*.
//
// It also counts what happened (segment changes, seams, bridges...) so that a test can show its
// scenario reached the paths it is meant to hold.

#include "cantovox/spectral_analysis.h"
#include "platform/fft/fft_real.h"
#include "sdk/rendering_session.h"
#include "singer/phoneme_timer.h"

#include <cstdint>
#include <vector>

namespace cantovox_reference {

// What a scenario reached, counted by the reference.
struct Events {
    int segmentChanges = 0;
    int periods = 0;
    int seamsCrossed = 0;
    int seamBridges = 0;     // phase rotation 2 measured at a loop seam
    int changeBridges = 0;   // the phase bridge at a segment change
    int crossfadedPeriods = 0; // periods with the previous segment under the current one
    int zonePeriods = 0;     // periods rendered inside a loop crossfade zone
    int exitEqPeriods = 0;   // periods with the vowel-exit equalisation
    int fadeOutPeriods = 0;  // periods of a fading-out phoneme with a fade below 1
    int randomOffsets = 0;   // segments started with a random loop offset
    int randomLoopOnlyStarts = 0; // of which loop-only segments, starting at the offset
    int cappedLengths = 0;   // timer lengths shortened by the length mode
    int reversals = 0;       // ping-pong direction changes
};

struct Formants {
    float f[4] = {0.4f, 1.6f, 2.4f, 4.4f};
    float noisiness = 0.0f;
    bool valid = false;
};

class Segment {
public:
    void start(const acme::ContextKey& context, const acme::SpectralAnalysis* db, bool first,
               Events& events);
    void incrementTime(double dt, Events& events);
    double fader() const { return fadeOver(startFade_); }
    double formantFade() const { return fadeOver(formantFade_); }
    double diphoneLength() const;
    double sourcePitch();
    Formants formantOut() const;
    void setFadeOutAmount(double amount) { fadeOutAmount_ = amount; }
    void rotatePhases(const float* r);
    const float* loopEq() const { return playable_.segment.loopEq; }
    void setPreviousLoopEq(const float* eq) { previousLoopEq_ = eq; }
    // One period's spectrum (512 values); lattice: 33 values or null.
    void mixSpectrumOut(const Formants& F, float* scratch, float* work, float* out,
                        float lookupPitch, float breathiness, float noiseGain, float* lattice,
                        Events& events);

private:
    double fadeOver(double duration) const;
    double segmentLength() const;
    double frameTime() const;
    double sourceTime() const;
    bool inZone() const;
    double loopFadeAmount() const;
    void exitEq(float* work, Events* events) const;
    void noiseSpectrum(bool second, float a, float b, float c, float d, float e, int count,
                       float level);

    const acme::SpectralAnalysis* db_ = nullptr;
    acme::PlayableSegment playable_{};
    double startMargin_ = 0, startFade_ = 0, loopMargin_ = 0, loopFade_ = 0, formantFade_ = 0,
           eqFade_ = 0;
    double position_ = 0;
    bool inLoop_ = false, crossingPending_ = false, crossingArmed_ = false, reverse_ = false;
    double randomOffset_ = 0;
    double elapsed_ = 0;
    int hint1_ = 0, hint2_ = 0;
    double fadeOutAmount_ = 1;
    bool vowelExit_ = false;
    const float* previousLoopEq_ = nullptr;
    float rotation1_[512];
    float rotation2_[512];
    float noise_[512];
};

// The engine side of one render call, as the reference reads it.
struct Block {
    const float* const* streams = nullptr; // by control index, at the block's first sample
    int frames = 0;
    double sampleRate = 48000.0;
    double frequency = 220.0; // the product of the session's two frequency fields
    uint32_t keyState = 0;
    float oddHarmonicFlip = 0.0f;
};

class Voice {
public:
    // crossfade: the plugin's 4,097-value curve; glottal(g): its glottal table g (16,384 values).
    Voice(const acme::SpectralAnalysis& db, const std::vector<float>& crossfade,
          const float* const* glottal);

    void startSession(const acme::LyrebindPData* table);
    // Writes block.frames samples to out.
    bool render(const Block& block, float* out);

    Events events;

private:
    struct Controls {
        float timeRate, formantScale, segmentSpeed, breathiness, formantCorrection,
            glottalStretch, tractScale, pitchFollow, ensembleAmount, ensembleRate;
        int glottalTable;
        float glottalKeyTracking, noiseGain;
    };
    Controls controlsAt(const Block& block, int at) const;
    void segmentChange();
    void advance(int samples, float dt, const Controls& cc);
    void generateWaveform(const Controls& cc, const Block& block, float w, uint32_t increment);
    Formants computeFormants(const Controls& cc) const;
    float latticeSample();
    void mixNoise(float* out, int n, float gain, float rate, float scale);

    const acme::SpectralAnalysis& db_;
    const std::vector<float>& crossfade_;
    const float* const* glottal_;
    FFTReal fft_{512};

    uint32_t mainPhase_ = 0, phaseA_ = 0, phaseB_ = 0, incA_ = 0, incB_ = 0;
    bool firstPeriod_ = true;
    acme::ContextKey context_{};
    Segment current_, previous_;
    acme::PhonemeTimer timer_;
    bool segmentChanged_ = false;
    float bufA_[512], bufB_[512], S_[512], S2_[512], scratch_[512], work_[512], last_[512];
    uint32_t ensemble_[7] = {};
    float fadeIn_ = 0;
    float B_[33] = {}; // lattice state, B_[1..32]
    float K_[33] = {}; // K_[0] excitation gain, K_[1..32] reflection coefficients
    int32_t q_ = 28;
    float noiseBuf_[256] = {};
    uint32_t noisePos_ = 0;
};

} // namespace cantovox_reference
