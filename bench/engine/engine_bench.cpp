// The engine's cost per block around plugin_process: an effect that passes 64 events through.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/engine/plugin_instance.h"

namespace {

using namespace zelvar::engine;
using namespace zelvar::VIMOPluginSDK;

// Loads a test effect module, takes one instance through its set-up and times single process calls
// on it with a prepared list of events. The block length and the order of the events come from the
// benchmark's arguments, giving six combinations. Host, block store and module are declared before
// the plugin, so they are destroyed after it.
void BM_EffectBlockWith64Events(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    std::string error;
    EngineHost host;
    BlockStore store;
    auto module = PluginModule::load(std::string(ZV_TEST_MODULE_DIR) + "/spy_effect.so", error);
    auto plugin = module ? PluginInstance::create(*module, host, error) : nullptr;
    // DSP settings, block linking and start run in this order, and the first failure ends the
    // chain with its message left in error.
    if (!plugin || !plugin->setDSPInfo(DSPInfo::make(44100.0, frames), error) ||
        !plugin->linkBlocks(store, error) || !plugin->start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Events in time order (the usual case) or reversed (the engine has to sort them).
    const bool reversed = state.range(1) != 0;
    std::vector<HDMIDIEvent> events;
    for (int i = 0; i < 64; ++i) {
        // Spreads the events evenly: one per frame at 64 frames, every fourth at 256, every
        // sixteenth at 1024.
        const int offset = i * frames / 64;
        // Mirroring keeps the offsets inside the block: at 256 frames they run from 255 down to 3
        // instead of 0 up to 252.
        events.emplace_back(kController, i, 0.5f, reversed ? frames - 1 - offset : offset);
    }
    SyncInfo sync;
    sync.playing = 1;
    for (auto _ : state) {
        plugin->process(frames, events.data(), events.size(), sync);
        benchmark::DoNotOptimize(plugin->output().count);
    }
    // An item is one block, not one event.
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectBlockWith64Events)
    ->ArgNames({"frames", "reversed"})
    ->ArgsProduct({{64, 256, 1024}, {0, 1}});

} // namespace

BENCHMARK_MAIN();
