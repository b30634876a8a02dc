// Voices a core sings in real time at 48 kHz for a 220 Hz note, the first generation beside the
// second on the same voice: a held vowel (kind 0) and a sung line that changes phonemes every
// syllable (kind 1).

#include "cantovox/veltrane.h"
#include "cantovox2/cantovox2.h"
#include "generated_voice.h"
#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
constexpr double kRate = 48000.0, kNote = 220.0;
constexpr int kBlock = 256;

struct VoiceFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("zv-cantovox-bench-" + std::to_string(::getpid()) + ".qvrfmt"))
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

template <class Plugin> struct Bench {
    zelvar::engine::EngineHost host;
    Plugin singer;
    Bench() {
        singer.setHost(host.host());
        singer.initEx(voicePath().c_str(), nullptr);
    }
};

template <class Plugin> void VoiceSecond(benchmark::State& state) {
    static Bench<Plugin> bench;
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
    double rendered = 0.0;
    const double t0 = cpuSeconds();
    for (auto _ : state) {
        voice.reset(kRate, kNote, kind == 1 ? &table : nullptr);
        const float held = 256.0f * (static_cast<float>(zelvar::string2id("A")) - 128.0f);
        voice.setStreamFrom(sdk::kCtlLyricPosition, 0, kind == 1 ? 0.0f : held);
        voice.prepareBlock();
        bench.singer.startSession(voice.session(), nullptr);
        for (long done = 0; done < samples; done += kBlock) {
            if (kind == 1)
                voice.setStreamFrom(sdk::kCtlLyricPosition, 0,
                                    static_cast<float>(done / 9600) +
                                        (done % 9600 >= 4800 ? 0.5f : 0.0f));
            voice.prepareBlock();
            bench.singer.render(voice.session(), kBlock);
            benchmark::DoNotOptimize(voice.output());
        }
        rendered += static_cast<double>(samples) / kRate;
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
