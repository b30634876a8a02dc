#pragma once
// The period-to-period crossfade curve of the first generation: a raised cosine squeezed into
// the first 1/windowSquarify of the period and bent by the voice's crossfade shape.

#include <cstddef>
#include <vector>

namespace acme {

inline constexpr int kCrossfadeSteps = 4096;
inline constexpr size_t kCrossfadeTableSize = kCrossfadeSteps + 1;

// 4,097 values: t = min(1, i · windowSquarify / 4096), a = (1 − cos πt) / 2,
// value = a + shape · (3a² − 2a³ − a).
std::vector<float> makeVeltraneCrossfade(double windowSquarify, double shape);

} // namespace acme
