// Voices a core sings in real time at 48 kHz for a 220 Hz note, the first generation beside the
// second on the same voice: a held vowel (kind 0) and a sung line that changes phonemes every
// syllable (kind 1).

#include "bench/singer/voice_second.h"
#include "cantovox/veltrane.h"
#include "cantovox2/cantovox2.h"

#include <benchmark/benchmark.h>

namespace {

using namespace voice_bench;

template <class Plugin> void VoiceSecond(benchmark::State& state) {
    if (!haveVoice(state))
        return;
    static SingerRig<Plugin> rig;
    const bool sung = state.range(0) == 1;
    blocks::LyrebindPData line = sungLine();
    zelvar::engine::SessionBuffer voice(kBlock);
    double rendered = 0.0;
    const double t0 = cpuSeconds();
    for (auto _ : state) {
        singOneSecond(rig.singer, voice, line, sung, [](zelvar::engine::SessionBuffer&) {});
        rendered += 1.0;
    }
    state.counters["voices_per_core"] = rendered / (cpuSeconds() - t0);
}

void FirstGeneration(benchmark::State& state) {
    VoiceSecond<acme::Veltrane>(state);
}
void SecondGeneration(benchmark::State& state) {
    VoiceSecond<acme::Cantovox2>(state);
}
BENCHMARK(FirstGeneration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SecondGeneration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
