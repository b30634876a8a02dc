#pragma once
// The first-generation singing synthesizer: a source plugin that sings the phonemes of the
// shared phoneme table with one voice database, loaded or compiled from labelled recordings.
// Initialisation builds what every voice shares and only reads while rendering (the database,
// the period crossfade curve, the glottal source spectra, the transforms); each voice keeps its
// own state inside its rendering session from byte 1,024 on.

#include "base/random.h"
#include "cantovox/crossfade_table.h"
#include "cantovox/spectral_analysis.h"
#include "cantovox/spectral_segment.h"
#include "platform/fft/fft_real.h"
#include "sdk/source_plugin.h"
#include "singer/glottal_source_bank.h"
#include "singer/phoneme_timer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace acme {

// The glottal source spectra are built exactly as the second generation builds them.
using SpectralWaveformBank = SpectralWaveCv2formBank;

// Control values of one sub-block, from the first sample of each control stream (the lyric
// position from the block's last sample). The brightness stream is not read.
struct VeltraneCCs {
    float timeRate = 1.0f;
    float formantScale = 1.0f;
    float segmentSpeed = 1.0f;
    float breathiness = 0.0f;
    float formantCorrection = 0.0f;
    float glottalStretch = 0.0f; // octaves
    float tractScale = 1.0f;
    float position = 0.0f;
    float pitchFollow = 0.0f;
    float ensembleAmount = 0.0f;
    float ensembleRate = 0.0f;
    uint32_t glottalTable = 0; // 0: no glottal shaping, else 1 to 11
    float glottalKeyTracking = 0.0f;
    float centsFactor = 1.0f;
    float timeKeyTracking = 0.0f;
    float noiseGain = 1.0f;
};

// One voice's state inside the engine's rendering session.
struct VeltraneSession {
    static constexpr int kValues = 512;

    uint32_t mainPhase = 0;
    uint32_t phaseA = 0; // read phase of period buffer A (the previous period)
    uint32_t phaseB = 0; // read phase of period buffer B (the newest period)
    uint32_t incrementA = 0;
    uint32_t incrementB = 0;
    uint8_t firstPeriod = 1;
    ContextKey context;
    SpectralSegment current;
    SpectralSegment previous;
    PhonemeTimer timer;
    uint8_t segmentChanged = 0;
    alignas(16) float bufferA[kValues];
    alignas(16) float bufferB[kValues];
    // The same with their neighbours across the period's seam, for the read-out: wrappedX[j] is
    // bufferX[(j - 1) mod 512] for j up to 514, so the four values around any index lie together.
    alignas(16) float wrappedA[kValues + 4];
    alignas(16) float wrappedB[kValues + 4];
    alignas(16) float spectrum[kValues];
    alignas(16) float previousSpectrum[kValues];
    alignas(16) float scratch[kValues];
    alignas(16) float work[kValues];
    alignas(16) float lastSpectrum[kValues];
    uint32_t ensemblePhases[7] = {};
    float fadeIn = 0.0f;
    float latticeState[33] = {};
    float lattice[33] = {}; // [0] excitation gain, then 32 reflection coefficients
    int32_t noiseState = 28;
    float noiseBuffer[256] = {};
    uint32_t noisePosition = 0;  // 9.23 fixed point into noiseBuffer
    zelvar::RandomStream random; // session start, segment starts and noise spectra draw from it
};

static_assert(std::is_trivially_copyable_v<VeltraneSession>);
static_assert(sizeof(VeltraneSession) <= zelvar::VIMOPluginSDK::kSessionPluginStateSize,
              "a voice's state must fit the engine's rendering session");

class Veltrane : public zelvar::VIMOPluginSDK::SourcePlugin {
public:
    using RenderingSession = zelvar::VIMOPluginSDK::RenderingSession;

    Veltrane();
    ~Veltrane() override;

    int32_t initEx(const char* init, const char* extra) override;
    void startSession(RenderingSession* session, const char* text) override;
    void endSession(RenderingSession* session) override;
    bool render(RenderingSession* session, int32_t frames) override;

    // One pitch period into period buffer B.
    void generateWaveform(VeltraneSession& s, const VeltraneCCs& cc, const RenderingSession& rs,
                          double unused, float pitch, uint32_t increment) const;
    SFormants computeFormants(VeltraneSession& s, const VeltraneCCs& cc) const;
    // Adds n samples of the voice's LPC noise, made at the voice's own rate, resampled to the
    // output rate.
    void mixLadderNoise(VeltraneSession& s, float* out, int n, float gain, float rate,
                        float scale) const;
    // n lattice noise samples times gain at the voice's rate.
    void calcLadderNoise(VeltraneSession& s, float* out, int n, float gain) const;

    static VeltraneSession* sessionState(RenderingSession* session);

    const SpectralAnalysis& voice() const { return db_; }
    const std::vector<float>& crossfadeTable() const { return crossfade_; }
    const SpectralWaveformBank& sourceBank() const { return bank_; }
    double eqFade() const { return db_.eqFade; }

private:
    // Compiles the recordings of a folder into the database and saves it beside them; the
    // result is initEx's (0 to go on, 11 when a recording could not be opened).
    int32_t compileFolder(const std::string& folder);
    void segmentChange(VeltraneSession& s) const;
    float latticeSample(VeltraneSession& s) const;

    SpectralAnalysis db_;
    std::vector<float> crossfade_;
    std::vector<std::unique_ptr<FFTReal>> transforms_;
    SpectralWaveformBank bank_;
    // Set only by an initialisation that completed; render is silent without it.
    bool ready_ = false;
};

// Fills the control values from the streams at one sample of the sub-block.
void readVeltraneCCs(const float* const* streams, int at, float noteFrequency, VeltraneCCs& cc);

} // namespace acme
