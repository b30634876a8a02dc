// The FFTReal-packed transform against FFTW3's own fastest real transforms of the same length:
// real-to-complex and complex-to-real with measured plans on aligned arrays. The packed
// transform should stay within 1.3 times of them.

#include "platform/fft/fft_real.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Aligned like the arrays the singer hands over (heap blocks).
struct Arrays {
    explicit Arrays(long n)
        : real(fftwf_alloc_real(static_cast<size_t>(n))),
          other(fftwf_alloc_real(static_cast<size_t>(n))),
          scratch(fftwf_alloc_real(static_cast<size_t>(n))),
          spectrum(fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1))) {
        for (long i = 0; i < n; ++i) {
            real[i] = 0.25f + 0.001f * static_cast<float>(i % 97);
            other[i] = 0.5f - 0.002f * static_cast<float>(i % 31);
        }
        for (long k = 0; k <= n / 2; ++k) {
            spectrum[k][0] = real[k];
            spectrum[k][1] = other[k];
        }
    }
    ~Arrays() {
        fftwf_free(real);
        fftwf_free(other);
        fftwf_free(scratch);
        fftwf_free(spectrum);
    }
    float* real;
    float* other;
    float* scratch;
    fftwf_complex* spectrum;
};

void InverseFFTReal(benchmark::State& state) {
    const long n = state.range(0);
    FFTReal fft(n);
    Arrays a(n);
    for (auto _ : state) {
        fft.do_ifft_ext_buffer(a.other, a.real, a.scratch);
        benchmark::DoNotOptimize(a.real);
    }
}

// The plan overwrites its input on every run (a caller that keeps its spectrum would copy it
// first); values only grow, and overflowing floats cost SSE/AVX arithmetic nothing extra.
void InverseFFTWMeasured(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Arrays a(n);
    fftwf_plan plan = fftwf_plan_dft_c2r_1d(n, a.spectrum, a.real, FFTW_MEASURE);
    Arrays fresh(n); // planning overwrote the arrays
    for (int k = 0; k <= n / 2; ++k) {
        a.spectrum[k][0] = fresh.spectrum[k][0];
        a.spectrum[k][1] = fresh.spectrum[k][1];
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(a.real);
    }
    fftwf_destroy_plan(plan);
}

void ForwardFFTReal(benchmark::State& state) {
    const long n = state.range(0);
    FFTReal fft(n);
    Arrays a(n);
    for (auto _ : state) {
        fft.do_fft_ext_buffer(a.other, a.real, a.scratch);
        benchmark::DoNotOptimize(a.other);
    }
}

void ForwardFFTWMeasured(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Arrays a(n);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, a.real, a.spectrum, FFTW_MEASURE);
    Arrays fresh(n);
    for (int i = 0; i < n; ++i)
        a.real[i] = fresh.real[i];
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(a.spectrum);
    }
    fftwf_destroy_plan(plan);
}

// The two side by side in one loop, batch against batch, keeping each one's fastest batch: the
// ratio holds on a busy machine where separate runs drift apart. Argument 1: 0 inverse, 1
// forward.
void PackedOverFFTW(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool forward = state.range(1) != 0;
    FFTReal fft(n);
    Arrays ours(n), theirs(n);
    fftwf_plan plan = forward
                          ? fftwf_plan_dft_r2c_1d(n, theirs.real, theirs.spectrum, FFTW_MEASURE)
                          : fftwf_plan_dft_c2r_1d(n, theirs.spectrum, theirs.real, FFTW_MEASURE);
    const int batch = std::max(8, 200000 / n);
    double bestOurs = 1e300, bestTheirs = 1e300;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) {
            if (forward)
                fft.do_fft_ext_buffer(ours.other, ours.real, ours.scratch);
            else
                fft.do_ifft_ext_buffer(ours.other, ours.real, ours.scratch);
            benchmark::ClobberMemory();
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) {
            fftwf_execute(plan);
            benchmark::ClobberMemory();
        }
        auto t2 = std::chrono::steady_clock::now();
        bestOurs = std::min(bestOurs, std::chrono::duration<double, std::nano>(t1 - t0).count());
        bestTheirs =
            std::min(bestTheirs, std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    fftwf_destroy_plan(plan);
    state.counters["packed_ns"] = bestOurs / batch;
    state.counters["fftw_ns"] = bestTheirs / batch;
    state.counters["ratio"] = bestOurs / bestTheirs;
}

BENCHMARK(PackedOverFFTW)
    ->ArgsProduct({{256, 512, 1024, 2048, 4096}, {0, 1}})
    ->ArgNames({"n", "forward"})
    ->Iterations(200);
BENCHMARK(InverseFFTReal)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(InverseFFTWMeasured)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(ForwardFFTReal)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(ForwardFFTWMeasured)->RangeMultiplier(2)->Range(256, 4096);

} // namespace
