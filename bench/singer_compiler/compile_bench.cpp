// Voice compile time per minute of recordings on 1, 2 and 4 threads (any count gives the same
// voice byte for byte). The anchor is the recordings' own length: the counter "realtime_factor"
// is seconds of recordings compiled per second, and "speedup" is the time of the one-thread
// compile of the same folder over this one's (run the one-thread case first, as listed).
//
// Folders: a synthetic one written at start (eight 15 s recordings of a pulse-train vowel, most
// of each labelled), and the default voice the build records, when it is there.

#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"
#include "zwav_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 16000.0;

std::vector<float> vowel(double f0, double seconds) {
    std::vector<float> x(static_cast<size_t>(kRate * seconds), 0.0f);
    double phase = 0.0;
    for (float& v : x) {
        phase += f0 / kRate;
        if (phase >= 1.0) {
            phase -= 1.0;
            v = 1.0f;
        }
    }
    for (double f : {700.0, 1220.0, 2600.0}) {
        const double r = std::exp(-M_PI * 100.0 / kRate), w = 2.0 * M_PI * f / kRate;
        double y1 = 0.0, y2 = 0.0;
        for (float& v : x) {
            const double y = v * (1.0 - r) + 2.0 * r * std::cos(w) * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = static_cast<float>(0.3 * y);
        }
    }
    return x;
}

const std::string& syntheticFolder() {
    static const std::string folder = [] {
        const fs::path dir =
            fs::temp_directory_path() / ("zv_compile_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (int i = 0; i < 8; ++i) {
            const auto x = vowel(100.0 + 10.0 * i, 15.0);
            std::vector<zelvar::voicetools::ZwavRegion> regions;
            for (int k = 0; k < 14; ++k)
                regions.push_back({static_cast<uint32_t>((k + 0.1) * kRate),
                                   static_cast<uint32_t>(0.8 * kRate), k % 2 ? "a" : "ai"});
            std::string error;
            std::string name = "r";
            name += std::to_string(i) + ".zwav";
            zelvar::voicetools::writeZwav((dir / name).string(), x, static_cast<uint32_t>(kRate),
                                          regions, error);
        }
        return dir.string();
    }();
    return folder;
}

double minutesOfRecordings(const std::string& folder) {
    double seconds = 0.0;
    for (const std::string& path : acme::listRecordings(folder)) {
        zelvar::engine::Recording r;
        std::string error;
        if (zelvar::engine::loadRecording(path, r, error))
            seconds += static_cast<double>(r.samples.size()) / r.sampleRate;
    }
    return seconds / 60.0;
}

void compileFolder(benchmark::State& state, const std::string& folder) {
    if (!fs::exists(folder)) {
        state.SkipWithError("no such folder (the build records the default voice with festival)");
        return;
    }
    const double minutes = minutesOfRecordings(folder);
    acme::CompileRunOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        zelvar::engine::EngineHost engine;
        acme::SpectralAnalysisCv2 voice;
        if (acme::compileVoiceFolder(folder, engine.host(), voice, options) != 0)
            state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(voice.frames.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perCompile =
        seconds / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    // The one-thread time of each folder, for the speed-up of the runs that follow it.
    static std::map<std::string, double> oneThread;
    if (options.threads == 1)
        oneThread[folder] = perCompile;
    state.counters["recording_minutes"] = minutes;
    state.counters["realtime_factor"] =
        benchmark::Counter(minutes * 60.0 * state.iterations(), benchmark::Counter::kIsRate);
    if (const auto it = oneThread.find(folder); it != oneThread.end() && perCompile > 0.0)
        state.counters["speedup"] = it->second / perCompile;
}

void CompileSynthetic(benchmark::State& state) {
    compileFolder(state, syntheticFolder());
}

void CompileDefaultVoice(benchmark::State& state) {
    compileFolder(state, std::string(ZV_BUILD_DIR) + "/data/voice");
}

} // namespace

BENCHMARK(CompileSynthetic)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(CompileDefaultVoice)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_MAIN();
