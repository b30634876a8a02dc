#pragma once
// Pictures of the analysed frames for the voice author: one column per frame, four rows per bin,
// hue from each bin's phase, brightness from its magnitude, white ticks where frame times jump.
// Written as 32-bit Windows bitmaps.

#include "singer/spectral_analysis.h"

#include <cstdint>
#include <string>

namespace acme {

// The pixel 0x00RRGGBB of one bin; with grey, magnitude only.
uint32_t getComplexColor(float re, float im, bool grey);

// The picture of frames first .. first+count-1 of the voice; false when the file cannot be
// created or written completely.
bool logPic(const SpectralAnalysisCv2& voice, const std::string& path, int first, int count);

// 4096 spectra of 128 bins with a phoneme glyph wherever the label changes.
bool logSpectrumOutput(const std::string& path, const float* spectra, const int* labels);

} // namespace acme
