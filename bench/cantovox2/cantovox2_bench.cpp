// Voices a core sings in real time at 48 kHz for a 220 Hz note, and the share of that time the
// one inverse FFT per pitch period takes. The anchor is that FFT alone: 220 transforms per voice
// and second bound the count from above.

#include "cantovox2/cantovox2.h"
#include "generated_voice.h"
#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "platform/fft/fft_real.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// This thread's processor time: other programs on the machine do not count against the singer.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
constexpr double kRate = 48000.0, kNote = 220.0;
constexpr int kBlock = 256;

// The generated voice, written once and removed when the program ends.
struct VoiceFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("zv-cantovox2-bench-" + std::to_string(::getpid()) + ".qvrfmt"))
                           .string();
    VoiceFile() { generated_voice::write(path); }
    ~VoiceFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::string& voicePath() {
    static const VoiceFile file;
    return file.path;
}

struct Bench {
    zelvar::engine::EngineHost host;
    acme::Cantovox2 singer;
    Bench() {
        singer.setHost(host.host());
        singer.initEx(voicePath().c_str(), nullptr);
    }
};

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
    static Bench bench;
    const int kind = static_cast<int>(state.range(0));
    blocks::LyrebindPData table{};
    table.header.type = blocks::kPhonemeTableBlock;
    const char* phonemes[] = {"m", "A", "l", "i", "n", "u", "l", "E", "m", "o"};
    for (uint16_t i = 0; i < 10; ++i)
        table.records[i] = blocks::Phoneme{zelvar::makePhonemeCode(phonemes[i]), 0, 0,
                                           static_cast<uint8_t>(i / 2), 0};
    table.count = 10;
    for (uint16_t& s : table.lineStarts)
        s = 10;
    table.lineStarts[0] = 0;

    zelvar::engine::SessionBuffer voice(kBlock);
    const long samples = static_cast<long>(kRate);
    static const double fftSeconds = inverseFFTSeconds();
    double rendered = 0.0;
    const double t0 = cpuSeconds();
    for (auto _ : state) {
        voice.reset(kRate, kNote, kind == 1 ? &table : nullptr);
        const float held = 256.0f * (static_cast<float>(zelvar::string2id("A")) - 128.0f);
        voice.setStreamFrom(sdk::kCtlLyricPosition, 0, kind == 1 ? 0.0f : held);
        if (kind == 2) {
            voice.setStreamFrom(sdk::kCtlGlottalSource, 0, 9.0f);
            voice.setStreamFrom(sdk::kCtlEnsemble, 0, 1.0f);
            voice.setStreamFrom(sdk::kCtlEnsembleDrift, 0, 0.001f);
        }
        voice.prepareBlock();
        bench.singer.startSession(voice.session(), nullptr);
        for (long done = 0; done < samples; done += kBlock) {
            if (kind == 1) // a syllable every 0.2 s, released halfway
                voice.setStreamFrom(sdk::kCtlLyricPosition, 0,
                                    static_cast<float>(done / 9600) +
                                        (done % 9600 >= 4800 ? 0.5f : 0.0f));
            voice.prepareBlock();
            bench.singer.render(voice.session(), kBlock);
            benchmark::DoNotOptimize(voice.output());
        }
        rendered += static_cast<double>(samples) / kRate;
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
