#include "sound_start.h"

#include <algorithm>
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

} // namespace zelvar::voicetools
