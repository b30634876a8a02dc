#pragma once
// Plays one segment of a first-generation voice for one engine voice: a recorded diphone that
// runs once and continues into its second phoneme's loop, or that loop alone. Once per pitch
// period it hands out the period's spectrum: the analysed frame at its clock, equalised at the
// splice, warped from its own pitch and formants to the target ones, crossfaded across the loop
// seam, phase-aligned, made noisy above its noise limit and faded out where the phoneme asks.
//
// A plain record kept inside an engine-owned rendering session: copied by assignment, never
// allocating.

#include "base/random.h"
#include "cantovox/spectral_analysis.h"
#include "singer/phoneme_keys.h"

#include <cstdint>
#include <type_traits>

namespace acme {

struct SpectralSegment {
    static constexpr int kValues = 512; // one period's half-complex spectrum
    static constexpr int kHarmonics = kValues / 2;

    const SpectralAnalysis* db = nullptr; // null before the first start
    PlayableSegment playable;
    double startMargin = 0.0;
    double startFade = 0.0;
    double loopMargin = 0.0;
    double loopFade = 0.0;
    double formantFade = 0.0;
    double eqFade = 0.0;
    double position = 0.0; // from the diphone start, or from the loop start once in the loop
    uint8_t inLoop = 0;
    uint8_t crossingPending = 0; // the phase bridge of the seam is still to be measured
    uint8_t crossingArmed = 0;   // the crossfade zone of this pass has been entered
    uint8_t reverse = 0;         // a ping-pong loop runs backwards
    double randomOffset = 0.0;
    double elapsed = 0.0;
    int32_t hint = 0;  // frame search hint of the frame time
    int32_t hint2 = 0; // frame search hint of the crossfade-source time
    double fadeOutAmount = 1.0;
    uint8_t vowelExitEq = 0;
    const float* previousLoopEq = nullptr;
    alignas(16) float rotation1[kValues];
    alignas(16) float rotation2[kValues];
    alignas(16) float noise[kValues];

    // The random loop start and the noise spectra draw from the voice's generator.
    void start(const ContextKey& context, const SpectralAnalysis* database, bool first,
               zelvar::RandomStream& random);
    void incrementTime(double seconds);
    double getFader() const;
    double getFormantFade() const;
    double getEqFade() const;
    double getDiphoneLength() const;
    double getSourcePitch();
    SFormants getFormantOut() const;
    void setFadeOutAmount(double amount) { fadeOutAmount = amount; }
    void rotatePhases(int n, const float* rotation);

    // The noise shaping spectrum: per bin a random part blended in by m and followed at a rate
    // (getNoise: the tone fades toward noise below `count`, pure noise above; getNoise2: the same
    // form below `count` and the blend `level` above it).
    void getNoise(float a, float b, float c, float d, float e, int count,
                  zelvar::RandomStream& random);
    void getNoise2(float a, float b, float c, float d, float e, int count, float level,
                   zelvar::RandomStream& random);

    // One period's spectrum (n = 512 values) for the target formants F at the lookup pitch.
    // `lattice` (33 values) receives the frame's LPC filter when the voice has one.
    void mixSpectrumOut(const SFormants& target, int n, float* scratch, float* work, float* out,
                        float lookupPitch, float breathiness, float noiseGain, float unused,
                        float* lattice, zelvar::RandomStream& random);

    double getTablePosition() const { return frameTime(); }
    double getTablePosition2() const { return sourceTime(); }
    bool isFading() const { return position > length() - loopMargin; }
    double getLoopFade() const;

private:
    double length() const;
    double frameTime() const;
    double sourceTime() const;
    double fadeOf(double duration) const;
    // Applies the vowel-exit equalisation to a frame (nothing when it does not apply).
    void applyExitEq(float* work) const;
    // The tone-only form of the noise rules: every bin toward w at its rate (1 from the count
    // on), no random part; the voice's generator still advances by the draws the bins take.
    void smoothToward(float a, float b, float w, int count, zelvar::RandomStream& random);
    // Every bin toward (target, imag) at its rate.
    [[gnu::always_inline]] inline void follow(const float* target, const float* imag,
                                              const float* rate);
    void noiseShaping(float lookupPitch, float noisiness, float breathiness, float noiseGain,
                      zelvar::RandomStream& random);
};

static_assert(std::is_trivially_copyable_v<SpectralSegment>,
              "segments are copied by assignment inside engine memory");

} // namespace acme
