// Speed of the Talker: the audio thread's cost of one block while the Atari ST voice speaks,
// the whole `vimo speak` run for a paragraph against espeak-ng writing the same paragraph, and
// `vimo speak --file` of the Harvard sentences against `espeak-ng -f ... -w` (time and peak memory,
// also for eight times the text: the recording streams to its file, so memory stays flat). The
// runs against espeak-ng are made at espeak-ng's own 22,050 Hz and at vimo's default 48 kHz;
// vimo_per_espeak is the ratio of their times, measured in turn in the same iterations.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/whole_process.h"
#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using namespace zelvar::engine;

const std::string kBuild = ZV_BUILD_DIR;
const std::vector<std::string> kParagraph = {
    "The quick brown fox jumps over the lazy dog.",
    "Speech synthesis turns written text into sound, one phoneme at a time.",
    "This old voice was made for a home computer with very little memory.",
    "It reads each word with simple rules, and it speaks with a steady pitch.",
    "Thank you for listening to this short paragraph.",
};

// One block of 256 frames at 48 kHz while a line is being spoken; a new phrase starts whenever
// the previous one has run for two seconds.
void BM_ProcessBlock(benchmark::State& state) {
    std::string error;
    auto module = PluginModule::load(kBuild + "/plugins/ZelvarTalker.so", error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    EngineHost host;
    BlockStore store;
    auto talker = PluginInstance::create(*module, host, error);
    std::string text;
    for (const auto& l : kParagraph)
        text += l + "\n";
    if (!talker || talker->initialize("Gravel|") != 1 ||
        !talker->setDSPInfo(sdk::DSPInfo::make(48000.0, 256), error) ||
        !talker->linkBlocks(store, error) ||
        !store.editText(blocks::kLyricTextBlock, text, error) || !talker->start(error)) {
        state.SkipWithError("the Talker did not start");
        return;
    }
    const sdk::SyncInfo sync;
    const sdk::HDMIDIEvent phrase[2] = {{sdk::kNoteOff, 48, 0.0f, 0}, {sdk::kNoteOn, 48, 0.8f, 0}};
    // The text's conversion happens in the first block; it is not what this measures.
    talker->process(256, phrase + 1, 1, sync);
    int blocksInPhrase = 0;
    for (auto _ : state) {
        const bool restart = ++blocksInPhrase == 375;
        if (restart)
            blocksInPhrase = 0;
        talker->process(256, phrase, restart ? 2 : 0, sync);
        benchmark::DoNotOptimize(talker->audioChannel(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 256.0 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBlock);

// A whole run's wall time in seconds (-1 when it failed) and its peak memory in kB.
double runProcess(const std::vector<std::string>& argv, long& peakKb) {
    const zv_bench::ProcessCost c = zv_bench::runProcess(argv, {}, false);
    peakKb = c.peakKb;
    return c.ok ? c.wall : -1;
}

double runSeconds(const std::vector<std::string>& argv) {
    long peakKb = 0;
    return runProcess(argv, peakKb);
}

std::vector<std::string> vimoSpeak(long rate) {
    std::vector<std::string> a = {
        kBuild + "/bin/vimo", "speak", "--rate",
        std::to_string(rate), "--out", kBuild + "/bench/talker_paragraph.wav"};
    a.insert(a.end(), kParagraph.begin(), kParagraph.end());
    return a;
}

std::vector<std::string> espeak() {
    std::string text;
    for (const auto& l : kParagraph)
        text += l + " ";
    return {"espeak-ng", "-w", kBuild + "/bench/espeak_paragraph.wav", text};
}

// Whole processes, start to exit: the Talker's paragraph, espeak-ng's, and their ratio. Arg: the
// Talker's sample rate.
void BM_SpeakParagraphAgainstEspeak(benchmark::State& state) {
    const long rate = static_cast<long>(state.range(0));
    double vimo = 0, other = 0;
    for (auto _ : state) {
        const double v = runSeconds(vimoSpeak(rate));
        const double e = runSeconds(espeak());
        if (v < 0 || e < 0) {
            state.SkipWithError("vimo speak or espeak-ng failed");
            return;
        }
        vimo += v;
        other += e;
        state.SetIterationTime(v);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["vimo_ms"] = 1000.0 * vimo / n;
    state.counters["espeak_ms"] = 1000.0 * other / n;
    state.counters["vimo_per_espeak"] = vimo / other;
}
BENCHMARK(BM_SpeakParagraphAgainstEspeak)
    ->ArgName("rate")
    ->Arg(22050)
    ->Arg(48000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The Harvard sentences, `copies` times over, one per line, in a file of the build.
std::string harvardFile(int copies) {
    std::ifstream in(std::string(ZV_BENCH_DATA) + "/harvard_lists_1_to_5.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = kBuild + "/bench/harvard_x" + std::to_string(copies) + ".txt";
    std::ofstream out(path);
    for (int i = 0; i < copies; ++i)
        out << text;
    return text.empty() ? "" : path;
}

// Whole processes on the same file, as a user runs them: `vimo speak --file F --rate R --out W`
// and `espeak-ng -f F -w W`. Args: copies of the 50 sentences, the Talker's sample rate.
void BM_SpeakHarvardFileAgainstEspeak(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    const long rate = static_cast<long>(state.range(1));
    const std::string file = harvardFile(copies);
    if (file.empty()) {
        state.SkipWithError("no Harvard sentence file");
        return;
    }
    const std::vector<std::string> vimo = {kBuild + "/bin/vimo",
                                           "speak",
                                           "--file",
                                           file,
                                           "--rate",
                                           std::to_string(rate),
                                           "--out",
                                           kBuild + "/bench/harvard_vimo.wav"};
    const std::vector<std::string> espeak = {"espeak-ng", "-f", file, "-w",
                                             kBuild + "/bench/harvard_espeak.wav"};
    double vimoSeconds = 0, espeakSeconds = 0;
    long vimoPeak = 0, espeakPeak = 0;
    for (auto _ : state) {
        long vPeak = 0, ePeak = 0;
        const double v = runProcess(vimo, vPeak);
        const double e = runProcess(espeak, ePeak);
        if (v < 0 || e < 0) {
            state.SkipWithError("vimo speak or espeak-ng failed");
            return;
        }
        vimoSeconds += v;
        espeakSeconds += e;
        vimoPeak = std::max(vimoPeak, vPeak);
        espeakPeak = std::max(espeakPeak, ePeak);
        state.SetIterationTime(v);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["vimo_ms"] = 1000.0 * vimoSeconds / n;
    state.counters["espeak_ms"] = 1000.0 * espeakSeconds / n;
    state.counters["vimo_per_espeak"] = vimoSeconds / espeakSeconds;
    state.counters["vimo_peak_MB"] = static_cast<double>(vimoPeak) / 1024.0;
    state.counters["espeak_peak_MB"] = static_cast<double>(espeakPeak) / 1024.0;
}
BENCHMARK(BM_SpeakHarvardFileAgainstEspeak)
    ->ArgNames({"copies", "rate"})
    ->Args({1, 22050})
    ->Args({1, 48000})
    ->Args({8, 22050})
    ->Args({8, 48000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
