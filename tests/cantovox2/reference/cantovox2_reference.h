#pragma once
// A second, plain reading of the second-generation singer's segment player, period synthesis and
// render loop, written apart from the module so that the tests can hold the module's output to
// it sample for sample. It is meant to be read, not to be fast: no shortcuts beyond the ones
// that change no value. It borrows only what it is not about: the voice's getters and lookups,
// the spectral tools (stretch, bridge rotation, complex product), the glottal source bank, the
// real FFT and the phoneme timer.
//
// A fault in a borrowed part plays the same in the module and here, so the comparison cannot see
// it: those parts are held only by their own tests, which must not be weakened. Each of these
// fails on a fault planted in its part:
//   - formant stretch (FFTToolsCv2): singer_spectral_tests FFTTools.StretchAndInterpolation,
//     FFTTools.FormantStretchEqualsItsSegments;
//   - getters (SpectralAnalysisCv2): singer_voice_tests VoiceFrames.InterpolationModesOfGetWave,
//     VoiceFrames.SliceIndexAtTheEdges;
//   - lookups (WaveSegmenterCv2): singer_inventory_tests WaveSegmenter.DiphoneScoring;
//   - phoneme timer: singer_timer_tests PhonemeTimer.DurationsBySymbolContextAndAccent;
//   - real FFT (FFTReal): fft_tests FFTReal.SmallestLengthsAreExact,
//     EveryLength.MatchesDirectTransformAndRoundTrips;
//   - glottal source bank: cantovox2_tests GlottalSourceBank.*.

#include "singer/glottal_source_bank.h"
#include "platform/fft/fft_real.h"
#include "sdk/rendering_session.h"
#include "singer/phoneme_timer.h"
#include "singer/spectral_analysis.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace reference {

using acme::ContextKey;
using acme::SFormants;
using acme::SpectralAnalysisCv2;

constexpr int kN = 512; // one period's half-complex spectrum
constexpr int kH = 256; // harmonics

// The segment player.
struct Segment {
    const SpectralAnalysisCv2* voice = nullptr;
    acme::PlayableSegmenttCv2 seg;
    double startMargin = 0, startFade = 0, loopMargin = 0, loopFade = 0, formantFade = 0;
    double eqFadeLength = 0;
    double position = 0;
    bool looping = false, bridgePending = false, zoneGuard = false, reverse = false;
    double randomStart = 0, elapsed = 0;
    int hint = 0, loopHint = 0;
    double fadeOutAmount = 1.0;
    bool startEq = false, endEq = false;
    float rotation1[kN], rotation2[kN], noise[kN];

    void start(const ContextKey& key, float pitch, const SpectralAnalysisCv2* v, bool first,
               bool forcedLoop);
    void incrementTime(double dt);
    double fader() const;
    double formantFader() const;
    double eqFader() const;
    double loopFader() const;
    double diphoneLength() const;
    double sourcePitch();
    SFormants formantOut() const;
    int loopPitchGroup() const { return static_cast<int>(seg.current.loopFolder); }
    void rotatePhases(const float* rotation);
    void mixSpectrumOut(const SFormants& target, float* scratchA, float* scratchB,
                        float outputFrequency, float noiseSlope, float noiseLevel, float brightness,
                        float* out, float* ladder);

    double length() const;
    double base() const;
    double loopStartPosition() const;
};

// The controls of one sub-block, from the streams' values.
struct Controls {
    float phonemeRate, formantScale, segmentRate, noiseSlope, formantCorrection, sourceStretch;
    float spectralScale, ensemble, ensembleDrift, sourceKeyTracking, sourcePitchFollowing;
    float noiseLevel, brightness;
    int glottalSource;
};
Controls readControls(const float* const* streams, int at, float noteFrequency);

// One voice of the singer.
class Singer {
public:
    // The voice, the glottal source bank it sings with (both owned by the caller).
    Singer(const SpectralAnalysisCv2& voice, const acme::SpectralWaveCv2formBank& bank);

    void startSession(const acme::LyrebindPData* table);
    // Renders `frames` samples from the streams (indexed by control, as in the session) into
    // out. oddFlip is the session's f32 at byte 64, keyBelowTwo the comparison render hands the
    // timer.
    void render(const float* const* streams, int frames, double sampleRate, float noteFrequency,
                float oddFlip, bool keyBelowTwo, float* out);

    const Segment& current() const { return st_->current; }

private:
    struct State {
        uint32_t periodPhase = 0, crossfade = 0, previousRead = 0, currentRead = 0;
        uint32_t previousIncrement = 0, currentIncrement = 0;
        bool first = true;
        ContextKey context;
        Segment current, previous;
        acme::PhonemeTimer timer;
        bool changed = false;
        float previousWave[kN], currentWave[kN], spectrum[kN], previousSpectrum[kN];
        float scratchA[kN], scratchB[kN], lastSpectrum[kN];
        uint32_t ensemble[7] = {};
        float fadeIn = 0;
        float lattice[33] = {}, ladder[33] = {};
        int32_t noiseState = 28;
        float noiseBuffer[256] = {};
        uint32_t noisePosition = 0;
    };

    void phonemeChange(float f);
    void pitchGroupCheck(float f);
    SFormants targetFormants(const Controls& cc, bool previous) const;
    void buildPeriod(const Controls& cc, float oddFlip, float F, uint32_t P);
    float latticeSample();
    void addLadderNoise(float* out, int n, float level, float sampleRate, float spectralScale);

    const SpectralAnalysisCv2& voice_;
    const acme::SpectralWaveCv2formBank& bank_;
    std::vector<float> crossfadeTable_;
    FFTReal fft_;
    std::unique_ptr<State> st_;
};

} // namespace reference
