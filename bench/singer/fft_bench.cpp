// The FFTReal-packed transform against bare FFTW3 plans of the same length.

#include "platform/fft/fft_real.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

namespace {

void InverseFFTReal(benchmark::State& state) {
    const long n = state.range(0);
    FFTReal fft(n);
    std::vector<float> spectrum(n, 0.5f), out(n), scratch(n);
    for (auto _ : state) {
        fft.do_ifft_ext_buffer(spectrum.data(), out.data(), scratch.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void InverseBareFFTW(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> in(n, 0.5f), out(n);
    fftwf_plan plan = fftwf_plan_r2r_1d(n, in.data(), out.data(), FFTW_HC2R, FFTW_ESTIMATE);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.data());
    }
    fftwf_destroy_plan(plan);
}

void ForwardFFTReal(benchmark::State& state) {
    const long n = state.range(0);
    FFTReal fft(n);
    std::vector<float> signal(n, 0.25f), out(n);
    for (auto _ : state) {
        fft.do_fft(out.data(), signal.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void ForwardBareFFTW(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> in(n, 0.25f), out(n);
    fftwf_plan plan = fftwf_plan_r2r_1d(n, in.data(), out.data(), FFTW_R2HC, FFTW_ESTIMATE);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.data());
    }
    fftwf_destroy_plan(plan);
}

BENCHMARK(InverseFFTReal)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(InverseBareFFTW)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(ForwardFFTReal)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(ForwardBareFFTW)->RangeMultiplier(2)->Range(256, 4096);

} // namespace
