// The FFTReal-packed transform against FFTW3's own fastest real transforms of the same length:
// real-to-complex and complex-to-real with measured plans on aligned arrays. The packed
// transform should stay within 1.3 times of them.

#include "platform/fft/fft_real.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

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

BENCHMARK(InverseFFTReal)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(InverseFFTWMeasured)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(ForwardFFTReal)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(ForwardFFTWMeasured)->RangeMultiplier(2)->Range(256, 4096);

} // namespace
