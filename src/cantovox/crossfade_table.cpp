#include "cantovox/crossfade_table.h"

#include <algorithm>
#include <cmath>

namespace acme {

std::vector<float> makeVeltraneCrossfade(double windowSquarify, double shape) {
    std::vector<float> table(kCrossfadeSteps + 1);
    // A squeeze that is not a positive number would leave the curve undefined: no squeeze.
    const double squeeze = std::isfinite(windowSquarify) && windowSquarify > 0 ? windowSquarify : 1;
    const double k = std::isfinite(shape) ? shape : 0.0;
    for (int i = 0; i <= kCrossfadeSteps; ++i) {
        const double t = std::min(1.0, i * squeeze / kCrossfadeSteps);
        const double a = 0.5 - 0.5 * std::cos(3.14159265358979323846 * t);
        table[static_cast<size_t>(i)] =
            static_cast<float>(a + k * (3.0 * a * a - 2.0 * a * a * a - a));
    }
    return table;
}

} // namespace acme
