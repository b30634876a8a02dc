// Emulated instructions per second of our 68000 core, driven as the MacinTalk reader drives it:
// one harness per pass over 0x420000 bytes of memory, full 360-slice runs (47,001,600 cycles).
// The goal is 100 million instructions per second or more on one core. The counters also give
// the emulated clock rate reached against the real machine's 7.8336 MHz.
#include "talker/mac/mac_plus_emulator.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct NoSwitch : AudioBufferSwitch {
    void bufswitch() override {}
};

void runProgram(benchmark::State& state, const char* name) {
    std::ifstream in(std::string(ZV_M68K_BENCH_PROGRAMS) + "/" + name + ".bin", std::ios::binary);
    const std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (code.empty()) {
        state.SkipWithError("program missing");
        return;
    }
    std::vector<uint8_t> ram(0x420000);
    std::copy(code.begin(), code.end(), ram.begin() + 0x10000);
    NoSwitch sw;
    uint64_t instructions = 0, cycles = 0;
    for (auto _ : state) {
        MacPlusEmulator emulator(ram.data(), ram.size(), &sw);
        MyMacPlusState s{};
        s.pc = 0x10000;
        s.sp = s.isp = s.a[7] = 0x20000;
        emulator.set_state(s);
        emulator.set_stop_pc(0x2DD2E);
        size_t slices = 0;
        benchmark::DoNotOptimize(emulator.call_current_proc(slices));
        instructions += emulator.cpu().instructions();
        cycles += slices * MacPlusEmulator::kSliceCycles;
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["emulated MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
    state.counters["cycles/instruction"] =
        static_cast<double>(cycles) / static_cast<double>(instructions ? instructions : 1);
}

void BM_LoopHeavy(benchmark::State& state) {
    runProgram(state, "loop");
}
void BM_Mixed(benchmark::State& state) {
    runProgram(state, "mixed");
}

BENCHMARK(BM_LoopHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
