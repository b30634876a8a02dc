// Load time of a voice database of about 50 MB.

#include "../../tests/singer/fixture_voice.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Built once: float frames of 2 KiB, repeated until the file holds about 50 MB.
const std::string& largeVoicePath() {
    static const std::string path = [] {
        // The process id in the name keeps two runs at the same time from writing to one file.
        const fs::path file = fs::temp_directory_path() /
                              ("zv_bench_voice_" + std::to_string(::getpid()) + ".qvrfmt");
        acme::SpectralAnalysisCv2 voice;
        fixture::VoiceOptions options;
        // 320 * 78 = 24,960 frames of 2,048 bytes come to about 51 MB.
        options.repeats = 320; // 78 frames per repeat -> about 25,000 frames
        fixture::buildVoice(voice, options);
        voice.saveSpectrumFile(file.string());
        std::atexit([] {
            std::error_code ignored;
            fs::remove(largeVoicePath(), ignored);
        });
        return file.string();
    }();
    return path;
}

void LoadVoiceDatabase50MB(benchmark::State& state) {
    // The first call builds and saves the voice, so it must stay ahead of the timed loop; later
    // calls reuse the file.
    const std::string& path = largeVoicePath();
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
    for (auto _ : state) {
        // A new object each time keeps one load from reusing another's storage; its construction
        // and destruction are timed too.
        acme::SpectralAnalysisCv2 voice;
        const int result = voice.loadSpectrumFile(path);
        // Only 1 counts as success; SkipWithError does not leave the loop body itself.
        if (result != 1)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(voice.frames.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

BENCHMARK(LoadVoiceDatabase50MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
