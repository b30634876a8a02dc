#include "sound_start.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zelvar::voicetools {

// The pause's median window stands for its noise floor; a voice must rise 8 dB over it, so a
// recording's hum is not taken for the voice, and come within 25 dB of the loudest window, so a
// faint rise long before the voice is not either.
double soundStart(const std::vector<float>& samples, int rate, double middle, double pauseEnd,
                  double to) {
    const size_t win = static_cast<size_t>(rate) / 200;
    const auto at = [&](double t) {
        return static_cast<size_t>(std::clamp(t * rate, 0.0, static_cast<double>(samples.size())));
    };
    const size_t a = at(middle), b = at(to);
    if (win == 0 || b < a + win)
        return middle;
    std::vector<double> power;
    for (size_t i = a; i + win <= b; i += win) {
        double e = 0.0;
        for (size_t k = i; k < i + win; ++k)
            e += static_cast<double>(samples[k]) * samples[k];
        power.push_back(e);
    }
    const size_t pauseWindows =
        std::min(power.size(), (at(pauseEnd) > a ? at(pauseEnd) - a : 0) / win);
    double threshold = *std::max_element(power.begin(), power.end()) * 0.0031622776601683794;
    if (pauseWindows > 0) {
        std::vector<double> pause(power.begin(), power.begin() + static_cast<long>(pauseWindows));
        std::nth_element(pause.begin(), pause.begin() + static_cast<long>(pause.size() / 2),
                         pause.end());
        threshold = std::max(threshold, pause[pause.size() / 2] * 6.309573444801933); // +8 dB
    }
    for (size_t j = 0; j < power.size(); ++j)
        if (power[j] >= threshold)
            return middle + static_cast<double>(j * win) / rate;
    return to; // the sound begins where the join ends
}

namespace {

// Mean power of each window of `win` seconds from `from` to `to` (the whole span when win is 0).
std::vector<double> powers(const std::vector<float>& samples, int rate, double from, double to,
                           double win) {
    const auto at = [&](double t) {
        return static_cast<size_t>(std::clamp(t * rate, 0.0, static_cast<double>(samples.size())));
    };
    const size_t a = at(from), b = at(to);
    const size_t n = win > 0.0 ? static_cast<size_t>(win * rate) : b - a;
    std::vector<double> out;
    for (size_t i = a; n > 0 && i + n <= b; i += n) {
        double e = 0.0;
        for (size_t k = i; k < i + n; ++k)
            e += static_cast<double>(samples[k]) * samples[k];
        out.push_back(e / static_cast<double>(n));
    }
    return out;
}

double decibels(double power) {
    return 10.0 * std::log10(std::max(power, 1e-20));
}

} // namespace

double spanLevel(const std::vector<float>& samples, int rate, double from, double to) {
    const std::vector<double> p = powers(samples, rate, from, to, 0.0);
    return p.empty() ? -200.0 : decibels(p[0]);
}

double quietestLevel(const std::vector<float>& samples, int rate, double from, double to) {
    const std::vector<double> p = powers(samples, rate, from, to, 0.005);
    return p.empty() ? spanLevel(samples, rate, from, to)
                     : decibels(*std::min_element(p.begin(), p.end()));
}

} // namespace zelvar::voicetools
