/*
 * Arithmetic on spectra packed as 2n values: the real parts of bins 0 to n, then the imaginary
 * parts of bins 1 to n - 1, so bin k has its imaginary part at n + k and bins 0 and n are purely
 * real. The code stretches spectra along the frequency axis, fades between them and changes phase
 * or magnitude per bin; a few functions work on plain samples. Float and 8-bit frames share the
 * fade templates through two reader types, and formant stretching reads a zero-padded copy when
 * the frame fits. No data is kept between calls; callers supply the buffers.
 */
#include "singer/fft_tools.h"

#include "base/vector_clones.h"
#include "singer/float4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

// Eight-float vectors pass only between always-inlined helpers (see singer/float4.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace acme {

namespace {

// Readers of one source spectrum: real part of bin k (k <= n) and imaginary part (1..n-1).
// addWeighted(from, to, w, dst) adds w times values from..to-1 to dst[0..to-from-1].
struct FloatSpectrum {
    const float* values;
    int n;
    float value(int i) const { return values[i]; }
    [[gnu::always_inline]] void addWeighted(int from, int to, float w, float* dst) const {
        for (int i = from; i < to; ++i)
            dst[i - from] += w * values[i];
    }
    // dst[i - from] = 0 + w[0] s[0][i] + ... + w[3] s[3][i], summed in that order: what a
    // cleared dst and addWeighted of the four sources in turn give, in one pass.
    [[gnu::always_inline]] static void sumWeighted4(const FloatSpectrum (&s)[4], int from, int to,
                                                    const float (&w)[4], float* dst) {
        const float *a = s[0].values, *b = s[1].values, *c = s[2].values, *d = s[3].values;
        for (int i = from; i < to; ++i)
            dst[i - from] = 0.0f + w[0] * a[i] + w[1] * b[i] + w[2] * c[i] + w[3] * d[i];
    }
};

// An 8-bit frame: n + 1 real and n - 1 imaginary bytes, then one float scale per 32 of them.
struct ByteSpectrum {
    const int8_t* values;
    int n;
    float scaleOf(int i) const {
        float scale;
        // The scales follow the 2n value bytes, four bytes per group, so index 70 uses group 2 at
        // byte 2n + 8. Groups count through the packed index, so one group can hold both real and
        // imaginary parts. memcpy is used because that offset need not be aligned for a float.
        std::memcpy(&scale, values + 2 * n + 4 * (i / 32), sizeof scale);
        return scale;
    }
    float value(int i) const { return static_cast<float>(values[i]) * scaleOf(i); }
    // One scale group at a time, so the inner loop has no reads of the scale and vectorises.
    [[gnu::always_inline]] void addWeighted(int from, int to, float w, float* dst) const {
        for (int g = from; g < to;) {
            // Ends at the next multiple of 32 or at to, whichever is first: from g = 40 the group
            // ends at 64. A range may therefore start in the middle of a group.
            const int end = std::min(to, (g / 32 + 1) * 32);
            const float scale = scaleOf(g);
            const int8_t* v = values + g;
            float* d = dst + (g - from);
            for (int i = 0; i < end - g; ++i)
                d[i] += w * (static_cast<float>(v[i]) * scale);
            g = end;
        }
    }
    // As FloatSpectrum::sumWeighted4, for four frames of the same size (so that their scale
    // groups line up).
    [[gnu::always_inline]] static void sumWeighted4(const ByteSpectrum (&s)[4], int from, int to,
                                                    const float (&w)[4], float* dst) {
        for (int g = from; g < to;) {
            const int end = std::min(to, (g / 32 + 1) * 32);
            const float s0 = s[0].scaleOf(g), s1 = s[1].scaleOf(g), s2 = s[2].scaleOf(g),
                        s3 = s[3].scaleOf(g);
            const int8_t *a = s[0].values + g, *b = s[1].values + g, *c = s[2].values + g,
                         *e = s[3].values + g;
            float* d = dst + (g - from);
            for (int i = 0; i < end - g; ++i)
                d[i] = 0.0f + w[0] * (static_cast<float>(a[i]) * s0) +
                       w[1] * (static_cast<float>(b[i]) * s1) +
                       w[2] * (static_cast<float>(c[i]) * s2) +
                       w[3] * (static_cast<float>(e[i]) * s3);
            g = end;
        }
    }
};

// Linear fade from a at x = 0 to b at x = 1, for sources whose sizes may differ from each other
// and from nOut. A bin that one source lacks counts as zero there, so the other source is just
// scaled by its own weight; a bin that both lack is written as 0.
template <typename Source>
void crossfade(const Source& a, const Source& b, int nOut, float x, float* out) {
    const float wa = 1.0f - x;
    for (int k = 0; k <= nOut; ++k) {
        const bool inA = k <= a.n, inB = k <= b.n;
        if (inA && inB)
            out[k] = (b.value(k) - a.value(k)) * x + a.value(k);
        else if (inA)
            out[k] = a.value(k) * wa;
        else if (inB)
            out[k] = b.value(k) * x;
        else
            out[k] = 0.0f;
    }
    // Imaginary parts are read at each source's own n + k but written at nOut + k, as the packed
    // layout depends on the size.
    for (int k = 1; k < nOut; ++k) {
        const bool inA = k < a.n, inB = k < b.n;
        float v = 0.0f;
        if (inA && inB)
            v = (b.value(b.n + k) - a.value(a.n + k)) * x + a.value(a.n + k);
        else if (inA)
            v = a.value(a.n + k) * wa;
        else if (inB)
            v = b.value(b.n + k) * x;
        out[nOut + k] = v;
    }
}

// One source at a time over the bins it has, in the order 0..3, so each bin sums the same
// products in the same order as a per-bin loop would.
// Inlined into each vector copy of its callers.
template <typename Source>
[[gnu::always_inline]] inline void cubicFade(const Source (&s)[4], int nOut, float t, float* out) {
    const float u = 1.0f - t;
    // The weights of catmullRom, worked out once per call because t is the same for each bin. They
    // sum to 1: t = 0 gives 0, 1, 0, 0 and t = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625.
    const float w[4] = {-t * u * u / 2.0f,
                        1.0f - (3.0f - 2.0f * t) * t * t - (t - 1.0f) * t * t / 2.0f,
                        t * u * u / 2.0f + (3.0f - 2.0f * t) * t * t, (t - 1.0f) * t * t / 2.0f};
    if (nOut < 0)
        return;
    const int n = s[0].n;
    // The one-pass route needs equal sizes, so that one packed index means the same bin in the
    // four sources, and n >= nOut, so that no source runs out of bins.
    if (s[1].n == n && s[2].n == n && s[3].n == n && n >= nOut) {
        // Frames of one size covering every bin: each value summed in one pass.
        Source::sumWeighted4(s, 0, nOut + 1, w, out);
        if (nOut >= 2)
            Source::sumWeighted4(s, n + 1, n + nOut, w, out + nOut + 1);
        return;
    }
    // Sizes differ or are too short: the output is cleared first because each source adds just the
    // bins it has.
    std::fill(out, out + nOut + 1, 0.0f);
    for (int j = 0; j < 4; ++j)
        s[j].addWeighted(0, std::min(nOut, s[j].n) + 1, w[j], out);
    // With nOut below 2 there are no bins between 0 and nOut, and so no imaginary parts to write.
    if (nOut < 2)
        return;
    float* imag = out + nOut + 1;
    std::fill(imag, imag + nOut - 1, 0.0f);
    // The end is exclusive. With nOut = 4 and a source of n = 8 this reads indices 9 to 11, the
    // imaginary parts of bins 1 to 3, into out[5] to out[7].
    for (int j = 0; j < 4; ++j)
        s[j].addWeighted(s[j].n + 1, s[j].n + std::min(nOut, s[j].n), w[j], imag);
}

// Bins outside 0 to n read as zero, which lets the cubic reader run past both ends of the
// spectrum.
float realPart(const float* s, int n, int k) {
    return (k < 0 || k > n) ? 0.0f : s[k];
}
// Bins 0 and n have no stored imaginary part: index n + 0 is the real part of bin n, and index 2n
// lies past the packed values.
float imagPart(const float* s, int n, int k) {
    return (k < 1 || k > n - 1) ? 0.0f : s[n + k];
}

// On floats, Float4 or Float8 (four or eight at once, the same operations).
template <class T> [[gnu::always_inline]] inline T catmullRom(T pm1, T p0, T p1, T p2, T t) {
    // Passes through p0 at t = 0 and p1 at t = 1, with slopes (p1 - pm1) / 2 and (p2 - p0) / 2
    // there, so neighbouring pieces join smoothly.
    const T t2 = t * t, t3 = t2 * t;
    return p0 + (3.0f * t2 - 2.0f * t3) * (p1 - p0) + (t3 / 2.0f - t2 + t / 2.0f) * (p1 - pm1) +
           (t3 / 2.0f - t2 / 2.0f) * (p2 - p0);
}

// A spectrum of up to kPaddedBins bins copied with zeros around it, so that the four neighbours
// of any bin position the cubic reader accepts (0 up to n + 2) can be read without checks. Real
// and imaginary parts alternate: pairs[2k + 2] is the real part of bin k and pairs[2k + 3] the
// imaginary part, for k from -1 to n + 3, so the four neighbours of a position are eight
// consecutive floats.
constexpr int kPaddedBins = 1024;
struct PaddedSpectrum {
    // Room for bins -1 to n + 3. For n = 1024 the last float written is index 2n + 9 = 2057, the
    // last of the 2058; changing the padding means changing this size, the fill below and the
    // range check in at() together.
    alignas(32) float pairs[2 * (kPaddedBins + 5)];
    int n = 0;

