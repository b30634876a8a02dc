// Costs that land on the engine's audio thread: converting a full block of 128 lyric lines (the
// conversion runs inside process when the editor flags an edit) and one block of process with a
// busy note stream.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "sdk/custom_data.h"

namespace {

using namespace zelvar::engine;
using zelvar::Vimo::effect_plugin::kLyricTextBlock;
using zelvar::VIMOPluginSDK::DSPInfo;
using zelvar::VIMOPluginSDK::HDMIDIEvent;
using zelvar::VIMOPluginSDK::SyncInfo;

std::string dictionary() {
    const std::string real = ZV_CMUDICT;
    return std::filesystem::exists(real) ? real : std::string(ZV_LYREBIND_TINY_DICT);
}

// 128 lines of ordinary English lyrics, as much as a text block holds comfortably.
std::string fullLyrics() {
    static const char* const words[] = {"the",       "night",     "is",       "young",   "and",
                                        "we",        "are",       "singing",  "under",   "silver",
                                        "moonlight", "wonderful", "together", "forever", "hello",
                                        "world",     "love",      "dancing",  "through", "morning"};
    std::string text;
    size_t w = 0;
    for (int line = 0; line < 128; ++line) {
        for (int k = 0; k < 8; ++k) {
            text += words[w++ % (sizeof words / sizeof words[0])];
            text += k < 7 ? ' ' : '\n';
        }
    }
    return text;
}

struct Rig {
    std::unique_ptr<PluginModule> module;
    EngineHost host;
    BlockStore blocks;
    std::unique_ptr<PluginInstance> plugin;
    SyncInfo sync;

    explicit Rig(const std::string& dict) {
        std::string error;
        module = PluginModule::load(ZV_LYREBIND_MODULE, error);
        if (!module)
            throw std::runtime_error(error);
        plugin = PluginInstance::create(*module, host, error);
        if (!plugin || plugin->initialize(dict.c_str()) != 1 ||
            !plugin->setDSPInfo(DSPInfo::make(44100, 256), error) ||
            !plugin->linkBlocks(blocks, error) || !plugin->start(error)) {
            throw std::runtime_error("cannot start the sequencer: " + error);
        }
    }
};

void BM_ConvertFullLyricBlock(benchmark::State& state) {
    Rig rig(dictionary());
    const std::string lyrics = fullLyrics();
    std::string error;
    for (auto _ : state) {
        rig.blocks.editText(kLyricTextBlock, lyrics, error);
        rig.plugin->process(256, nullptr, 0, rig.sync);
    }
    state.counters["records"] = rig.blocks.table()->count;
    state.SetLabel(dictionary());
}
BENCHMARK(BM_ConvertFullLyricBlock)->Unit(benchmark::kMillisecond);

// 128 lines of bracketed phonetic lyrics: conversion without dictionary look-ups.
void BM_ConvertFullBracketedBlock(benchmark::State& state) {
    Rig rig(ZV_LYREBIND_TINY_DICT);
    std::string lyrics;
    for (int line = 0; line < 128; ++line)
        lyrics += "[lA mi nu sO tE ri kA dO]\n";
    std::string error;
    for (auto _ : state) {
        rig.blocks.editText(kLyricTextBlock, lyrics, error);
        rig.plugin->process(256, nullptr, 0, rig.sync);
    }
    state.counters["records"] = rig.blocks.table()->count;
}
BENCHMARK(BM_ConvertFullBracketedBlock)->Unit(benchmark::kMicrosecond);

// The worst the editor can hand over: a full text block (32,255 bytes, 128 lines) of words no
// dictionary holds, so that every word goes through the letter-to-sound rules, and one line of
// 32,255 letters without a blank.
std::string unknownWords(bool oneWord) {
    uint32_t seed = 12345;
    auto letter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>('a' + (seed >> 16) % 26);
    };
    std::string text;
    while (text.size() < 32255) {
        text += letter();
        if (!oneWord && seed % 9 == 0)
            text += (seed >> 8) % 23 == 0 ? '\n' : ' ';
    }
    text.resize(32255);
    return text;
}

void BM_ConvertFullBlockOfUnknownWords(benchmark::State& state) {
    Rig rig(dictionary());
    const std::string lyrics = unknownWords(state.range(0) != 0);
    std::string error;
    for (auto _ : state) {
        rig.blocks.editText(kLyricTextBlock, lyrics, error);
        rig.plugin->process(256, nullptr, 0, rig.sync);
    }
    state.counters["records"] = rig.blocks.table()->count;
    state.SetLabel(state.range(0) ? "one word" : "many words");
}
BENCHMARK(BM_ConvertFullBlockOfUnknownWords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every block: 64 incoming events (notes on and off, controllers, a program change) over 256
// frames, and the 36 controllers of the stream going out.
void BM_ProcessBusyNoteStream(benchmark::State& state) {
    Rig rig(dictionary());
    std::string error;
    rig.blocks.editText(kLyricTextBlock, fullLyrics(), error);
    rig.plugin->process(256, nullptr, 0, rig.sync);
    std::vector<HDMIDIEvent> events;
    for (int i = 0; i < 64; ++i) {
        const int offset = i * 4;
        switch (i % 4) {
        case 0:
            events.emplace_back(144, 48 + i % 24, 0.8f, offset);
            break;
        case 1:
            events.emplace_back(176, 1 + i % 16, 0.5f, offset);
            break;
        case 2:
            events.emplace_back(128, 48 + (i - 2) % 24, 0.0f, offset);
            break;
        default:
            events.emplace_back(176, 11, 0.7f, offset);
            break;
        }
    }
    size_t out = 0;
    for (auto _ : state) {
        rig.plugin->process(256, events.data(), events.size(), rig.sync);
        out += rig.plugin->output().count;
    }
    state.counters["events_out"] =
        benchmark::Counter(static_cast<double>(out), benchmark::Counter::kAvgIterations);
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBusyNoteStream)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
