// Equalisation slices of a voice whose phonemes each hold thousands of loop records: every
// segment's loop is looked up per pitch group, which must not scan all of them each time.

#include "phonetics/phoneme.h"
#include "singer/wave_segmenter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

acme::PhonemeKey key(const char* symbol) {
    return {static_cast<int32_t>(zelvar::string2id(symbol)), 0};
}

// `records` regions: half loops of "A" over two loop folders, half diphones "s A" in folder 0.
acme::WaveSegmenterCv2 manyLoops(int records) {
    acme::WaveSegmenterCv2 w;
    for (const char* s : {"s", "A"})
        w.phonemes[key(s)] = acme::PhonemeInfoCv2{};
    for (int i = 0; i < records; ++i) {
        acme::SegmentInfoCv2 s;
        s.startTime = i;
        s.endTime = i + 0.5;
        const bool loop = i % 2 == 0;
        s.pitchFolderIndex = loop ? 1 + i / 2 % 2 : 0;
        w.segments.emplace(acme::SegmentKey{loop ? key("A") : key("s"), key("A")}, s);
    }
    w.pitchSelector.groups = {{0, 1, 0}, {0, 2, 60}};
    w.pitchGroupSwitch = true;
    return w;
}

void EqualisationSlicesOfManyLoops(benchmark::State& state) {
    const acme::WaveSegmenterCv2 w = manyLoops(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<acme::SpectrumEqSliceCv2> slices;
        w.fillSpectrumEqSliceCv2Vec(slices);
        benchmark::DoNotOptimize(slices.data());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(EqualisationSlicesOfManyLoops)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