    static bool fits(int n) { return n >= 0 && n <= kPaddedBins; }
    [[gnu::always_inline]] PaddedSpectrum(const float* spectrum, int bins) : n(bins) {
        // Bin -1, bin 0 (real only), bins 1 to n - 1, bin n (real only), then zeros to n + 3.
        pairs[0] = pairs[1] = 0.0f;
        pairs[2] = spectrum[0];
        pairs[3] = 0.0f;
        for (int k = 1; k < n; ++k) {
            pairs[2 * k + 2] = spectrum[k];
            pairs[2 * k + 3] = spectrum[n + k];
        }
        // For n = 0, bin n is bin 0, which is already written.
        if (n > 0) {
            pairs[2 * n + 2] = spectrum[n];
            pairs[2 * n + 3] = 0.0f;
        }
        std::fill(pairs + 2 * n + 4, pairs + 2 * n + 10, 0.0f);
    }
    // Same result as FFTToolsCv2::interpolateBinCubic.
    [[gnu::always_inline]] void at(float position, float& outRe, float& outIm) const {
        outRe = 0.0f;
        outIm = 0.0f;
        // Below 0 and from n + 2 on (where the floor passes n + 1) the spectrum is silent.
        if (!(position >= 0.0f) || !(position < static_cast<float>(n) + 2.0f))
            return;
        const int i = static_cast<int>(position); // the floor, the position being positive
        const float t = position - static_cast<float>(i);
        // Position 5.25 gives i = 5 and t = 0.25, and p covers pairs 10 to 17, that is bins 4 to
        // 7. The highest accepted i is n + 1, whose last read is pairs[2n + 9].
        const float* p = pairs + 2 * i;
        outRe = catmullRom(p[0], p[2], p[4], p[6], t);
        outIm = catmullRom(p[1], p[3], p[5], p[7], t);
    }
    void operator()(float position, float& outRe, float& outIm) const {
        at(position, outRe, outIm);
    }
    // at() at eight positions: each one's eight neighbour values read at once, then turned
    // into one vector per neighbour.
    [[gnu::always_inline]] void at8(const float position[8], Float8& outRe, Float8& outIm) const {
        const Float8 end = Float8{} + (static_cast<float>(n) + 2.0f);
        const Float8 zero = {};
        Float8 p = load8(position);
        // Each lane of the mask is all ones or all zeros. A NaN position fails both comparisons
        // and so ends up silent, as in at().
        const Int8 inside = (p >= zero) & (p < end);
        p = inside ? p : zero; // a lane outside still reads in bounds
        const Int8 i = __builtin_convertvector(p, Int8);
        const Float8 t = p - __builtin_convertvector(i, Float8);
        Float8 v[8];
        for (int m = 0; m < 8; ++m)
            v[m] = load8(pairs + 2 * i[m]);
        // Before this, v[m] holds the eight floats around position m; afterwards v[j] holds float
        // j for the eight positions, even j being real parts and odd j imaginary ones.
        transpose8(v);
        outRe = inside ? catmullRom(v[0], v[2], v[4], v[6], t) : zero;
        outIm = inside ? catmullRom(v[1], v[3], v[5], v[7], t) : zero;
    }
};

// The stretch of one segment reading through `read(position, re, im)`.
template <typename Read>
[[gnu::always_inline]] inline void stretchSegment(const Read& read, int n, float x0, float x1,
                                                  float y0, float y1, float* out) {
    // An empty or reversed segment, or one with a NaN bound, writes nothing, so those output bins
    // keep what they held.
    if (!(x0 < x1))
        return;
    const float slope = (y1 - y0) / (x1 - x0);
    // Bounds are clamped in floating point first so that huge formant values cannot overflow.
    const float first = std::max(std::ceil(x0), 0.0f);
    const float last = std::min(std::floor(x1), static_cast<float>(n));
    if (first > last)
        return;
    // Moves the start from x0 to the first whole bin. With x0 = 2.5, x1 = 6, y0 = 4 and y1 = 11
    // the slope is 2, so bins 3 to 6 read positions 5, 7, 9 and 11. Both ends are inclusive: a
    // whole-numbered boundary is written by both adjoining segments, the later one last.
    float position = y0 + (first - x0) * slope;
    int k = static_cast<int>(first);
    const int end = static_cast<int>(last);
    // Only the padded reader has at8; if constexpr keeps this block from being compiled for the
    // lambda readers.
    if constexpr (std::is_same_v<Read, PaddedSpectrum>) {
        for (; k + 7 <= end; k += 8) {
            float at[8];
            // Positions are built by repeated addition, as in the loop below, so that grouping by
            // eight does not change their rounding.
            for (float& p : at) {
                p = position;
                position += slope;
            }
            Float8 re, im;
            read.at8(at, re, im);
            store8(out + k, re);
            // A full store is allowed only when the eight bins all have an imaginary part. At k =
            // 0 it would overwrite the real part of bin n at out[n], and reaching bin n it would
            // write out[2n], past the packed values.
            if (k > 0 && k + 7 < n) {
                store8(out + n + k, im);
            } else {
                for (int m = 0; m < 8; ++m)
                    if (k + m > 0 && k + m < n)
                        out[n + k + m] = im[m];
            }
        }
    }
    // Finishes the bins left over from the blocks of eight, or handles the whole segment for the
    // other readers, with k and position carried on.
    for (; k <= end; ++k) {
        float re, im;
        read(position, re, im);
        out[k] = re;
        if (k > 0 && k < n)
            out[n + k] = im;
        position += slope;
    }
}

// The four formant segments and the plain stretch above the fourth.
template <typename Read>
[[gnu::always_inline]] inline void stretchFormants(const Read& read, int n, const SFormants& source,
                                                   const SFormants& target, float scale,
                                                   float* out) {
    // Keeps s above zero, since the top segment divides by it.
    const float s = std::max(scale, 1e-5f);
    const float* a = source.formants;
    const float* b = target.formants;
    stretchSegment(read, n, 0.0f, b[0] * s, 0.0f, a[0], out);
    // Output bins between two scaled target formants read the source between the same two source
    // formants. With source formant 10, target 12 and scale 1, output bin 12 reads position 10.
    for (int f = 1; f < 4; ++f)
        stretchSegment(read, n, b[f - 1] * s, b[f] * s, a[f - 1], a[f], out);
    const float top = b[3] * s;
    // Above the fourth formant the source is read in steps of 1 / s. The end is n + 1 rather than
    // n so that the segment is not empty when top equals n; stretchSegment still stops at bin n.
    if (top <= static_cast<float>(n))
        stretchSegment(read, n, top, static_cast<float>(n + 1), a[3],
                       a[3] + (static_cast<float>(n + 1) - top) / s, out);
}

} // namespace

