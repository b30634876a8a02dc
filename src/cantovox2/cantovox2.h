#pragma once
// The second-generation singing synthesizer: a source plugin that sings the phonemes of the
// shared phoneme table at each voice's note frequency with one compiled voice. The object holds
// what initialisation built and every voice shares (read only while rendering); each voice's
// own state lives in its rendering session from byte 1,024 on.

#include "base/random.h"
#include "cantovox2/spectral_segment.h"
#include "platform/fft/fft_real.h"
#include "sdk/source_plugin.h"
#include "singer/glottal_source_bank.h"
#include "singer/phoneme_timer.h"
#include "singer/spectral_analysis.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace acme {

// Controls of one sub-block, derived from the session's control streams.
struct Cantovox2CCs {
    float phonemeRate = 1.0f;
    float formantScale = 1.0f;
    float segmentRate = 1.0f;
    float noiseSlope = 0.0f;
    float formantCorrection = 0.0f;
    float sourceStretch = 0.0f; // octaves
    float spectralScale = 1.0f;
    float lyricPosition = 0.0f;
    float sourcePitchFollowing = 0.0f;
    float ensemble = 0.0f;
    float ensembleDrift = 0.0f;
    uint32_t glottalSource = 0; // 0 to 11
    float sourceKeyTracking = 0.0f;
    float timbreShift = 1.0f; // factor
    float rateKeyTracking = 0.0f;
    float noiseLevel = 1.0f;
    float brightness = 0.0f; // dB
};

// One voice's state inside the engine's rendering session.
struct Cantovox2Session {
    static constexpr int kValues = 512;

    uint32_t periodPhase = 0;
    uint32_t crossfadePosition = 0;
    uint32_t previousReadPhase = 0;
    uint32_t currentReadPhase = 0;
    uint32_t previousIncrement = 0;
    uint32_t currentIncrement = 0;
    uint8_t firstPeriod = 1;
    ContextKey context;
    SpectralSegmentCv2 current;
    SpectralSegmentCv2 previous;
    PhonemeTimer timer;
    uint8_t phonemeChanged = 0;
    alignas(16) float currentWave[kValues]; // the newest period
    // The last two periods as read out: wave[511], wave[0..511], wave[0..6], so that the four
    // neighbours of sample j are read[j..j+3] (and four more floats can be read after them).
    static constexpr int kRead = kValues + 8;
    alignas(16) float previousRead[kRead];
    alignas(16) float currentRead[kRead];
    alignas(16) float periodSpectrum[kValues];
    alignas(16) float previousSpectrum[kValues];
    alignas(16) float scratchA[kValues];
    alignas(16) float scratchB[kValues];
    alignas(16) float lastSpectrum[kValues];
    uint32_t ensemblePhases[7] = {};
    float fadeIn = 0.0f;
    float lattice[33] = {};
    float ladder[33] = {};
    int32_t noiseState = 28;
    float noiseBuffer[256] = {};
    uint32_t noisePosition = 0;
    zelvar::RandomStream random; // session start, segment starts and noise spectra draw from it
};

static_assert(std::is_trivially_copyable_v<Cantovox2Session>);
static_assert(sizeof(Cantovox2Session) <= zelvar::VIMOPluginSDK::kSessionPluginStateSize,
              "a voice's state must fit the engine's rendering session");

class Cantovox2 : public zelvar::VIMOPluginSDK::SourcePlugin {
public:
    using RenderingSession = zelvar::VIMOPluginSDK::RenderingSession;

    Cantovox2();
    ~Cantovox2() override;

    int32_t initEx(const char* init, const char* extra) override;
    void startSession(RenderingSession* session, const char* text) override;
    void endSession(RenderingSession* session) override;
    bool render(RenderingSession* session, int32_t frames) override;

    // Pitch-period synthesis (one period into the session).
    void generateWaveform(Cantovox2Session& s, const Cantovox2CCs& cc, const RenderingSession& rs,
                          double unused, double frequency, uint32_t increment) const;
    SFormants computeFormants(Cantovox2Session& s, const Cantovox2CCs& cc, int which) const;
    void mixLadderNoise(Cantovox2Session& s, float* out, int n, float level, float sampleRate,
                        float spectralScale) const;
    void calcLadderNoise(Cantovox2Session& s, float* out, int n, float gain) const;

    static Cantovox2Session* sessionState(RenderingSession* session);

    const SpectralAnalysisCv2& voice() const { return voice_; }
    const std::vector<float>& crossfadeTable() const { return crossfade_; }
    const SpectralWaveCv2formBank& sourceBank() const { return bank_; }

private:
    // Builds a voice from a folder of labelled recordings (the voice compile run); its result
    // code is initEx's.
    int32_t compileVoice(const std::string& folder);
    void phonemeChange(Cantovox2Session& s, float frequency);
    void pitchGroupCheck(Cantovox2Session& s, float frequency);
    float latticeSample(Cantovox2Session& s) const;

    SpectralAnalysisCv2 voice_;
    std::vector<float> crossfade_;
    // The same table and seven zeros, so that eight floats can be read from any of its places.
    std::vector<float> crossfadeRead_;
    std::vector<std::unique_ptr<FFTReal>> transforms_;
    SpectralWaveCv2formBank bank_;
    // Set only by an initialisation that completed; render is silent without it.
    bool ready_ = false;
};

// Fills the control record from the streams' values at one sample (the engine's control
// streams, by their offset index).
void readControls(const float* const* streams, int at, float noteFrequency, Cantovox2CCs& cc);

} // namespace acme
