/*
 * Estimates pitch by comparing a stretch of samples with itself at growing lags and turning the
 * lag of the first clear dip into hertz. Two small helpers give an interval in cents and a level,
 * and share the same clamping of seconds to sample indices.
 */
#include "pitch_measure.h"

#include <algorithm>
#include <cmath>

namespace singer_test {

double measurePitch(const std::vector<float>& samples, double rate, double fromSeconds,
                    double toSeconds) {
    const size_t from = std::min(samples.size(), static_cast<size_t>(fromSeconds * rate));
    const size_t to = std::min(samples.size(), static_cast<size_t>(toSeconds * rate));
    const int minLag = static_cast<int>(rate / 1200.0);
    const int maxLag = static_cast<int>(rate / 60.0);
    // At 48,000 Hz, maxLag is 800, so 1,602 samples are needed. With the window below, the
    // furthest read, x[window - 1 + maxLag + 1], is the stretch's last sample.
    if (to <= from || static_cast<int>(to - from) < 2 * maxLag + 2)
        return 0.0;
    const int window = static_cast<int>(to - from) - maxLag - 1;
    const float* x = samples.data() + from;
    std::vector<double> d(static_cast<size_t>(maxLag + 2), 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
        double sum = 0.0;
        for (int i = 0; i < window; ++i) {
            const double diff = double(x[i]) - x[i + lag];
            sum += diff * diff;
        }
        d[static_cast<size_t>(lag)] = sum;
    }
    // Cumulative mean normalised difference.
    std::vector<double> cmnd(d.size(), 1.0);
    double running = 0.0;
    for (size_t lag = 1; lag < d.size(); ++lag) {
        running += d[lag];
        // In silence the running sum stays 0 and the value 1, which cannot pass the threshold
        // below.
        cmnd[lag] = running > 0.0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
    }
    int best = -1;
    for (int lag = std::max(minLag, 2); lag <= maxLag; ++lag) {
        if (cmnd[static_cast<size_t>(lag)] < 0.15) {
            // The first value under the threshold lies on the dip's slope, so walk down to its
            // bottom.
            while (lag + 1 <= maxLag &&
                   cmnd[static_cast<size_t>(lag + 1)] < cmnd[static_cast<size_t>(lag)])
                ++lag;
            best = lag;
            break;
        }
    }
    if (best < 0)
        return 0.0;
    // Parabola through the raw difference function around the dip.
    const double a = d[static_cast<size_t>(best - 1)], b = d[static_cast<size_t>(best)],
                 c = d[static_cast<size_t>(best + 1)];
    // With a = 4, b = 1, c = 2 the denominator is 4 and the shift 0.25, toward the lower
    // neighbour. The extra lag computed above supplies c when best equals maxLag.
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator > 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return rate / (best + shift);
}

double cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

double rms(const std::vector<float>& samples, double rate, double fromSeconds, double toSeconds) {
    const size_t from = std::min(samples.size(), static_cast<size_t>(fromSeconds * rate));
    const size_t to = std::min(samples.size(), static_cast<size_t>(toSeconds * rate));
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

} // namespace singer_test