// Divides by n, not n - 1, so the window is periodic: it starts near 0 (0.00006) and reaches 1 at
// i = n / 2, while the matching end point would be at i = n, which is not stored.
void FFTToolsCv2::calcBlackmanHarrisWindow(int n, float* window) {
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        window[i] = static_cast<float>(0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) -
                                       0.01168 * std::cos(3 * a));
    }
}

void FFTToolsCv2::windowSampleBuffer(const float* window, int n, float* buffer) {
    for (int i = 0; i < n; ++i)
        buffer[i] *= window[i];
}

// Window and buffer both hold 2n values. The weighted second half is folded onto the first n
// samples; the second half of the buffer is left as it was.
void FFTToolsCv2::overlapSampleBuffer(const float* window, int n, float* buffer) {
    for (int i = 0; i < n; ++i)
        buffer[i] = buffer[i] * window[i] + buffer[n + i] * window[n + i];
}

// Resamples by cubic interpolation, step samples per output. The returned position is that of the
// next output, so passing it as the next start continues without a gap.
double FFTToolsCv2::getSampleChunk(const float* samples, int count, double start, double step,
                                   int outputs, float* out) {
    double position = start;
    for (int j = 0; j < outputs; ++j) {
        float v = 0.0f;
        // The cubic reads samples i - 1 to i + 2, so with count = 10 positions from 1 up to just
        // below 8 are usable. Elsewhere the output is 0 while the position still advances.
        if (position >= 1.0 && position < count - 2) {
            const int i = static_cast<int>(std::floor(position));
            const float t = static_cast<float>(position - i);
            const float pm1 = samples[i - 1], p0 = samples[i], p1 = samples[i + 1],
                        p2 = samples[i + 2];
            const float t2 = t * t, t3 = t2 * t;
            v = p0 + (3 * t2 - 2 * t3) * (p1 - p0) + (t3 - t2) * (p2 - p0) / 2.0f +
                (t3 - 2 * t2 + t) * (p1 - pm1) / 2.0f;
        }
        out[j] = v;
        position += step;
    }
    return position;
}

