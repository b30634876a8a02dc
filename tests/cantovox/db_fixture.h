#pragma once
// A small first-generation voice database for the database tests: four phonemes with loops,
// the diphones between them (contexts of every kind, one alias) and one frame every 5 ms whose
// pitch, noise limit, LPC filter and spectrum all change from frame to frame. Deterministic.

#include "cantovox/spectral_analysis.h"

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

// The chunks of a RIFF file, to edit and write back.
struct Chunk {
    std::string id;
    std::vector<unsigned char> data;
};
std::vector<Chunk> chunksOf(const std::vector<unsigned char>& file);
std::vector<unsigned char> fileOf(const std::vector<Chunk>& chunks, const char* form = "ZSWT");

std::vector<unsigned char> readAll(const std::string& path);
void writeAll(const std::string& path, const std::vector<unsigned char>& bytes);
// A scratch path of this test process, removed at exit.
std::string scratch(const std::string& name);

} // namespace g1fixture
