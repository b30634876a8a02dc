// Real-time factor (seconds of audio per second of CPU) of the Atari ST voice rendering a
// 20-word sentence at 48 kHz, and of espeak-ng writing the same sentence to a WAV file as a
// whole process; and the whole `vimo speak "Hi."` run, mostly start-up, against espeak-ng's.
// Rendering must not allocate: a counting operator new checks it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "talker/st/tos_talker.h"
#include "tests/support/counting_allocator.h"

namespace {

const char* const kSentence =
    "The quick brown fox jumps over the lazy dog while seven happy children sing a song about "
    "the bright summer morning.";

double wav_seconds(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return 0;
    unsigned char h[44];
    const bool ok = std::fread(h, 1, 44, f) == 44;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    if (!ok)
        return 0;
    const unsigned rate = h[24] | h[25] << 8 | h[26] << 16 | static_cast<unsigned>(h[27]) << 24;
    const unsigned block = h[32] | h[33] << 8;
    if (rate == 0 || block == 0)
        return 0;
    return static_cast<double>(size - 44) / block / rate;
}

void BM_TosTalkerRender48k(benchmark::State& state) {
    acme::TosTalkerData line;
    line.convert(kSentence);
    acme::TosTalker talker;
    talker.setSampleRate(48000);
    acme::TalkerCCs ccs;
    std::vector<float> block(256);
    double audio = 0;
    long allocations = 0;
    for (auto _ : state) {
        talker.setLine(&line);
        talker.key(true);
        const long before = gAllocations.load();
        long samples = 0;
        while (!talker.synthesiser().done() && samples < 48000 * 30) {
            talker.generate(block.data(), nullptr, 256, 0, ccs);
            samples += 256;
        }
        allocations += gAllocations.load() - before;
        benchmark::DoNotOptimize(block.data());
        audio += samples / 48000.0;
    }
    if (allocations != 0)
        state.SkipWithError("rendering allocated memory");
    state.counters["audio_s"] = benchmark::Counter(audio, benchmark::Counter::kAvgIterations);
    state.counters["realtime_x"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TosTalkerRender48k)->Unit(benchmark::kMillisecond);

void BM_TosTalkerConvert(benchmark::State& state) {
    acme::TosTalkerData line;
    const std::string texts[2] = {kSentence, std::string(kSentence) + " again"};
    int i = 0;
    const long before = gAllocations.load();
    for (auto _ : state) {
        line.convert(texts[i]); // alternating texts: every call converts
        i ^= 1;
    }
    // The Talker converts lines inside its audio callback.
    if (gAllocations.load() != before)
        state.SkipWithError("converting a line allocated memory");
}
BENCHMARK(BM_TosTalkerConvert)->Unit(benchmark::kMicrosecond);

// Seconds of audio per second of wall clock for the Atari ST voice speaking kSentence at 48 kHz.
double tos_realtime_factor() {
    acme::TosTalkerData line;
    line.convert(kSentence);
    acme::TosTalker talker;
    talker.setSampleRate(48000);
    const acme::TalkerCCs ccs;
    std::vector<float> block(256);
    long samples = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round) {
        talker.setLine(&line);
        talker.key(true);
        long n = 0;
        while (!talker.synthesiser().done() && n < 48000 * 30) {
            talker.generate(block.data(), nullptr, 256, 0, ccs);
            n += 256;
        }
        samples += n;
        benchmark::DoNotOptimize(block.data());
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return wall > 0 ? samples / 48000.0 / wall : 0;
}

void BM_EspeakNgWholeProcess(benchmark::State& state) {
    const std::string wav = "/tmp/zv_talker_st_bench_espeak.wav";
    const std::string cmd = "espeak-ng -w " + wav + " \"" + kSentence + "\" >/dev/null 2>&1";
    double audio = 0, wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("espeak-ng is not available");
            break;
        }
        wall += std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        audio += wav_seconds(wav);
    }
    std::remove(wav.c_str());
    state.counters["audio_s"] = benchmark::Counter(audio, benchmark::Counter::kAvgIterations);
    if (wall > 0)
        state.counters["realtime_x"] = audio / wall;
    // Our voice on the same sentence, timed the same way (wall clock), for the ratio.
    const double ours = tos_realtime_factor();
    if (wall > 0 && audio > 0 && ours > 0)
        state.counters["st_over_espeak"] = ours / (audio / wall);
}
BENCHMARK(BM_EspeakNgWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double run_ms(const std::string& cmd) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    return rc == 0 ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
}

// Start-up as a user meets it: "Hi." spoken to a file by `vimo speak` with this voice (module
// load, an instance with its 128 lines, conversion, rendering, writing), against espeak-ng
// writing the same word, both whole processes.
void BM_SayHiWholeProcess(benchmark::State& state) {
    const std::string ours = "/tmp/zv_talker_st_bench_hi.wav";
    const std::string theirs = "/tmp/zv_talker_st_bench_hi_espeak.wav";
    const std::string vimo =
        std::string(ZV_BUILD_DIR) + "/bin/vimo speak --out " + ours + " \"Hi.\" >/dev/null 2>&1";
    const std::string espeak = "espeak-ng -w " + theirs + " \"Hi.\" >/dev/null 2>&1";
    double vimo_ms = 0, espeak_ms = 0;
    for (auto _ : state) {
        const double v = run_ms(vimo);
        const double e = run_ms(espeak);
        if (v < 0 || e < 0) {
            state.SkipWithError("vimo speak or espeak-ng failed");
            break;
        }
        vimo_ms += v;
        espeak_ms += e;
        state.SetIterationTime(v / 1000.0);
    }
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && espeak_ms > 0) {
        state.counters["vimo_ms"] = vimo_ms / n;
        state.counters["espeak_ms"] = espeak_ms / n;
        state.counters["vimo_per_espeak"] = vimo_ms / espeak_ms;
    }
}
BENCHMARK(BM_SayHiWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
