#pragma once
// FFTW3 plans shared by every transform object of one length, made once per process.

#include <string>

namespace zv_fft {

// Lengths up to this one run FFTW's real-to-complex transforms through a work array on the
// caller's stack (N + 2 floats); longer ones use half-complex plans that need only the
// caller's N floats.
constexpr long kLongestComplexLength = 4096;

struct Plans {
    // Real-to-complex and complex-to-real plans for 16-byte aligned real arrays, measured, and
    // their counterparts for real arrays at any address. Null for the long lengths.
    void* forward = nullptr;
    void* inverse = nullptr;
    void* forwardUnaligned = nullptr;
    void* inverseUnaligned = nullptr;
    // Half-complex plans for the long lengths; null for the others.
    void* forwardHalfComplex = nullptr;
    void* inverseHalfComplex = nullptr;
};

// The plans of length n (a power of two, 2 or more). Planning is serialised process-wide;
// the plans live until the process ends. A new measurement is remembered only when its plans
// run faster than FFTW's estimate timed beside them; one that loses is not remembered, and the
// estimate serves where it won.
const Plans& plansFor(long n);

// The plans of length n that FFTW chooses by its estimate alone, without the wisdom or any
// timing: the same plans in every run on one machine, so work that must give the same bits from
// the same input each time (compiling a voice) does. Cached apart from plansFor's.
const Plans& reproduciblePlansFor(long n);

// Where measured plans are remembered between runs: $ZELVAR_FFT_WISDOM when set (empty turns
// the file off), else fftw3f.wisdom in $XDG_CACHE_HOME/zelvar or $HOME/.cache/zelvar. Empty
// when there is nowhere to keep it.
std::string wisdomFilePath();

} // namespace zv_fft
