// How long a line change holds the audio thread with the MacinTalk voice, beside the Atari ST
// voice's worst case, what rendering costs per second of audio at 48 kHz, and what the render
// loop's alternative modes cost beside its default one.
//
// The Atari ST voice converts every changed line inside the audio callback at the text change: its
// worst case is the whole block (at most 32,255 bytes), either as 128 lines of 240 bytes or as one
// line of 32,255 bytes. The MacinTalk voice converts a line only when a phrase is about to speak
// it, so its worst case is its hardest single line; converting all 128 at once (what a text change
// would cost it otherwise) is measured beside it. The plugin-level figures, the longest call a
// host sees, are in longest_call_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "talker/mac/crypt_file.h"
#include "talker/mac/macintalk_emulator.h"
#include "talker/mac/macintalk_talker.h"
#include "talker/st/tos_talker.h"

namespace {

using talker_bench::line240;

struct Mac {
    std::unique_ptr<acme::MacintalkEmulator> emulator = std::make_unique<acme::MacintalkEmulator>();
    std::vector<std::unique_ptr<acme::MacintalkTalkerData>> lines;
    explicit Mac(int count) {
        emulator->initialize();
        for (int i = 0; i < count; ++i) {
            lines.push_back(std::make_unique<acme::MacintalkTalkerData>());
            lines.back()->readerEntry = acme::MacintalkEmulator::readerCallback;
            lines.back()->readerContext = emulator.get();
        }
    }
};

void BM_MacintalkConvert240(benchmark::State& state) {
    Mac mac(1);
    if (!mac.emulator->loaded()) {
        state.SkipWithError("this build has no reader program");
        return;
    }
    const std::string texts[2] = {line240(1), line240(2)};
    int i = 0;
    size_t frames = 0;
    for (auto _ : state) {
        mac.lines[0]->convert(texts[i]); // alternating texts: every call runs both passes
        i ^= 1;
        frames += mac.lines[0]->frameList.size();
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MacintalkConvert240)->Unit(benchmark::kMillisecond);

// Lines that make the reader work hardest, each the longest it can be: a conversion of one of them
// is the longest a phrase start can hold the audio thread.
std::string hardLine(int kind) {
    std::string s;
    switch (kind) {
    case 0: // letters spelt one by one
        while (s.size() < 240)
            s += "x q z ";
        break;
    case 1: // digits
        while (s.size() < 240)
            s += "0123456789 ";
        break;
    case 2: // one word of 240 letters
        s.assign(240, 'w');
        break;
    default: // phonetic input: past the 391 bytes the reader takes, cut at the last blank
        s = "[";
        while (s.size() < 1000)
            s += "/HEHLOW DHEH2R ";
        s += "]";
        break;
    }
    if (kind < 3)
        s.resize(240);
    return s;
}

void BM_MacintalkHardLine(benchmark::State& state) {
    Mac mac(1);
    if (!mac.emulator->loaded()) {
        state.SkipWithError("this build has no reader program");
        return;
    }
    const std::string texts[2] = {hardLine(static_cast<int>(state.range(0))), "x"};
    size_t frames = 0;
    for (auto _ : state) {
        mac.lines[0]->convert(texts[0]);
        frames = mac.lines[0]->frameList.size();
        state.PauseTiming();
        mac.lines[0]->convert(texts[1]);
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_MacintalkHardLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A reader program that never reaches its stop address: a pass ends only when its 360 slices of
// emulated time are spent, then the line is silent. The harness's time limit bounds it; nothing
// shorter can, since the limit is what tells a slow line from a stuck one.
void BM_MacintalkPassThatNeverEnds(benchmark::State& state) {
    std::vector<uint8_t> payload(acme::MacintalkEmulator::kImageSize, 0);
    for (size_t s = 0; s < 2; ++s) {
        payload[s * acme::MacintalkEmulator::kSnapshotSize] = 0x60; // bra.s to itself
        payload[s * acme::MacintalkEmulator::kSnapshotSize + 1] = 0xFE;
        const size_t r = 2 * acme::MacintalkEmulator::kSnapshotSize + 128 * s;
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                payload[r + at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        put(32 + 8, 0x30000);  // A2
        put(32 + 16, 0x30200); // A4
        put(32 + 28, 0x3F0000);
        put(64, acme::MacintalkEmulator::kWindow1Start); // PC
        put(72, 0x3F0000);
        put(76, 0x3F0000);
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / "talker_mac_bench_loop.m68").string();
    zelvar::QTKF_Header header{};
    std::strcpy(header.type, "m68");
    if (!zelvar::WriteCryptFileFromMemory(path, payload.data(),
                                          static_cast<uint32_t>(payload.size()), &header)) {
        state.SkipWithError("cannot write the looping image");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    acme::MacintalkEmulator emulator;
    if (!emulator.initializeFrom(image.data(), image.size())) {
        state.SkipWithError("the looping image does not load");
        return;
    }
    acme::MacintalkTalkerData line;
    for (auto _ : state)
        emulator.reader("[AA]", 144, 128, 0, line); // one pass: phonetic input skips pass 1
}
BENCHMARK(BM_MacintalkPassThatNeverEnds)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MacintalkWholeTextChange(benchmark::State& state) {
    Mac mac(128);
    int round = 0;
    for (auto _ : state) {
        for (int l = 0; l < 128; ++l)
            mac.lines[l]->convert(line240(l + 1000 * (round % 2)));
        ++round;
    }
}
BENCHMARK(BM_MacintalkWholeTextChange)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_TosWholeTextChange(benchmark::State& state) {
    std::vector<std::unique_ptr<acme::TosTalkerData>> lines;
    for (int l = 0; l < 128; ++l)
        lines.push_back(std::make_unique<acme::TosTalkerData>());
    int round = 0;
    for (auto _ : state) {
        for (int l = 0; l < 128; ++l)
            lines[l]->convert(line240(l + 1000 * (round % 2)));
        ++round;
    }
}
BENCHMARK(BM_TosWholeTextChange)->Unit(benchmark::kMillisecond);

void BM_TosLongestLine(benchmark::State& state) {
    acme::TosTalkerData line;
    std::string longest;
    for (int l = 0; longest.size() < acme::TosTalkerData::kLongestLine; ++l)
        longest += line240(l) + " ";
    longest.resize(acme::TosTalkerData::kLongestLine);
    std::string changed = longest;
    changed[0] = 'x';
    const std::string texts[2] = {longest, changed};
    int i = 0;
    for (auto _ : state) {
        line.convert(texts[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_TosLongestLine)->Unit(benchmark::kMillisecond);

void BM_MacintalkRender48k(benchmark::State& state) {
    Mac mac(1);
    mac.lines[0]->convert(line240(3));
    acme::MacintalkTalker talker;
    talker.initEx();
    talker.setSampleRate(48000);
    acme::TalkerCCs ccs;
    std::vector<float> block(256);
    double audio = 0;
    for (auto _ : state) {
        talker.setLine(mac.lines[0].get());
        talker.key(true);
        long samples = 0;
        while (!talker.renderLoop().hasEnded() && samples < 48000L * 60) {
            talker.generate(block.data(), nullptr, 256, 0, ccs);
            samples += 256;
        }
        benchmark::DoNotOptimize(block.data());
        audio += static_cast<double>(samples) / 48000.0;
    }
    state.counters["audio_s"] = benchmark::Counter(audio, benchmark::Counter::kAvgIterations);
    state.counters["realtime_x"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MacintalkRender48k)->Unit(benchmark::kMillisecond);

// The render loop alone at its own 22,050 Hz, in the default mode (the anchor) and in the
// alternative modes: 0 default, 1 V0 tables, 2 second oscillator set, 3 both.
void BM_MacintalkRenderLoopModes(benchmark::State& state) {
    Mac mac(1);
    if (!mac.emulator->loaded()) {
        state.SkipWithError("this build has no reader program");
        return;
    }
    mac.lines[0]->convert(line240(3));
    const int mode = static_cast<int>(state.range(0));
    acme::MacintalkRenderLoop loop;
    loop.v0Tables = (mode & 1) != 0;
    loop.secondSet = (mode & 2) != 0;
    loop.sweepRate = loop.secondSet ? 1.0f : 0.0f;
    loop.crossfade = loop.secondSet ? 32768 : 0;
    double audio = 0;
    unsigned sum = 0;
    for (auto _ : state) {
        loop.setInitialState(mac.lines[0].get());
        loop.init();
        long samples = 0;
        while (!loop.hasEnded() && samples < 22050L * 60) {
            sum += loop.renderLoop();
            ++samples;
        }
        audio += static_cast<double>(samples) / 22050.0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["audio_s"] = benchmark::Counter(audio, benchmark::Counter::kAvgIterations);
    state.counters["realtime_x"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MacintalkRenderLoopModes)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
