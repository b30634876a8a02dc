/*
 * Loads a formant track from a text table and searches a time span for the window best suited to
 * looping. Two separate searches do this: one scores windows of the track by their distance from
 * target formants and by their unsteadiness, the other looks for the least energy in the raw
 * samples. The track search relies on frames being in rising time order, which the reader takes
 * over from the file without sorting.
 */
#include "loop_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/open_input_file.h"

namespace zelvar::voicetools {

namespace {

double bark(double hz) {
    return 26.81 * hz / (1960.0 + hz) - 0.53;
}

// Takes a copy because nth_element reorders it. v must not be empty; an even count gives the upper
// middle value, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
    return v[m];
}

constexpr double kWeight[3] = {1.0, 1.0, 0.5};

} // namespace

// Frames are appended, so the track should come in empty.
bool readFormantTable(const std::string& path, std::vector<FormantFrame>& track) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why))
        return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line))
        return false;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string field[5];
        if (!(l >> field[0] >> field[1] >> field[2] >> field[3] >> field[4]))
            continue;
        FormantFrame frame{};
        frame.time = std::strtod(field[0].c_str(), nullptr);
        frame.power = std::strtod(field[1].c_str(), nullptr);
        for (int k = 0; k < 3; ++k) {
            const double v = std::strtod(field[k + 2].c_str(), nullptr); // "--undefined--" is 0
            // strtod also accepts "nan" and "inf"; both become 0, the mark for an undefined
            // formant.
            frame.f[k] = std::isfinite(v) && v > 0.0 ? v : 0.0;
        }
        track.push_back(frame);
    }
    return !track.empty();
}

LoopWindow nearestWindow(const std::vector<FormantFrame>& track, double from, double to,
                         double length, const double target[3]) {
    LoopWindow best;
    double goal[3];
    for (int k = 0; k < 3; ++k)
        goal[k] = bark(target[k]);
    const auto first = std::lower_bound(track.begin(), track.end(), from,
                                        [](const FormantFrame& f, double t) { return f.time < t; });
    for (auto a = first; a != track.end() && a->time + length <= to; ++a) {
        std::vector<double> z[3], level;
        size_t frames = 0;
        for (auto f = a; f != track.end() && f->time < a->time + length; ++f) {
            ++frames;
            // The floor keeps the logarithm finite: a frame of zero power counts as -200 dB.
            level.push_back(10.0 * std::log10(std::max(f->power, 1e-20)));
            if (f->f[0] > 0.0 && f->f[1] > 0.0 && f->f[2] > 0.0)
                for (int k = 0; k < 3; ++k)
                    z[k].push_back(bark(f->f[k]));
        }
        // The empty test is needed for a window without frames, where 0 < 0 is false and median
        // would read an empty vector.
        if (z[0].empty() || z[0].size() * 2 < frames)
            continue;
        double distance = 0.0, wander = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double m = median(z[k]);
            distance += kWeight[k] * (m - goal[k]) * (m - goal[k]);
            double w = 0.0;
            for (double v : z[k])
                w += std::fabs(v - m);
            wander += kWeight[k] * w / static_cast<double>(z[k].size());
        }
        const double m = median(level);
        double w = 0.0;
        for (double v : level)
            w += std::fabs(v - m);
        // With F1 one Bark off, a formant wander of 0.2 and a level wander of 1.5 dB, the cost is
        // 1 + 0.2 + 0.5 = 1.7.
        const double cost =
            std::sqrt(distance) + wander + w / static_cast<double>(level.size()) / 3.0;
        if (cost < best.cost)
            best = LoopWindow{a->time, a->time + length, cost};
    }
    return best;
}

double quietestWindow(const std::vector<float>& samples, int rate, double from, double to,
                      double length) {
    const auto at = [&](double t) {
        return static_cast<size_t>(std::clamp(t * rate, 0.0, static_cast<double>(samples.size())));
    };
    // At 44100 Hz the step is 220 samples. Below 200 Hz it is 0, and the loop's step test then
    // prevents an endless loop.
    const size_t step = static_cast<size_t>(rate) / 200, n = at(length);
    double best = from, quietest = 0.0;
    bool found = false;
    for (size_t a = at(from); step > 0 && a + n <= at(to) && a + n <= samples.size(); a += step) {
        double e = 0.0;
        for (size_t k = a; k < a + n; ++k)
            e += static_cast<double>(samples[k]) * samples[k];
        if (!found || e < quietest) {
            found = true;
            quietest = e;
            best = static_cast<double>(a) / rate;
        }
    }
    return best;
}

} // namespace zelvar::voicetools