double FFTToolsCv2::findZeroCrossing(const float* samples, int count, double start) {
    // Truncation toward zero, and never before sample 1. Sample pairs (i, i + 1) are tested
    // from there; a crossing is placed linearly between them and must not lie before start.
    const double truncated = std::trunc(start);
    // The range is limited before the conversion to int, as converting an out-of-range double is
    // undefined. A NaN start fails the comparison and begins at 1.
    int i = !(truncated >= 1.0) ? 1 : (truncated >= count ? count : static_cast<int>(truncated));
    for (; i + 1 < count; ++i) {
        const float here = samples[i], next = samples[i + 1];
        // Only falling crossings count. Samples 0.6 at index 3 and -0.2 at index 4 give 3 + 0.6 /
        // 0.8 = 3.75; with start = 3.8 that one is passed over and the search goes on.
        if (here >= 0.0f && next < 0.0f) {
            const double position =
                i + static_cast<double>(here) / (static_cast<double>(here) - next);
            if (!(position < start))
                return position;
        }
    }
    // No crossing found: count itself is returned, so callers must test for it before using the
    // result as an index.
    return count;
}

float FFTToolsCv2::getWaveRmsVolume(int n, const float* samples) {
    if (n < 1)
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return static_cast<float>(std::sqrt(sum / n));
}

