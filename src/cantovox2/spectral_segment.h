#pragma once
// Plays one recorded segment of a voice for one engine voice: a diphone that runs once and then
// continues into the current phoneme's loop, or a loop alone. Once per pitch period it hands out
// the period's spectrum: the recorded frame, equalised at the joins, warped to the output pitch
// and the target formants, crossfaded at the loop end, phase-aligned, noise-shaped and shaped
// above the fourth formant.
//
// A plain record kept inside an engine-owned rendering session: copied by assignment, never
// allocating.

#include "base/random.h"
#include "singer/spectral_analysis.h"

#include <cstdint>
#include <type_traits>

namespace acme {

struct SpectralSegmentCv2 {
    static constexpr int kValues = 512; // one period's half-complex spectrum

    const SpectralAnalysisCv2* voice = nullptr; // null: no segment
    PlayableSegmenttCv2 segment;
    double startMargin = 0.0;
    double startFade = 0.0;
    double loopMargin = 0.0;
    double loopFade = 0.0;
    double formantFade = 0.0;
    double eqFadeLength = 0.0;
    double position = 0.0; // seconds into the diphone or the loop
    uint8_t looping = 0;
    uint8_t bridgePending = 0; // the position has entered the loop crossfade zone
    uint8_t zoneGuard = 0;
    uint8_t reverse = 0; // a back-and-forth loop runs backwards
    double randomStart = 0.0;
    double elapsed = 0.0;
    int32_t hint = 0;     // frame search hint of the main position
    int32_t loopHint = 0; // frame search hint of the loop-start position
    double fadeOutAmount = 1.0;
    uint8_t startEq = 0;
    uint8_t endEq = 0;
    alignas(16) float rotation1[kValues];
    alignas(16) float rotation2[kValues];
    alignas(16) float noise[kValues];

    // The random loop start and the noise spectra draw from the voice's generator.
    void start(const ContextKey& key, float pitch, const SpectralAnalysisCv2* v, bool first,
               bool forcedLoop, zelvar::RandomStream& random);
    void incrementTime(double dt);
    double getFader() const;
    double getFormantFade() const;
    double getEqFade() const;
    double getLoopFade() const;
    bool isFading() const { return position > length() - loopMargin; }
    double getTablePosition() const { return voice == nullptr ? 0.0 : position + baseTime(); }
    double getTablePosition2() const { return loopStartPosition(); }
    double getDiphoneLength() const;
    double getSourcePitch();
    SFormants getFormantOut() const;
    int32_t getLoopPitchGroup() const { return static_cast<int32_t>(segment.current.loopFolder); }
    void setFadeOutAmount(double v) { fadeOutAmount = v; }
    void rotatePhases(int n, const float* rotation);
    void mixSpectrumOut(const SFormants& target, int n, float* scratchA, float* scratchB,
                        float outputFrequency, float noiseSlope, float noiseLevel, float brightness,
                        float* out, float* ladder, zelvar::RandomStream& random);

    // The noise spectrum of one period into a caller's buffer, smoothed or direct rule. Both
    // take two draws per harmonic 0 to `harmonics`, whatever the blend.
    void calcNoiseSmoothed(float* spectrum, int harmonics, float slope, float offset, int limit,
                           float above, float gain, zelvar::RandomStream& random) const;
    void calcNoiseDirect(float* spectrum, int harmonics, float slope, float offset, int limit,
                         float above, float gain, zelvar::RandomStream& random) const;

private:
    bool hasDiphone() const { return !looping && segment.source != nullptr; }
    double length() const;
    double baseTime() const;
    double loopStartPosition() const;
    double fadeOf(double fadeLength) const;
    void setUnit(float* spectrum) const;
};

static_assert(std::is_trivially_copyable_v<SpectralSegmentCv2>,
              "segments are copied by assignment inside engine memory");

} // namespace acme
