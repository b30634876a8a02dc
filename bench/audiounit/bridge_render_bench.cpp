// What the bridge adds to a render call: the same engine (the stand-in, rendering silence
// with no instrument, so that its own work is small and the bridge's share shows) called
// directly through vimoOpcode and through the BrassoonAU bundle as a host calls it. The two
// are timed alternately in one loop, so a busy machine slows both alike; the counters give
// nanoseconds per call of each, their difference and their ratio.
#include "audiounit/engine_protocol.h"
#include "audiounit/sync_info.h"
#include "platform/aukit/host_harness.h"
#include "platform/cf/preferences.h"
#include "platform/cf/user_folders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Setup builds one shared environment: a scratch home and data folder, preferences that name the
// data folder and the engine bundle, then the loaded bridge bundle and the engine's entry point.
// The preferences are in place before either bundle's code is loaded. BridgeOverEngine borrows
// that environment, opens a hosted unit and creates an engine instance of its own, both at 48 kHz
// with blocks of up to 512 frames. Its loop adds up the time of each path separately and turns the
// sums into averages at the end.
struct Setup {
    std::string root;
    std::unique_ptr<aukit::PlugInBundle> bundle;
    zelvar::VimoOpcodeProc vimo = nullptr;
    bool ok = false;

    Setup() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array. If it fails, root stays empty and ok stays false.
        char pattern[] = "/tmp/zv_au_bench_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        root = pattern;
        const std::string home = root + "/home", data = root + "/data";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(data);
        // The final 1 replaces a HOME that is already set. setenv copies the text, so the local
        // string may go away.
        setenv("HOME", home.c_str(), 1);
        zelvar::cf::setHomeDirectoryOverride(home);
        const auto base = zelvar::cf::PlistValue::string(data);
        const auto path = zelvar::cf::PlistValue::string(ZV_ENGINE_BUNDLE);
        zelvar::cf::setPreferenceValue("com.Zelvar Sound Labs, Inc.Brassoon", "base_dir", &base,
                                       zelvar::cf::PreferenceScope::CurrentUser);
        zelvar::cf::setPreferenceValue("com.Zelvar Sound Labs, Inc.Vimo", "path", &path,
                                       zelvar::cf::PreferenceScope::CurrentUser);
        std::string error;
        bundle = aukit::PlugInBundle::load(ZV_AU_BUNDLE, error);
        // RTLD_NOW resolves the symbols at load time, which keeps lazy binding out of the timed
        // calls. RTLD_LOCAL keeps the engine's names from satisfying lookups by libraries loaded
        // later.
        void* engine = dlopen(ZV_ENGINE_BUNDLE "/Contents/MacOS/VimoEngine", RTLD_NOW | RTLD_LOCAL);
        if (engine)
            vimo = reinterpret_cast<zelvar::VimoOpcodeProc>(dlsym(engine, "vimoOpcode"));
        // With either part missing the benchmark skips itself, so neither pointer is used while
        // null.
        ok = bundle && vimo;
    }
    ~Setup() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};

Setup& setup() {
    // Built on the first call and kept until exit, so the runs for both block sizes share one load
    // of the bundles.
    static Setup s;
    return s;
}

void BridgeOverEngine(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("bridge or engine bundle missing");
        return;
    }
    const auto frames = static_cast<uint32_t>(state.range(0));
    OSStatus status = 0;
    auto unit = aukit::HostedUnit::open(*s.bundle, status);
    aukit::HostTransport transport;
    transport.playing = true;
    // The conditions run left to right and stop at the first failure: a null unit is never
    // dereferenced, and initialize comes after format, slice limit and transport. The limit of 512
    // covers both registered block sizes.
    if (!unit || unit->setOutputFormat(0, 48000, 2) != noErr ||
        unit->setMaxFramesPerSlice(512) != noErr || unit->setTransport(&transport) != noErr ||
        unit->initialize() != noErr) {
        state.SkipWithError("the bridge did not start");
        return;
    }
    // The engine's own call: its instance, blocks and transport, as the bridge would pass.
    zelvar::EngineInitInfo init{};
    init.channels = 2;
    char dir[] = "/nonexistent";
    init.dataDir = dir;
    void* instance = nullptr;
    // The create call has no instance yet, so it passes null and receives the handle through the
    // fourth argument; the later calls pass that handle first.
    s.vimo(nullptr, zelvar::kVimoCreate, &init, &instance, nullptr, 0, 0, 0, 0);
    s.vimo(instance, zelvar::kVimoConfigure, nullptr, nullptr, nullptr, 48000, 512, 0, 0);
    auto in = std::make_unique<zelvar::MIDIEventBlock>();
    auto out = std::make_unique<zelvar::MIDIEventBlock>();
    in->count = 0;
    zelvar::SyncInfo sync;
    std::vector<float> left(frames), right(frames), hostLeft(frames), hostRight(frames);
    float* engineChannels[2] = {left.data(), right.data()};
    float* hostChannels[2] = {hostLeft.data(), hostRight.data()};
    // Filled once and reused by each call. It holds pointers to the blocks, the sync data and the
    // channel arrays, so these must stay alive and must not be resized during the loop.
    zelvar::EngineRenderInfo info{
        1, in.get(), out.get(), nullptr, engineChannels, &sync, static_cast<int32_t>(frames)};

    using Clock = std::chrono::steady_clock;
    // The braces matter: a default-initialized duration holds an indeterminate value, and both
    // sums must start at zero.
    Clock::duration bridge{}, own{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        unit->renderInto(frames, hostChannels, 2);
        // This reading ends the bridge's interval and starts the engine's, so three clock reads
        // serve two measurements.
        const auto t1 = Clock::now();
        s.vimo(instance, zelvar::kVimoRenderEx, &info, nullptr, nullptr, 0, 0, 0, 0);
        const auto t2 = Clock::now();
        bridge += t1 - t0;
        own += t2 - t1;
        benchmark::DoNotOptimize(hostLeft.data());
        benchmark::DoNotOptimize(left.data());
    }
    s.vimo(instance, zelvar::kVimoDestroy, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    const double n = static_cast<double>(state.iterations());
    const double bridgeNs = std::chrono::duration<double, std::nano>(bridge).count() / n;
    const double ownNs = std::chrono::duration<double, std::nano>(own).count() / n;
    state.counters["bridge_ns"] = bridgeNs;
    state.counters["engine_ns"] = ownNs;
    // With averages of 1000 ns through the bridge and 400 ns direct, this gives 600 and the ratio
    // below 2.5.
    state.counters["added_ns"] = bridgeNs - ownNs;
    state.counters["ratio"] = ownNs > 0 ? bridgeNs / ownNs : 0;
}
BENCHMARK(BridgeOverEngine)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
