// A plan measured on a busy machine and remembered in the wisdom file, then read back by a run
// on a quiet one: the transform object must not keep a slow plan. The measurement under load is
// made here (the planner's core shared with busy threads while FFTW times its candidates, for
// the forward and inverse transforms of 256 points), written to a wisdom file of this program's
// own, and the transform object is then made from that file. Counters, in ns per transform,
// timed batch against batch: loaded_ns the plan measured under load, estimate_ns FFTW's
// estimate, quiet_ns a plan measured now, chosen_ns the plan the transform object took,
// packed_ns the transform object's whole forward call (the plan and its repacking).
#include "platform/fft/fft_plans.h"
#include "platform/fft/fft_real.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLength = 256;

struct Arrays {
    Arrays()
        : real(fftwf_alloc_real(kLength)), other(fftwf_alloc_real(kLength)),
          scratch(fftwf_alloc_real(kLength)), spectrum(fftwf_alloc_complex(kLength / 2 + 1)) {
        fill();
    }
    ~Arrays() {
        fftwf_free(real);
        fftwf_free(other);
        fftwf_free(scratch);
        fftwf_free(spectrum);
    }
    void fill() {
        for (int i = 0; i < kLength; ++i)
            real[i] = 0.25f + 0.001f * static_cast<float>(i % 97);
        for (int k = 0; k <= kLength / 2; ++k) {
            spectrum[k][0] = 0.5f - 0.002f * static_cast<float>(k % 31);
            spectrum[k][1] = 0.0f;
        }
    }
    float* real;
    float* other;
    float* scratch;
    fftwf_complex* spectrum;
};

// The forward plan measured on a busy core, its wisdom written to `path`.
fftwf_plan measureUnderLoad(Arrays& a, const std::string& path) {
    // The planner and three busy threads share one core, so the planner's timings are cut
    // through by the others' time slices, as on a machine busy with other work.
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int i = 0; i < 3; ++i)
        load.emplace_back([&stop] {
            volatile double x = 1.0;
            while (!stop.load(std::memory_order_relaxed))
                x = x * 1.0000001 + 1e-9;
        });
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(kLength, a.real, a.spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(kLength, a.spectrum, a.real, FFTW_MEASURE);
    stop = true;
    for (auto& t : load)
        t.join();
    sched_setaffinity(0, sizeof all, &all);
    fftwf_export_wisdom_to_filename(path.c_str());
    fftwf_destroy_plan(inverse);
    fftwf_forget_wisdom();
    a.fill();
    return forward;
}

void ForwardAfterLoadedMeasurement(benchmark::State& state) {
    const std::string path = "/tmp/zv_fft_wisdom_bench_" + std::to_string(::getpid());
    setenv("ZELVAR_FFT_WISDOM", path.c_str(), 1);
    Arrays a;
    fftwf_plan loaded = measureUnderLoad(a, path);
    fftwf_plan estimate = fftwf_plan_dft_r2c_1d(kLength, a.real, a.spectrum, FFTW_ESTIMATE);
    auto fft = std::make_unique<FFTReal>(kLength); // reads the file written under load
    fftwf_plan quiet = fftwf_plan_dft_r2c_1d(kLength, a.real, a.spectrum, FFTW_MEASURE);
    a.fill();

    constexpr int kBatch = 2000;
    const auto chosen = static_cast<fftwf_plan>(zv_fft::plansFor(kLength).forward);
    double best[5] = {1e300, 1e300, 1e300, 1e300, 1e300};
    auto time = [&](int which) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (which == 4)
                fft->do_fft_ext_buffer(a.other, a.real, a.scratch);
            else if (which == 3)
                fftwf_execute_dft_r2c(chosen, a.real, a.spectrum);
            else
                fftwf_execute(which == 0 ? loaded : which == 1 ? estimate : quiet);
            benchmark::ClobberMemory();
        }
        const auto t1 = std::chrono::steady_clock::now();
        best[which] =
            std::min(best[which], std::chrono::duration<double, std::nano>(t1 - t0).count());
    };
    for (auto _ : state)
        for (int which = 0; which < 5; ++which)
            time(which);
    state.counters["loaded_ns"] = best[0] / kBatch;
    state.counters["estimate_ns"] = best[1] / kBatch;
    state.counters["quiet_ns"] = best[2] / kBatch;
    state.counters["chosen_ns"] = best[3] / kBatch;
    state.counters["packed_ns"] = best[4] / kBatch;
    fftwf_destroy_plan(loaded);
    fftwf_destroy_plan(estimate);
    fftwf_destroy_plan(quiet);
    std::remove(path.c_str());
}

BENCHMARK(ForwardAfterLoadedMeasurement)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