// Covariance divided by the root of the product of the variances, so offset and gain of the inputs
// do not matter: 1, 2, 3 against 2, 4, 6 gives 4/3 over 4/3, which is 1.
float FFTToolsCv2::getWaveCorrelation(int n, const float* a, const float* b) {
    if (n < 1)
        return 0.0f;
    double meanA = 0.0, meanB = 0.0;
    for (int i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= n;
    meanB /= n;
    double varA = 0.0, varB = 0.0, cov = 0.0;
    for (int i = 0; i < n; ++i) {
        const double da = a[i] - meanA, db = b[i] - meanB;
        varA += da * da;
        varB += db * db;
        cov += da * db;
    }
    varA /= n;
    varB /= n;
    cov /= n;
    const double product = varA * varB;
    // A constant input has zero variance and would divide by zero; it is reported as uncorrelated.
    return product == 0.0 ? 0.0f : static_cast<float>(cov / std::sqrt(product));
}

// Fits a parabola through three neighbouring values when the middle one is the highest. On false,
// offset and value are not touched. Three equal values are refused because the divisor below would
// be zero.
bool FFTToolsCv2::calcPeak(float y0, float y1, float y2, float& offset, float& value) {
    if (y0 > y1 || y2 > y1 || (y0 == y1 && y1 == y2))
        return false;
    // The offset is relative to the middle value and lies between -0.5 and 0.5. For 1, 3, 2 it is
    // -0.5 + 2/3, about 0.167, and the value is about 3.042.
    offset = -0.5f - (y1 - y0) / ((y2 - y1) - (y1 - y0));
    value = y1 + 0.5f * (y2 - y0) * offset + (0.5f * (y0 + y2) - y1) * offset * offset;
    return true;
}

void FFTToolsCv2::getPeak(const float* values, int n, float& position, float& value) {
    position = 0.0f;
    value = 0.0f;
    if (n < 1)
        return;
    // The first value is the one to beat, at position 0. Later peaks must be strictly higher, so
    // the earliest of equal peaks is kept; the last value serves just as a neighbour.
    value = values[0];
    if (n < 3)
        return;
    for (int i = 1; i <= n - 2; ++i) {
        float offset, peak;
        if (calcPeak(values[i - 1], values[i], values[i + 1], offset, peak) && peak > value) {
            value = peak;
            position = static_cast<float>(i) + offset;
        }
    }
}

void FFTToolsCv2::interpolateBinCubic(const float* spectrum, int n, float position, float& re,
                                      float& im) {
    re = 0.0f;
    im = 0.0f;
    // Written as a negated comparison so that NaN is also answered with silence.
    if (!(position >= 0.0f))
        return;
    const float floorPos = std::floor(position);
    // At floor n + 1 the left neighbour is still bin n, so the curve fades out there; beyond it
    // the four neighbours are all zero. PaddedSpectrum::at must keep the same limit.
    if (floorPos > static_cast<float>(n) + 1.0f)
        return;
    const int i = static_cast<int>(floorPos);
    const float t = position - floorPos;
    re = catmullRom(realPart(spectrum, n, i - 1), realPart(spectrum, n, i),
                    realPart(spectrum, n, i + 1), realPart(spectrum, n, i + 2), t);
    im = catmullRom(imagPart(spectrum, n, i - 1), imagPart(spectrum, n, i),
                    imagPart(spectrum, n, i + 1), imagPart(spectrum, n, i + 2), t);
}

void FFTToolsCv2::stretchWave(const float* spectrum, int n, float factor, float* out) {
    stretchWaveResize(spectrum, n, n, factor, out);
}

// Output bin k reads source position k / factor: with factor 2, bin 6 reads position 3. out must
// not overlap spectrum, because later bins still read source values at places already written.
void FFTToolsCv2::stretchWaveResize(const float* spectrum, int nSource, int nOut, float factor,
                                    float* out) {
    // A factor at or below 1e-6, negative ones included, gets a fixed large step instead of a
    // division by almost nothing.
    const float step = factor > 1e-6f ? 1.0f / factor : 1e6f;
    float position = 0.0f;
    for (int k = 0; k <= nOut; ++k) {
        float re, im;
        interpolateBinCubic(spectrum, nSource, position, re, im);
        out[k] = re;
        if (k > 0 && k < nOut)
            out[nOut + k] = im;
        position += step;
    }
}

// Writes only the whole bins from x0 to x1 within 0 to n, so a caller building a full spectrum
// must cover the remaining bins itself.
void FFTToolsCv2::stretchWaveSegment(const float* spectrum, int n, float x0, float x1, float y0,
                                     float y1, float* out) {
    auto read = [spectrum, n](float position, float& re, float& im) {
        interpolateBinCubic(spectrum, n, position, re, im);
    };
    stretchSegment(read, n, x0, x1, y0, y1, out);
}

ZV_VECTOR_CLONES
void FFTToolsCv2::stretchWaveFormants(const float* spectrum, int n, SFormants source,
                                      SFormants target, float scale, float* out) {
    // Without both formant sets there is nothing to map, and the spectrum is stretched evenly by
    // scale.
    if (!source.given || !target.given) {
        stretchWave(spectrum, n, scale, out);
        return;
    }
    // Frames too large for the fixed padded array use the checked reader, one bin at a time, with
    // the same segment mapping.
    if (!PaddedSpectrum::fits(n)) {
        auto read = [spectrum, n](float position, float& re, float& im) {
            interpolateBinCubic(spectrum, n, position, re, im);
        };
        stretchFormants(read, n, source, target, scale, out);
        return;
    }
    const PaddedSpectrum padded(spectrum, n);
    stretchFormants(padded, n, source, target, scale, out);
}

// Computes a times the conjugate of b, scaled to length 1: the rotation that turns b's phase into
// a's. For a = (0, 1) and b = (1, 0) it is (0, 1), and b multiplied by that gives a. Bins 0 and n
// get 1.
void FFTToolsCv2::getBridgeRotation(const float* a, const float* b, int n, float* out) {
    out[0] = 1.0f;
    out[n] = 1.0f;
    for (int k = 1; k < n; ++k) {
        const float ar = a[k], ai = a[n + k], br = b[k], bi = b[n + k];
        const float zr = ar * br + ai * bi, zi = ai * br - ar * bi;
        const float m2 = zr * zr + zi * zi;
        // If either bin is zero there is no phase difference to take, so the rotation is left
        // neutral.
        if (m2 == 0.0f) {
            out[k] = 1.0f;
            out[n + k] = 0.0f;
        } else {
            const float inv = 1.0f / std::sqrt(m2);
            out[k] = zr * inv;
            out[n + k] = zi * inv;
        }
    }
}

// Turns each bin by amount of a full turn towards the positive real axis, the direction chosen by
// the sign of the imaginary part: (0, 1) with amount 0.25 becomes (1, 0). A bin closer to the axis
// than the angle goes past it. Bins 0 and n are unchanged.
void FFTToolsCv2::reduceRotation(int n, float amount, float* spectrum) {
    const float theta = amount * 2.0f * static_cast<float>(M_PI);
    const float c = std::cos(theta), s = std::sin(theta);
    for (int k = 1; k < n; ++k) {
        const float re = spectrum[k], im = spectrum[n + k];
        if (im < 0.0f) {
            spectrum[k] = c * re - s * im;
            spectrum[n + k] = s * re + c * im;
        } else {
            spectrum[k] = c * re + s * im;
            spectrum[n + k] = c * im - s * re;
        }
    }
}

// Keeps each inner bin's phase and sets its magnitude to k to the power -tilt. With tilt 1, bin 4
// holding (3, 4) has magnitude 5 and becomes (0.15, 0.2). Bin 0 is set to 1, as the power formula
// has no finite value there for a positive tilt, and bin n loses its sign.
void FFTToolsCv2::normalize(int n, float tilt, float* spectrum) {
    if (n < 1)
        return;
    spectrum[0] = 1.0f;
    spectrum[n] = std::pow(static_cast<float>(n), -tilt);
    for (int k = 1; k < n; ++k) {
        const float target = std::pow(static_cast<float>(k), -tilt);
        const float re = spectrum[k], im = spectrum[n + k];
        const float magnitude = std::sqrt(re * re + im * im);
        // A silent bin has no phase to keep; it gets the target magnitude with phase 0.
        if (magnitude == 0.0f) {
            spectrum[k] = target;
            spectrum[n + k] = 0.0f;
        } else {
            spectrum[k] = re * target / magnitude;
            spectrum[n + k] = im * target / magnitude;
        }
    }
}

ZV_VECTOR_CLONES
void FFTToolsCv2::complexMulTarget(const float* a, int n, float* b) {
    b[0] *= a[0];
    b[n] *= a[n];
    for (int k = 1; k < n; ++k) {
        // The four values are copied first because b is both input and output.
        const float ar = a[k], ai = a[n + k], br = b[k], bi = b[n + k];
        b[k] = ar * br - ai * bi;
        b[n + k] = ar * bi + ai * br;
    }
}

// Divides b by a in place, by multiplying with the conjugate of a over its squared magnitude. Zero
// divisors give 0 instead of infinity or NaN.
void FFTToolsCv2::complexDivTarget(const float* a, int n, float* b) {
    b[0] = a[0] == 0.0f ? 0.0f : b[0] / a[0];
    b[n] = a[n] == 0.0f ? 0.0f : b[n] / a[n];
    for (int k = 1; k < n; ++k) {
        const float ar = a[k], ai = a[n + k], br = b[k], bi = b[n + k];
        const float m2 = ar * ar + ai * ai;
        if (m2 == 0.0f) {
            std::fputs("1/0\n", stdout);
            b[k] = 0.0f;
            b[n + k] = 0.0f;
            continue;
        }
        b[k] = (br * ar + bi * ai) / m2;
        b[n + k] = (bi * ar - br * ai) / m2;
    }
}

void FFTToolsCv2::directMulTargetAmt(const float* gains, float amount, int n, float* spectrum) {
    if (amount == 0.0f)
        return;
    if (amount == 1.0f) {
        for (int i = 0; i < 2 * n; ++i)
            spectrum[i] *= gains[i];
        return;
    }
    for (int i = 0; i < 2 * n; ++i)
        spectrum[i] *= gains[i] * amount + (1.0f - amount);
}

// Gains moving from a to c: with a = 2, c = 4 and fade 0.25 the factor is 2.5. At fade 0 or 1 just
// one of the two tables is read.
void FFTToolsCv2::directMulTargetXf(const float* a, const float* c, float fade, int n,
                                    float* spectrum) {
    if (fade == 0.0f) {
        for (int i = 0; i < 2 * n; ++i)
            spectrum[i] *= a[i];
    } else if (fade == 1.0f) {
        for (int i = 0; i < 2 * n; ++i)
            spectrum[i] *= c[i];
    } else {
        for (int i = 0; i < 2 * n; ++i)
            spectrum[i] *= a[i] + (c[i] - a[i]) * fade;
    }
}

void FFTToolsCv2::applyHarmonicSpin(int n, float* spectrum) {
    if (n < 2)
        return;
    for (int i = 1; i < n; i += 2)
        spectrum[i] = -spectrum[i];
}

void FFTToolsCv2::flipOddHarmonics(int n, float* spectrum) {
    if (n < 2)
        return;
    // Runs over the packed index, real and imaginary parts alike. With an even n, index n + k is
    // odd exactly when k is odd, so whole odd bins change sign, which shifts the waveform by half
    // its period.
    for (int i = 1; i < 2 * n; i += 2)
        spectrum[i] = -spectrum[i];
}

// Multiplies bin k by the k-th power of the imaginary unit in two steps, which holds for n a
// multiple of 4. First the odd bins are multiplied by the unit itself.
void FFTToolsCv2::spinOneQuarter(int n, float* spectrum) {
    if (n < 2)
        return;
    for (int k = 1; k < n; k += 2) {
        const float re = spectrum[k], im = spectrum[n + k];
        spectrum[k] = -im;
        spectrum[n + k] = re;
    }
    // Then the sign flips where the index modulo 4 is 2 or 3, which for such an n picks the same k
    // in both halves. Bin 3 holding (1, 0) becomes (0, 1) above and (0, -1) here.
    for (int i = 2; i < 2 * n; i += 4) {
        spectrum[i] = -spectrum[i];
        if (i + 1 < 2 * n)
            spectrum[i + 1] = -spectrum[i + 1];
    }
}

// Replaces each bin by its magnitude to the given power and drops the phase. Halving the exponent
// saves the square root: (3, 4) with power 2 gives 25 to the power 1. A negative power makes a
// silent bin infinite.
void FFTToolsCv2::applyPowerNorm(int n, float power, float* spectrum) {
    if (n < 1)
        return;
    const float h = power / 2.0f;
    spectrum[0] = std::pow(spectrum[0] * spectrum[0], h);
    spectrum[n] = std::pow(spectrum[n] * spectrum[n], h);
    for (int k = 1; k < n; ++k) {
        const float re = spectrum[k], im = spectrum[n + k];
        spectrum[k] = std::pow(re * re + im * im, h);
    }
    for (int k = 1; k < n; ++k)
        spectrum[n + k] = 0.0f;
}

void FFTToolsCv2::crossfadeWaves(const float* a, int na, const float* b, int nb, int nOut, float x,
                                 float* out) {
    crossfade(FloatSpectrum{a, na}, FloatSpectrum{b, nb}, nOut, x, out);
}

void FFTToolsCv2::crossfadeWaves8bit(const int8_t* a, int na, const int8_t* b, int nb, int nOut,
                                     float x, float* out) {
    crossfade(ByteSpectrum{a, na}, ByteSpectrum{b, nb}, nOut, x, out);
}

ZV_VECTOR_CLONES
void FFTToolsCv2::cubicFadeWaves(const float* const spectra[4], const int sizes[4], int nOut,
                                 float t, float* out) {
    // The result runs from spectra[1] at t = 0 to spectra[2] at t = 1; the outer two just shape
    // the curve, so the order of the array matters.
    const FloatSpectrum s[4] = {{spectra[0], sizes[0]},
                                {spectra[1], sizes[1]},
                                {spectra[2], sizes[2]},
                                {spectra[3], sizes[3]}};
    cubicFade(s, nOut, t, out);
}

ZV_VECTOR_CLONES
void FFTToolsCv2::cubicFadeWaves8bit(const int8_t* const spectra[4], const int sizes[4], int nOut,
                                     float t, float* out) {
    // Each size also locates that frame's scales, so a wrong one spoils the decoding and not just
    // the bin range.
    const ByteSpectrum s[4] = {{spectra[0], sizes[0]},
                               {spectra[1], sizes[1]},
                               {spectra[2], sizes[2]},
                               {spectra[3], sizes[3]}};
    cubicFade(s, nOut, t, out);
}

} // namespace acme
