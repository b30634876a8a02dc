#include "platform/fft/fft_real.h"

#include <fftw3.h>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

// FFTW's planner is not thread-safe, so plans are made under one lock, once per length, and
// kept for the life of the process; executing a plan is thread-safe.
std::mutex& planLock() {
    static std::mutex lock;
    return lock;
}

std::pair<fftwf_plan, fftwf_plan> plansFor(long n) {
    // Never destroyed: transform objects with static lifetime may still run during exit.
    static auto& plans = *new std::map<long, std::pair<fftwf_plan, fftwf_plan>>;
    std::lock_guard<std::mutex> guard(planLock());
    auto it = plans.find(n);
    if (it != plans.end())
        return it->second;
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    float* out = fftwf_alloc_real(static_cast<size_t>(n));
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    fftwf_plan fwd = fftwf_plan_r2r_1d(static_cast<int>(n), in, out, FFTW_R2HC, flags);
    fftwf_plan inv = fftwf_plan_r2r_1d(static_cast<int>(n), in, out, FFTW_HC2R, flags);
    fftwf_free(in);
    fftwf_free(out);
    plans.emplace(n, std::make_pair(fwd, inv));
    return {fwd, inv};
}

long roundedLength(long length) {
    if (length <= 1)
        return 1;
    const long exponent = std::lround(std::log2(static_cast<double>(length)));
    return exponent >= 30 ? (1L << 30) : (1L << exponent);
}

} // namespace

FFTReal::FFTReal(long length) : length_(roundedLength(length)) {
    auto plans = plansFor(length_);
    forward_ = plans.first;
    inverse_ = plans.second;
    scratch_.assign(static_cast<size_t>(length_), 0.0f);
}

void FFTReal::do_fft(float* f, const float* x) {
    do_fft_ext_buffer(f, x, scratch_.data());
}

void FFTReal::do_ifft(const float* f, float* x) {
    do_ifft_ext_buffer(f, x, scratch_.data());
}

void FFTReal::do_fft_ext_buffer(float* f, const float* x, float* buffer) const {
    const long n = length_;
    if (n == 1) {
        f[0] = x[0];
        return;
    }
    // An out-of-place R2HC plan leaves its input alone.
    fftwf_execute_r2r(static_cast<fftwf_plan>(forward_), const_cast<float*>(x), buffer);
    const long half = n / 2;
    for (long k = 0; k <= half; ++k)
        f[k] = buffer[k];
    // FFTW keeps Im X_k (negative exponent) at N - k; ours is ascending with the other sign.
    for (long k = 1; k < half; ++k)
        f[half + k] = -buffer[n - k];
}

void FFTReal::do_ifft_ext_buffer(const float* f, float* x, float* buffer) const {
    const long n = length_;
    if (n == 1) {
        x[0] = f[0];
        return;
    }
    const long half = n / 2;
    for (long k = 0; k <= half; ++k)
        buffer[k] = f[k];
    for (long k = 1; k < half; ++k)
        buffer[n - k] = -f[half + k];
    // HC2R may overwrite its input, which is only the scratch here.
    fftwf_execute_r2r(static_cast<fftwf_plan>(inverse_), buffer, x);
}

void FFTReal::rescale(float* x) const {
    const float scale = 1.0f / static_cast<float>(length_);
    for (long i = 0; i < length_; ++i)
        x[i] *= scale;
}
