#pragma once
// Pictures of the analysed frames for the voice author: one column per frame, four rows per bin,
// hue from each bin's phase, brightness from its magnitude, white ticks where frame times jump.
// Written as 32-bit Windows bitmaps.

#include "singer/spectral_analysis.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace acme {

// The pixel 0x00RRGGBB of one bin; with grey, magnitude only.
uint32_t getComplexColor(float re, float im, bool grey);

// The picture of frames first .. first+count-1 of the voice; false when the file cannot be
// created or written completely.
bool logPic(const SpectralAnalysisCv2& voice, const std::string& path, int first, int count);
// The same picture of frameCount frames whose data offsets count from the start of waveData
// (one recording's frames before they join the voice).
bool logPic(const SpectralWaveCv2* frames, size_t frameCount,
            std::span<const unsigned char> waveData, uint32_t waveDataSize, bool floatFrames,
            const std::string& path);

// 4096 spectra of 128 bins with a phoneme glyph wherever the label changes.
bool logSpectrumOutput(const std::string& path, const float* spectra, const int* labels);

} // namespace acme
