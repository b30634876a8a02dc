// How long a line change holds the audio thread with the MacinTalk voice, beside the Atari ST
// voice's worst case, and what rendering costs per second of audio at 48 kHz.
//
// A line change converts every changed line inside the audio callback. The text block holds at
// most 32,255 bytes and the MacinTalk reader takes 240 bytes of a line, so its worst case is 128
// changed lines of 240 bytes; the Atari ST voice's worst case is the same block, either as 128
// lines of 240 bytes or as one line of 32,255 bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "talker/mac/macintalk_emulator.h"
#include "talker/mac/macintalk_talker.h"
#include "talker/st/tos_talker.h"

namespace {

// 240 characters of ordinary English, different for every seed.
std::string line240(int seed) {
    static const char* const words[] = {
        "the",    "quick",  "brown",   "fox",      "jumps",  "over",     "lazy",   "dog",
        "while",  "seven",  "happy",   "children", "sing",   "a",        "song",   "about",
        "bright", "summer", "morning", "and",      "people", "remember", "thirty", "windows"};
    std::string s;
    int k = seed * 7;
    while (s.size() < 240) {
        s += words[(k++ * 5 + seed) % 24];
        s += k % 9 == 0 ? ". " : " ";
    }
    s.resize(240);
    return s;
}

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

} // namespace

BENCHMARK_MAIN();
