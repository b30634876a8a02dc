// The three long glottal pulses of the glottal source bank.
//
// Only their lengths, value ranges and extreme positions are fixed (636, 604 and 627 samples;
// -4,041..32,767 with the peak at 441; -32,768..22,280 with the peak at 319 and the minimum at
// 327; -959..3,701 with the peak at 317). The samples are ours, made from two published models
// of the glottal source:
//
// - "harry" and "betty" are glottal flow pulses of Rosenberg's trigonometric model (type C in
//   A. E. Rosenberg, "Effect of glottal pulse shape on the quality of natural vowels", JASA 49,
//   1971): g(n) = (1 - cos(pi n / N1)) / 2 while opening (0 <= n <= N1), cos(pi (n - N1) / 2 N2)
//   while closing, 0 while closed. N1 is the given peak position; N2 is 160 (harry) and 200
//   (betty) samples. The pulse's mean is removed, so the closed phase sits below zero, then the
//   positive lobe is scaled to the given maximum and the negative lobe to the given minimum.
// - "paul" is a flow-derivative pulse of the Liljencrants-Fant model (G. Fant, J. Liljencrants
//   and Q. Lin, "A four-parameter model of glottal flow", STL-QPSR 4/1985): E0 e^(a n)
//   sin(pi n / Tp) up to the main excitation Te, then the exponential return phase
//   -Ee (e^(-(n - Te) / Ta) - e^(-(Tc - Te) / Ta)) up to the end Tc. Te is the given minimum
//   (327), Tp = 323 and a is chosen so that the positive peak falls on 319 (tan(pi 319 / Tp) =
//   -pi / (a Tp)); Ta is 6 samples. The lobes are scaled to the given range as above.
//
// The samples are computed once, on first use, in double precision and rounded to 16 bits.

#include "singer/glottal_waveforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace acme {

namespace {

// Scales the positive values so that the largest is `top` and the negative ones so that the
// smallest is `bottom`, and rounds to 16 bits.
template <size_t N>
std::array<int16_t, N> scaleLobes(const std::vector<double>& shape, double top, double bottom) {
    const double hi = *std::max_element(shape.begin(), shape.end());
    const double lo = *std::min_element(shape.begin(), shape.end());
    const size_t peak =
        static_cast<size_t>(std::max_element(shape.begin(), shape.end()) - shape.begin());
    const size_t trough =
        static_cast<size_t>(std::min_element(shape.begin(), shape.end()) - shape.begin());
    std::array<int16_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const double v = shape[i] >= 0 ? shape[i] / hi * top : shape[i] / lo * bottom;
        long r = std::clamp(std::lround(v), -32768L, 32767L);
        // Rounding must not give a neighbour the extreme value: each extreme stays unique.
        if (i != peak)
            r = std::min(r, std::lround(top) - 1);
        if (i != trough)
            r = std::max(r, std::lround(bottom) + 1);
        out[i] = static_cast<int16_t>(r);
    }
    return out;
}

template <size_t N>
std::array<int16_t, N> rosenbergPulse(int opening, int closing, double top, double bottom) {
    std::vector<double> g(N, 0.0);
    const double pi = std::acos(-1.0);
    for (size_t n = 0; n < N; ++n) {
        const double t = static_cast<double>(n);
        if (t <= opening)
            g[n] = 0.5 * (1.0 - std::cos(pi * t / opening));
        else if (t <= opening + closing)
            g[n] = std::cos(pi * (t - opening) / (2.0 * closing));
    }
    double mean = 0.0;
    for (double v : g)
        mean += v;
    mean /= static_cast<double>(N);
    for (double& v : g)
        v -= mean;
    return scaleLobes<N>(g, top, bottom);
}

template <size_t N>
std::array<int16_t, N> liljencrantsFantPulse(double tp, double te, double positivePeak, double ta,
                                             double top, double bottom) {
    const double pi = std::acos(-1.0);
    const double wg = pi / tp;
    // Growth that puts the maximum of e^(a t) sin(wg t) at positivePeak.
    const double a = -wg / std::tan(wg * positivePeak);
    std::vector<double> e(N, 0.0);
    // Written relative to Te so that e^(a t) stays in range.
    const double ee = -std::sin(wg * te);
    const double tc = static_cast<double>(N);
    for (size_t n = 0; n < N; ++n) {
        const double t = static_cast<double>(n);
        if (t <= te)
            e[n] = std::exp(a * (t - te)) * std::sin(wg * t);
        else
            e[n] = -ee * (std::exp(-(t - te) / ta) - std::exp(-(tc - te) / ta));
    }
    return scaleLobes<N>(e, top, bottom);
}

} // namespace

const int16_t* GlottalWaveforms::klatt_harry() {
    static const auto table = rosenbergPulse<kKlattHarryLength>(441, 160, 32767.0, -4041.0);
    return table.data();
}

const int16_t* GlottalWaveforms::klatt_paul() {
    static const auto table =
        liljencrantsFantPulse<kKlattPaulLength>(323.0, 327.0, 319.0, 6.0, 22280.0, -32768.0);
    return table.data();
}

const int16_t* GlottalWaveforms::klatt_betty() {
    static const auto table = rosenbergPulse<kKlattBettyLength>(317, 200, 3701.0, -959.0);
    return table.data();
}

} // namespace acme
