// The first generation's per-period spectral work and its pitch tracker, each beside the second
// generation's form of the same operation: a formant warp and a cubic morph of a 256-harmonic
// spectrum (what a voice does every period on the audio thread), and the tracker over a second
// of a 44.1 kHz recording (which transforms twice as long a window here).

#include "cantovox/compiler/pitch_track_analysis.h"
#include "cantovox/fft_tools.h"
#include "singer/compiler/pitch_track.h"
#include "singer/fft_tools.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times three operations of both generations on identical generated input, so a difference comes
// from the code under test. Each benchmark is a template on a bool, and if constexpr keeps just
// the chosen generation's call, leaving no run-time choice in the loop. spectrum and formants feed
// the warp and the morph, recording feeds the tracker, and these inputs are built before timing
// starts. Spectra hold 2 * kHalf floats, while the calls receive kHalf as the size.
constexpr int kHalf = 256;

// A sine over the index under a falling envelope: the divisor is 1 at index 0, 2 at index 100 and
// 6.11 at index 511. The seed changes the sine's step, so different seeds give different spectra
// without a random generator.
std::vector<float> spectrum(int seed) {
    std::vector<float> s(2 * kHalf);
    for (int i = 0; i < 2 * kHalf; ++i)
        s[static_cast<size_t>(i)] =
            std::sin(0.37f * static_cast<float>(i * seed)) / (1.0f + 0.01f * i);
    return s;
}

// Scales four fixed positions together: a scale of 1.1 turns 5, 12, 20 and 28 into 5.5, 13.2, 22
// and 30.8.
acme::SFormants formants(float scale) {
    acme::SFormants f;
    const float bins[4] = {5.0f, 12.0f, 20.0f, 28.0f};
    for (int i = 0; i < 4; ++i)
        f.formants[i] = bins[i] * scale;
    f.given = 1;
    return f;
}

template <bool firstGeneration> void StretchWaveFormants(benchmark::State& state) {
    const auto src = spectrum(3);
    std::vector<float> dst(2 * kHalf);
    // The source formants are the plain set and the target lies ten percent higher, so the warp
    // has real shifting to do.
    const auto S = formants(1.0f), T = formants(1.1f);
    for (auto _ : state) {
        if constexpr (firstGeneration)
            acme::FFTTools::stretchWaveFormants(src.data(), kHalf, S, T, 0.9f, dst.data());
        else
            acme::FFTToolsCv2::stretchWaveFormants(src.data(), kHalf, S, T, 0.9f, dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}

template <bool firstGeneration> void CubicFadeWaves(benchmark::State& state) {
    const auto a = spectrum(1), b = spectrum(2), c = spectrum(3), d = spectrum(4);
    std::vector<float> out(2 * kHalf);
    // The second generation takes its spectra as arrays of pointers and sizes, the first as
    // separate arguments. Building the arrays out here keeps that difference out of the timing.
    const float* all[4] = {a.data(), b.data(), c.data(), d.data()};
    const int sizes[4] = {kHalf, kHalf, kHalf, kHalf};
    for (auto _ : state) {
        if constexpr (firstGeneration)
            acme::FFTTools::cubicFadeWaves(a.data(), kHalf, b.data(), kHalf, c.data(), kHalf,
                                           d.data(), kHalf, kHalf, 0.3f, out.data());
        else
            acme::FFTToolsCv2::cubicFadeWaves(all, sizes, kHalf, 0.3f, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

// One second of a pulse train at 150 Hz through a resonance, 44.1 kHz.
std::vector<float> recording() {
    const double rate = 44100.0;
    std::vector<float> x(static_cast<size_t>(rate));
    double phase = 0.0, y1 = 0.0, y2 = 0.0;
    // The resonance is a pair of poles at radius 0.99 and the angle of 700 Hz, about 0.0997
    // radians a sample. A radius below 1 makes the ringing die away; at 1 or more it would not.
    const double r = 0.99, w = 2.0 * M_PI * 700.0 / rate;
    for (auto& v : x) {
        // The phase gains 150/44100 a sample, so a one-sample pulse comes about every 294 samples.
        phase += 150.0 / rate;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0)
            phase -= 1.0;
        // The two-pole recursion works on the previous two outputs, which is why y2 must take the
        // old y1 before y1 takes y.
        const double y = pulse + 2.0 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        // One pulse rings to at most about 10 and has faded to roughly 5 percent by the next, so
        // the factor 0.05 keeps samples well inside -1 to 1.
        v = static_cast<float>(0.05 * y);
    }
    return x;
}

template <bool firstGeneration> void PeriodTrackOfOneSecond(benchmark::State& state) {
    const auto x = recording();
    acme::PseudoHaf h;
    h.ok = 1;
    h.sampleRate = 44100.0;
    // h refers to the samples held by x, so x has to outlive the loop and keep its storage.
    h.samples = x.data();
    h.frameCount = static_cast<int64_t>(x.size());
    std::vector<float> track;
    for (auto _ : state) {
        // Both trackers get the same recording and the same limits, 60 and 300; the second
        // generation takes one more argument.
        if constexpr (firstGeneration)
            acme::PitchTrackAnalysis::calcPeriodTrack(h, track, 60, 300);
        else
            acme::PitchTrackAnalysisCv2::calcPeriodTrack(h, track, 60, 300, 0.5);
        benchmark::DoNotOptimize(track.data());
    }
}

BENCHMARK(StretchWaveFormants<true>)->Name("gen1/stretchWaveFormants/256");
BENCHMARK(StretchWaveFormants<false>)->Name("gen2/stretchWaveFormants/256");
BENCHMARK(CubicFadeWaves<true>)->Name("gen1/cubicFadeWaves/256");
BENCHMARK(CubicFadeWaves<false>)->Name("gen2/cubicFadeWaves/256");
BENCHMARK(PeriodTrackOfOneSecond<true>)
    ->Name("gen1/calcPeriodTrack/1s@44100")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PeriodTrackOfOneSecond<false>)
    ->Name("gen2/calcPeriodTrack/1s@44100")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
