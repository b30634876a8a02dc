#include "platform/fft/fft_real.h"

#include "platform/fft/fft_plans.h"

#include <fftw3.h>

#include <alloca.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>

namespace {

long roundedLength(long length) {
    if (length <= 1)
        return 1;
    const long exponent = std::lround(std::log2(static_cast<double>(length)));
    return exponent >= 30 ? (1L << 30) : (1L << exponent);
}

const zv_fft::Plans& plansOf(const void* plans) {
    return *static_cast<const zv_fft::Plans*>(plans);
}

// FFTW's fastest real transforms produce N/2 + 1 interleaved complex bins, two floats more
// than the caller's scratch holds, so they work in an array on the stack (at most 16 KB): no
// allocation, and nothing shared between threads. Aligned like FFTW's own arrays so the
// measured plans apply.
size_t workBytes(long n) {
    return (static_cast<size_t>(n) + 2) * sizeof(float) + 64;
}

float* alignedWork(void* raw) {
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    return reinterpret_cast<float*>((address + 63) & ~static_cast<std::uintptr_t>(63));
}

bool aligned(const float* p) {
    return fftwf_alignment_of(const_cast<float*>(p)) == 0;
}

// FFTW's interleaved bins into the packed layout: real parts of bins 0..N/2, then the
// imaginary parts of bins 1..N/2-1 with the sign of the positive exponent. The packing runs on
// every pitch period, so it goes four bins at a time where the processor allows.
void pack(float* f, const float* work, long n) {
    const long half = n / 2;
    float* imaginary = f + half;
    long k = 0;
#ifdef __SSE2__
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; k + 4 <= half; k += 4) {
        const __m128 a = _mm_load_ps(work + 2 * k);
        const __m128 b = _mm_load_ps(work + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        // Bin 0's imaginary slot is the Nyquist real part; it is written after the loop.
        _mm_storeu_ps(f + k, re);
        _mm_storeu_ps(imaginary + k, _mm_xor_ps(im, sign));
    }
#endif
    for (; k < half; ++k) {
        f[k] = work[2 * k];
        imaginary[k] = -work[2 * k + 1];
    }
    f[half] = work[n];
}

// The packed layout into FFTW's interleaved bins, the imaginary parts of bins 0 and N/2 zero.
void unpack(float* work, const float* f, long n) {
    const long half = n / 2;
    const float* imaginary = f + half;
    long k = 0;
#ifdef __SSE2__
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; k + 4 <= half; k += 4) {
        const __m128 re = _mm_loadu_ps(f + k);
        const __m128 im = _mm_xor_ps(_mm_loadu_ps(imaginary + k), sign);
        _mm_store_ps(work + 2 * k, _mm_unpacklo_ps(re, im));
        _mm_store_ps(work + 2 * k + 4, _mm_unpackhi_ps(re, im));
    }
#endif
    for (; k < half; ++k) {
        work[2 * k] = f[k];
        work[2 * k + 1] = -imaginary[k];
    }
    work[1] = 0.0f;
    work[n] = f[half];
    work[n + 1] = 0.0f;
}

} // namespace

FFTReal::FFTReal(long length) : FFTReal(length, Planning::Measured) {}

FFTReal::FFTReal(long length, Planning planning) : length_(roundedLength(length)) {
    if (length_ > 1)
        plans_ = planning == Planning::Reproducible ? &zv_fft::reproduciblePlansFor(length_)
                                                    : &zv_fft::plansFor(length_);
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
    const long half = n / 2;
    const zv_fft::Plans& plans = plansOf(plans_);
    if (n > zv_fft::kLongestComplexLength) {
        // An out-of-place R2HC plan leaves its input alone. FFTW keeps Im X_k (negative
        // exponent) at N - k; ours is ascending with the other sign.
        fftwf_execute_r2r(static_cast<fftwf_plan>(plans.forwardHalfComplex), const_cast<float*>(x),
                          buffer);
        for (long k = 0; k <= half; ++k)
            f[k] = buffer[k];
        for (long k = 1; k < half; ++k)
            f[half + k] = -buffer[n - k];
        return;
    }
    float* work = alignedWork(alloca(workBytes(n)));
    const auto plan = static_cast<fftwf_plan>(aligned(x) ? plans.forward : plans.forwardUnaligned);
    // An out-of-place real-to-complex plan leaves its input alone, so f may be x.
    fftwf_execute_dft_r2c(plan, const_cast<float*>(x), reinterpret_cast<fftwf_complex*>(work));
    pack(f, work, n);
}

void FFTReal::do_ifft_ext_buffer(const float* f, float* x, float* buffer) const {
    const long n = length_;
    if (n == 1) {
        x[0] = f[0];
        return;
    }
    const long half = n / 2;
    const zv_fft::Plans& plans = plansOf(plans_);
    if (n > zv_fft::kLongestComplexLength) {
        for (long k = 0; k <= half; ++k)
            buffer[k] = f[k];
        for (long k = 1; k < half; ++k)
            buffer[n - k] = -f[half + k];
        // HC2R may overwrite its input, which is only the scratch here.
        fftwf_execute_r2r(static_cast<fftwf_plan>(plans.inverseHalfComplex), buffer, x);
        return;
    }
    float* work = alignedWork(alloca(workBytes(n)));
    unpack(work, f, n);
    // Complex-to-real plans overwrite their input: the work array, never the caller's spectrum.
    const auto plan = static_cast<fftwf_plan>(aligned(x) ? plans.inverse : plans.inverseUnaligned);
    fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(work), x);
}

void FFTReal::rescale(float* x) const {
    const float scale = 1.0f / static_cast<float>(length_);
    for (long i = 0; i < length_; ++i)
        x[i] *= scale;
}
