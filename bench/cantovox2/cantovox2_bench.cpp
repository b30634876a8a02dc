// Voices a core sings in real time at 48 kHz for a 220 Hz note, and the share of that time the
// one inverse FFT per pitch period takes. The anchor is that FFT alone: 220 transforms per voice
// and second bound the count from above.

#include "bench/singer/voice_second.h"
#include "cantovox2/cantovox2.h"
#include "platform/fft/fft_real.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace voice_bench;

// Seconds of one inverse 512-point transform, timed over many.
double inverseFFTSeconds() {
    FFTReal fft(512);
    std::vector<float> spectrum(512, 0.01f), out(512), scratch(512);
    const int n = 20000;
    const double t0 = cpuSeconds();
    for (int i = 0; i < n; ++i) {
        spectrum[static_cast<size_t>(i & 255)] += 1e-7f;
        fft.do_ifft_ext_buffer(spectrum.data(), out.data(), scratch.data());
        benchmark::DoNotOptimize(out.data());
    }
    return (cpuSeconds() - t0) / n;
}

// One second of one voice per iteration: a held vowel (kind 0), a sung line that changes
// phonemes every syllable (kind 1), or the held vowel with a glottal source and the seven-part
// ensemble (kind 2).
void VoiceSecond(benchmark::State& state) {
    if (!haveVoice(state))
        return;
    static SingerRig<acme::Cantovox2> rig;
    const int kind = static_cast<int>(state.range(0));
    blocks::LyrebindPData line = sungLine();
    zelvar::engine::SessionBuffer voice(kBlock);
    static const double fftSeconds = inverseFFTSeconds();
    double rendered = 0.0;
    const double t0 = cpuSeconds();
    for (auto _ : state) {
        singOneSecond(rig.singer, voice, line, kind == 1, [kind](zelvar::engine::SessionBuffer& v) {
            if (kind == 2) {
                v.setStreamFrom(sdk::kCtlGlottalSource, 0, 9.0f);
                v.setStreamFrom(sdk::kCtlEnsemble, 0, 1.0f);
                v.setStreamFrom(sdk::kCtlEnsembleDrift, 0, 0.001f);
            }
        });
        rendered += 1.0;
    }
    const double elapsed = cpuSeconds() - t0;
    const double perVoiceSecond = elapsed / rendered;
    state.counters["voices_per_core"] = 1.0 / perVoiceSecond;
    state.counters["fft_share_%"] = 100.0 * kNote * fftSeconds / perVoiceSecond;
    state.counters["fft_bound_voices"] = 1.0 / (kNote * fftSeconds);
}
BENCHMARK(VoiceSecond)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
