#pragma once
// A first-generation voice held in memory whose every frame is the same flat spectrum (real
// part 1 at every harmonic), so that what the player multiplies into a frame can be read off
// its output directly.

#include "cantovox/spectral_analysis.h"

#include <cstring>
#include <vector>

namespace cantovox_test {

inline void fillFlatVoice(acme::SpectralAnalysis& db, int frames = 40, double spacing = 0.05,
                          float pitch = 200.0f, float noiseLimit = 0.0f) {
    db.floatFrames = 1;
    db.waveDataSize = 512;
    std::vector<float> flat(512, 0.0f);
    std::fill(flat.begin(), flat.begin() + 257, 1.0f);
    for (int i = 0; i < frames; ++i) {
        acme::SpectralWave w;
        w.time = i * spacing;
        w.dataOffset = static_cast<int32_t>(db.waveData.size() / sizeof(float));
        w.pitch = pitch;
        w.noiseLimit = noiseLimit;
        db.frames.push_back(w);
        const size_t at = db.waveData.size();
        db.waveData.resize(at + flat.size() * sizeof(float));
        std::memcpy(db.waveData.data() + at, flat.data(), flat.size() * sizeof(float));
    }
}

} // namespace cantovox_test
