#pragma once
// A small first-generation voice database for the database tests: four phonemes with loops,
// the diphones between them (contexts of every kind, one alias) and one frame every 5 ms whose
// pitch, noise limit, LPC filter and spectrum all change from frame to frame. Deterministic.

#include "cantovox/spectral_analysis.h"
#include "voice_file_edit.h"

#include <string>
#include <vector>

namespace g1fixture {

struct Options {
    bool floatFrames = true;
    bool lpc = false;
    bool useXsampaIds = true;
    int waveDataSize = 64;
};

// Fills a fresh voice; every setting differs from what a new database starts with.
void build(acme::SpectralAnalysis& voice, const Options& options = {});

// The chunk and scratch-file helpers the second generation's voice tests use as well.
using voice_file_edit::Chunk;
using voice_file_edit::chunksOf;
using voice_file_edit::fileOf;
using voice_file_edit::readAll;
using voice_file_edit::scratch;
using voice_file_edit::writeAll;

} // namespace g1fixture
