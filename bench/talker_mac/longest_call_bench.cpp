// The longest single audio-thread call of the Talker plugin after a change of its text, for the
// MacinTalk voice ("Amber") and the Atari ST voice ("Gravel").
//
// Whole text: 128 lines of 240 characters all change at once; then every line is spoken once
// (a phrase per line), so every conversion the change causes lands in some timed call. Single
// line: one line changes and is spoken at once through a jump to it. Every round is repeated;
// longest_ms is the longest process call once each call is timed as the least of its repeats (the
// stall itself, on a machine that other work also loads), longest_raw_ms the longest call as it
// happened.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "sdk/custom_data.h"
#include "sdk/dsp_info.h"
#include "sdk/events.h"
#include "talker/plugin/talker_plugin.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using Clock = std::chrono::steady_clock;

using talker_bench::line240;

// 128 lines of 240 characters: 30,847 bytes, inside the block's 32,255.
std::string wholeText(int round) {
    std::string text;
    for (int l = 0; l < acme::kTalkerLines; ++l) {
        if (l > 0)
            text += '\n';
        text += line240(l + 1000 * (round % 2));
    }
    return text;
}

struct alignas(16) RawBlock {
    uint8_t bytes[blocks::CUSTOM_DATA_SIZE];
};

struct PluginRig {
    explicit PluginRig(const char* init) {
        plugin.initEx(init, nullptr);
        const sdk::DSPInfo dsp = sdk::DSPInfo::make(48000, kBlock);
        plugin.setDSPInfo(&dsp);
        std::memset(block->bytes, 0, sizeof block->bytes);
        const int32_t type = blocks::kLyricTextBlock;
        std::memcpy(block->bytes, &type, sizeof type);
        block->bytes[19] = 1; // fresh
        sdk::CustomDataLink link;
        link.setBlock(block.get());
        plugin.setCustomDataLink(&link);
    }
    blocks::LyrebindTData* text() { return reinterpret_cast<blocks::LyrebindTData*>(block.get()); }

    // Starts a round of calls; rounds of the same kind repeat the same calls on the same texts.
    void startRound(int kind) {
        round = &best[kind];
        index = 0;
    }
    // One block of audio with the given events, timed.
    void timedProcess(const std::vector<sdk::HDMIDIEvent>& events) {
        in->count = 0;
        for (const auto& e : events)
            in->push(e);
        float* channels[1] = {audio.data()};
        const auto start = Clock::now();
        plugin.process(channels, kBlock, in.get(), out.get(), nullptr);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(audio.data());
        longestRaw = std::max(longestRaw, s);
        if (round->size() <= index)
            round->push_back(s);
        (*round)[index] = std::min((*round)[index], s);
        ++index;
    }
    // The longest call once each call's time is the least of its repeats: the stall itself,
    // without the time other work on a loaded machine takes from the thread.
    double longestSettled() const {
        double m = 0;
        for (const auto& kind : best)
            for (double s : kind)
                m = std::max(m, s);
        return m;
    }
    // A phrase: the key goes down (after the given events), one block plays, the key goes up.
    void phrase(std::vector<sdk::HDMIDIEvent> before = {}) {
        before.push_back({sdk::kNoteOn, 60, 0.8f, 0});
        timedProcess(before);
        timedProcess({});
        timedProcess({{sdk::kNoteOff, 60, 0.0f, 0}});
    }

    static constexpr int kBlock = 256;
    std::unique_ptr<RawBlock> block = std::make_unique<RawBlock>();
    acme::TalkerPlugin plugin{nullptr};
    std::unique_ptr<sdk::HDMIDIEvents> in = std::make_unique<sdk::HDMIDIEvents>();
    std::unique_ptr<sdk::HDMIDIEvents> out = std::make_unique<sdk::HDMIDIEvents>();
    std::vector<float> audio = std::vector<float>(kBlock);
    std::vector<double> best[2]; // per kind of round, per call: the least time seen
    std::vector<double>* round = &best[0];
    size_t index = 0;
    double longestRaw = 0; // the longest call as it happened
};

void reportLongest(benchmark::State& state, const PluginRig& rig) {
    state.counters["longest_ms"] = rig.longestSettled() * 1000.0;
    state.counters["longest_raw_ms"] = rig.longestRaw * 1000.0;
}

// The text changes as a whole; then each of the 128 lines is spoken once, from line 0 on.
void BM_LongestCallWholeText(benchmark::State& state, const char* voice) {
    PluginRig rig(voice);
    int round = 0;
    for (auto _ : state) {
        rig.startRound(round % 2);
        rig.text()->setText(wholeText(round++));
        rig.text()->postRequest(blocks::kRequestTextEdited);
        rig.timedProcess({});
        rig.phrase({{sdk::kProgramChange, 0, 0.0f, 0}});
        for (int l = 1; l < acme::kTalkerLines; ++l)
            rig.phrase();
    }
    reportLongest(state, rig);
}
BENCHMARK_CAPTURE(BM_LongestCallWholeText, Amber, "Amber|")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK_CAPTURE(BM_LongestCallWholeText, Gravel, "Gravel|")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// One line of the whole text changes and is spoken at once through a jump to it.
void BM_LongestCallSingleLine(benchmark::State& state, const char* voice) {
    PluginRig rig(voice);
    std::string text = wholeText(0);
    rig.text()->setText(text);
    rig.text()->postRequest(blocks::kRequestTextEdited);
    rig.startRound(0);
    rig.timedProcess({});
    rig.best[0].clear(); // only what the single-line changes cost
    rig.longestRaw = 0;
    const size_t at = 64 * 241;
    int round = 0;
    for (auto _ : state) {
        rig.startRound(round % 2);
        text.replace(at, 240, line240(5000 + (round++ % 2)));
        rig.text()->setText(text);
        rig.text()->postRequest(blocks::kRequestTextEdited);
        rig.timedProcess({});
        rig.phrase({{sdk::kProgramChange, 64, 0.0f, 0}});
    }
    reportLongest(state, rig);
}
BENCHMARK_CAPTURE(BM_LongestCallSingleLine, Amber, "Amber|")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_LongestCallSingleLine, Gravel, "Gravel|")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
