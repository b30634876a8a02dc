#pragma once
// A small synthetic voice for tests and benchmarks: a few phonemes whose frames are harmonic
// spectra of formant envelopes at the default formant table, with loops and diphones between
// them. Deterministic.

#include "singer/spectral_analysis.h"

#include <string>
#include <vector>

namespace fixture {

struct VoiceOptions {
    bool floatFrames = true;
    bool lpc = false;
    bool useXsampaIds = true;
    float pitch = 200.0f;     // Hz, constant
    int framesPerPhoneme = 8; // loop frames of each phoneme
    int transitionFrames = 6; // frames of each diphone
    int repeats = 1;          // the phoneme sequence recorded this many times (to grow the voice)
};

// Phonemes of the fixture, in recording order.
const std::vector<std::string>& phonemeSymbols();

// Fills a fresh voice.
void buildVoice(acme::SpectralAnalysisCv2& voice, const VoiceOptions& options = {});

// Magnitude of the formant envelope of base phoneme id at a frequency in Hz.
float envelope(int id, float hz);

} // namespace fixture
