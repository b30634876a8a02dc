#pragma once
// A singer voice made without any recording: every frame is one pitch period's spectrum whose
// harmonic k is a formant envelope at k times the voice's pitch (cascaded two-pole resonances at
// the default formant table of the phoneme, over a falling source slope, zero phase). Each
// phoneme gets a loop of steady frames and every ordered pair of phonemes a diphone whose
// envelope moves from the first to the second. As in a recording, every loop and diphone sits
// between frames of its own phonemes, so a player reading a little past either end hears what
// a speaker would have said there. Deterministic: the same options give the same bytes.

#include "singer/spectral_analysis.h"

#include <string>
#include <vector>

namespace generated_voice {

struct Options {
    float pitch = 200.0f;  // Hz, constant
    int loopFrames = 40;   // frames of each phoneme's loop
    int diphoneFrames = 8; // frames of each diphone
    int guardFrames = 12;  // steady frames before and after each loop and diphone
    std::vector<std::string> phonemes = {"#", "m", "n", "l", "s", "A", "i", "u", "E", "o"};
    bool lpc = false;   // frames carry an LPC noise filter (a gentle low-pass lattice)
    float gain = 25.0f; // scale of every harmonic
};

// Fills a fresh voice.
void build(acme::SpectralAnalysisCv2& voice, const Options& options = {});
// Builds and saves a voice database; false when it could not be written.
bool write(const std::string& path, const Options& options = {});

// The envelope's magnitude for a base phoneme identifier at a frequency (Hz), before the gain.
float envelope(int id, float hz);

} // namespace generated_voice
