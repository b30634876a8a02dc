#pragma once
// Fundamental frequency of a stretch of samples: the normalised difference function of YIN (de
// Cheveigné and Kawahara, 2002) with its first dip under a threshold, refined by a parabola.

#include <vector>

namespace singer_test {

// Hz over samples [from, to) (clamped), searching 60 to 1,200 Hz; 0 when nothing periodic is
// found.
double measurePitch(const std::vector<float>& samples, double rate, double fromSeconds,
                    double toSeconds);

// Cents from b to a.
double cents(double a, double b);

// RMS over [from, to) seconds.
double rms(const std::vector<float>& samples, double rate, double fromSeconds, double toSeconds);

} // namespace singer_test
