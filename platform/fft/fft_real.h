#pragma once
// Real FFT of power-of-two length with the interface and spectrum packing of the FFTReal kit.
//
// Packed spectrum of N samples (N floats): f[k] for k = 0..N/2 are the real parts of bins
// 0..N/2; f[N/2 + k] for k = 1..N/2-1 is the imaginary part of bin k, with the sign of the
// positive-exponent transform (f[N/2 + k] = sum x[t] sin(2 pi k t / N)). Neither direction
// scales: do_ifft(do_fft(x)) == N * x.
//
// The external-buffer calls touch nothing in the object and allocate nothing, so any number of
// threads may share one object through them, the audio thread included. do_fft and do_ifft use
// the object's own scratch array. Construction plans the length's transforms (measured once,
// then remembered in a wisdom file, see fft_plans.h); do it before audio runs.

#include <vector>

class FFTReal {
public:
    // The length used is 2^e with e the integer nearest to log2(length); lengths below 1
    // give 1.
    explicit FFTReal(long length);
    // Planning by measurement (the fastest plans, which may differ from run to run and so round
    // differently) or reproducible (FFTW's estimate: the same bits from the same input in every
    // run, for work whose output is kept, such as a compiled voice).
    enum class Planning { Measured, Reproducible };
    FFTReal(long length, Planning planning);
    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    long get_length() const { return length_; }

    // x is not changed. f may be the same array as x.
    void do_fft(float* f, const float* x);
    // f is not changed. f and x must not overlap.
    void do_ifft(const float* f, float* x);
    // As above with the caller's scratch array of N floats.
    void do_fft_ext_buffer(float* f, const float* x, float* buffer) const;
    void do_ifft_ext_buffer(const float* f, float* x, float* buffer) const;
    // Multiplies N values by 1/N.
    void rescale(float* x) const;

private:
    long length_;
    const void* plans_ = nullptr; // FFTW plans shared by every object of this length
    std::vector<float> scratch_;
};
