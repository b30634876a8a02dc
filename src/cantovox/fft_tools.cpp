#include "cantovox/fft_tools.h"

#include "base/vector_clones.h"
#include "cantovox/float8.h"
#include "singer/fft_tools.h"
#include "singer/float4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace acme {

namespace {

// Readers of one source of a fade, a float spectrum or an 8-bit frame: addWeighted(from, to, w,
// dst) adds w times values from..to-1 to dst[0..to-from-1].
struct FloatFrame {
    const float* values;
    int h;
    void addWeighted(int from, int to, float w, float* dst) const {
        for (int i = from; i < to; ++i)
            dst[i - from] += w * values[i];
    }
};

// An 8-bit frame: h + 1 real and h - 1 imaginary bytes, then one float scale per 32 of them.
struct ByteFrame {
    const int8_t* values;
    int h;
    float scaleOf(int i) const {
        float scale;
        std::memcpy(&scale, values + 2 * h + 4 * (i / 32), sizeof scale);
        return scale;
    }
    // One scale group at a time, so the inner loop has no reads of the scale and vectorises.
    void addWeighted(int from, int to, float w, float* dst) const {
        for (int g = from; g < to;) {
            const int end = std::min(to, (g / 32 + 1) * 32);
            const float scale = scaleOf(g);
            const int8_t* v = values + g;
            float* d = dst + (g - from);
            for (int i = 0; i < end - g; ++i)
                d[i] += w * (static_cast<float>(v[i]) * scale);
            g = end;
        }
    }
};

// out = sum of w[j] times source j over the sources that have each part; 0 where none has it.
// One source at a time over the parts it has, in order, so each bin sums the same products in
// the same order as a per-bin loop would.
template <typename Frame, int count>
[[gnu::always_inline]] inline void weightedSum(const Frame (&frames)[count],
                                               const float (&w)[count], int h, float* out) {
    if (h < 0)
        return;
    std::fill(out, out + h + 1, 0.0f);
    for (int j = 0; j < count; ++j)
        frames[j].addWeighted(0, std::min(h, frames[j].h) + 1, w[j], out);
    if (h < 2)
        return;
    float* imag = out + h + 1;
    std::fill(imag, imag + h - 1, 0.0f);
    for (int j = 0; j < count; ++j)
        frames[j].addWeighted(frames[j].h + 1, frames[j].h + std::min(h, frames[j].h), w[j], imag);
}

// weightedSum of 8-bit frames; when all have half size h, in one pass over the values with the
// same products summed in the same order.
template <int count>
[[gnu::always_inline]] inline void weightedSumBytes(const ByteFrame (&frames)[count],
                                                    const float (&w)[count], int h, float* out) {
    bool same = h >= 2;
    for (int j = 0; j < count; ++j)
        same = same && frames[j].h == h;
    if (!same) {
        weightedSum(frames, w, h, out);
        return;
    }
    for (int g = 0; g < 2 * h;) {
        const int end = std::min(2 * h, (g / 32 + 1) * 32);
        float scale[count];
        for (int j = 0; j < count; ++j)
            scale[j] = frames[j].scaleOf(g);
        for (int i = g; i < end; ++i) {
            float sum = 0.0f;
            for (int j = 0; j < count; ++j)
                sum += w[j] * (static_cast<float>(frames[j].values[i]) * scale[j]);
            out[i] = sum;
        }
        g = end;
    }
}

void cubicWeights(float x, float (&w)[4]) {
    const float x2 = x * x, x3 = x2 * x, u = 1.0f - x;
    w[0] = -x * u * u / 2.0f;
    w[1] = (3.0f * x3 - 5.0f * x2 + 2.0f) / 2.0f;
    w[2] = (-3.0f * x3 + 4.0f * x2 + x) / 2.0f;
    w[3] = (x3 - x2) / 2.0f;
}

// On floats or on Float4 (four at once, the same operations).
template <class T> T catmullRom(T y0, T y1, T y2, T y3, T u) {
    const T u2 = u * u, u3 = u2 * u;
    return y1 + (y2 - y1) * (3.0f * u2 - 2.0f * u3) + (y2 - y0) * (u3 - 2.0f * u2 + u) / 2.0f +
           (y3 - y1) * (u3 - u2) / 2.0f;
}
// The same on Float8, through references (see float8.h).
[[gnu::always_inline]] inline void catmullRom8(const Float8& y0, const Float8& y1, const Float8& y2,
                                               const Float8& y3, const Float8& u, Float8& out) {
    const Float8 u2 = u * u, u3 = u2 * u;
    out = y1 + (y2 - y1) * (3.0f * u2 - 2.0f * u3) + (y2 - y0) * (u3 - 2.0f * u2 + u) / 2.0f +
          (y3 - y1) * (u3 - u2) / 2.0f;
}

// The spectrum at a fractional bin. Nothing exists below bin 0 or beyond bin h + 1: unlike the
// second generation's reader, a position between h + 1 and h + 2 already gives 0.
void interpolateBin(const float* s, int h, float t, float& re, float& im) {
    re = 0.0f;
    im = 0.0f;
    if (!(t >= 0.0f) || t > static_cast<float>(h) + 1.0f)
        return;
    const int i = static_cast<int>(t);
    const float u = t - static_cast<float>(i);
    auto real = [&](int k) { return k < 0 || k > h ? 0.0f : s[k]; };
    auto imag = [&](int k) { return k < 1 || k > h - 1 ? 0.0f : s[h + k]; };
    re = catmullRom(real(i - 1), real(i), real(i + 1), real(i + 2), u);
    im = catmullRom(imag(i - 1), imag(i), imag(i + 1), imag(i + 2), u);
}

// A spectrum of up to kPaddedBins bins copied with zeros around it, so that the four neighbours
// of any position interpolateBin reads (0 up to h + 1) come without checks: re[k + 1] is the
// real part of bin k and im[k + 1] the imaginary part, for k from -1 to h + 3.
constexpr int kPaddedBins = 1024;
struct PaddedSpectrum {
    float re[kPaddedBins + 5];
    float im[kPaddedBins + 5];
    int h = 0;

    static bool fits(int h) { return h >= 0 && h <= kPaddedBins; }
    PaddedSpectrum(const float* s, int bins) : h(bins) {
        // Only the zeros around the copied values are written.
        re[0] = 0.0f;
        std::copy(s, s + h + 1, re + 1);
        std::fill(re + h + 2, re + h + 5, 0.0f);
        if (h > 1) {
            im[0] = im[1] = 0.0f;
            std::copy(s + h + 1, s + 2 * h, im + 2);
            std::fill(im + h + 1, im + h + 5, 0.0f);
        } else {
            std::fill(im, im + h + 5, 0.0f);
        }
    }
    // Same result as interpolateBin.
    void at(float t, float& outRe, float& outIm) const {
        outRe = 0.0f;
        outIm = 0.0f;
        if (!(t >= 0.0f) || t > static_cast<float>(h) + 1.0f)
            return;
        const int i = static_cast<int>(t);
        const float u = t - static_cast<float>(i);
        outRe = catmullRom(re[i], re[i + 1], re[i + 2], re[i + 3], u);
        outIm = catmullRom(im[i], im[i + 1], im[i + 2], im[i + 3], u);
    }
    void operator()(float t, float& outRe, float& outIm) const { at(t, outRe, outIm); }
    // at() at four positions.
    void at4(const float t[4], Float4& outRe, Float4& outIm) const {
        const float end = static_cast<float>(h) + 1.0f;
        Int4 inside;
        Float4 p;
        for (int m = 0; m < 4; ++m) {
            const bool ok = t[m] >= 0.0f && !(t[m] > end);
            inside[m] = ok ? -1 : 0;
            p[m] = ok ? t[m] : 0.0f; // a lane outside still reads in bounds
        }
        const Int4 i = __builtin_convertvector(p, Int4);
        const Float4 u = p - __builtin_convertvector(i, Float4);
        uint32_t at[4];
        for (int m = 0; m < 4; ++m)
            at[m] = static_cast<uint32_t>(i[m]);
        Float4 y0, y1, y2, y3;
        taps4(re, at, y0, y1, y2, y3);
        const Float4 r = catmullRom(y0, y1, y2, y3, u);
        taps4(im, at, y0, y1, y2, y3);
        const Float4 q = catmullRom(y0, y1, y2, y3, u);
        const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
        outRe = inside ? r : zero;
        outIm = inside ? q : zero;
    }
    // at() at the eight positions start + (0..7) * slope, start = d0 + (i - f0) * slope.
    [[gnu::always_inline]] void at8(int first, float f0, float d0, float slope, Float8& outRe,
                                    Float8& outIm) const {
        const Int8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
        const Float8 t = d0 + (__builtin_convertvector(first + lane, Float8) - f0) * slope;
        const float end = static_cast<float>(h) + 1.0f;
        const Int8 inside = (t >= 0.0f) & ~(t > end);
        const Float8 zero = {};
        const Float8 p = inside ? t : zero; // a lane outside still reads in bounds
        const Int8 i = __builtin_convertvector(p, Int8);
        const Float8 u = p - __builtin_convertvector(i, Float8);
        uint32_t at[8];
        for (int m = 0; m < 8; ++m)
            at[m] = static_cast<uint32_t>(i[m]);
        Float8 y0, y1, y2, y3, r, q;
        taps8(re, at, y0, y1, y2, y3);
        catmullRom8(y0, y1, y2, y3, u, r);
        taps8(im, at, y0, y1, y2, y3);
        catmullRom8(y0, y1, y2, y3, u, q);
        outRe = inside ? r : zero;
        outIm = inside ? q : zero;
    }
};

void putBin(float* dst, int h, int i, float re, float im) {
    dst[i] = re;
    if (i > 0 && i < h)
        dst[h + i] = im;
}

// Nearest integer to a position of at least 1, halves to the even one, whatever the
// floating-point rounding mode (truncation is the floor here, and much cheaper than floor).
int64_t nearestEven(double v) {
    auto i = static_cast<int64_t>(v);
    const double d = v - static_cast<double>(i);
    if (d > 0.5 || (d == 0.5 && (i & 1) != 0))
        ++i;
    return i;
}

// One segment of the formant stretch, reading through `read(position, re, im)`.
template <typename Read>
[[gnu::always_inline]] inline void stretchSegment(const Read& read, int h, float f0, float f1,
                                                  float d0, float d1, float* dst) {
    if (!(f0 < f1))
        return;
    // The range is clipped in floating point first, so that far-off formants cannot overflow.
    const float first = std::max(std::ceil(f0), 0.0f);
    const float last = std::min(std::floor(f1), static_cast<float>(h));
    if (!(first <= last))
        return;
    const float slope = (d1 - d0) / (f1 - f0);
    int i = static_cast<int>(first);
    const int end = static_cast<int>(last);
    if constexpr (std::is_same_v<Read, PaddedSpectrum>) {
        for (; i + 7 <= end; i += 8) {
            Float8 re, im;
            read.at8(i, f0, d0, slope, re, im);
            if (i > 0 && i + 7 < h) {
                store8(dst + i, re);
                store8(dst + h + i, im);
            } else {
                for (int m = 0; m < 8; ++m)
                    putBin(dst, h, i + m, re[m], im[m]);
            }
        }
        for (; i + 3 <= end; i += 4) {
            float at[4];
            for (int m = 0; m < 4; ++m)
                at[m] = d0 + (static_cast<float>(i + m) - f0) * slope;
            Float4 re, im;
            read.at4(at, re, im);
            for (int m = 0; m < 4; ++m)
                putBin(dst, h, i + m, re[m], im[m]);
        }
    }
    for (; i <= end; ++i) {
        float re, im;
        read(d0 + (static_cast<float>(i) - f0) * slope, re, im);
        putBin(dst, h, i, re, im);
    }
}

// The four formant segments and the plain stretch ratio above the fourth.
template <typename Read>
[[gnu::always_inline]] inline void stretchFormants(const Read& read, int h, const SFormants& S,
                                                   const SFormants& T, float x, float* dst) {
    const float s = std::max(1e-5f, x);
    const float* a = S.formants;
    const float* b = T.formants;
    stretchSegment(read, h, 0.0f, s * b[0], 0.0f, a[0], dst);
    for (int f = 1; f < 4; ++f)
        stretchSegment(read, h, s * b[f - 1], s * b[f], a[f - 1], a[f], dst);
    const float top = s * b[3];
    if (top <= static_cast<float>(h)) {
        const float t = (static_cast<float>(h) - top + 1.0f) / s;
        stretchSegment(read, h, top, top + s * t, a[3], a[3] + t, dst);
    }
}

} // namespace

void FFTTools::complexMulTarget(const float* a, int h, float* t) {
    FFTToolsCv2::complexMulTarget(a, h, t);
}

void FFTTools::complexDivTarget(const float* a, int h, float* t) {
    if (h < 1)
        return;
    t[0] /= a[0];
    t[h] /= a[h];
    for (int k = 1; k < h; ++k) {
        const float ar = a[k], ai = a[h + k], tr = t[k], ti = t[h + k];
        const float m2 = ar * ar + ai * ai;
        if (m2 == 0.0f) {
            std::fputs("1/0\n", stdout);
            t[k] = t[h + k] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        t[k] = (tr * ar + ti * ai) / m2;
        t[h + k] = (ti * ar - tr * ai) / m2;
    }
}

void FFTTools::directMulTargetAmt(const float* a, float x, int h, float* t) {
    FFTToolsCv2::directMulTargetAmt(a, x, h, t);
}

void FFTTools::applyHarmonicSpin(int h, float* t) {
    FFTToolsCv2::applyHarmonicSpin(h, t);
}

void FFTTools::flipOddHarmonics(int h, float* t) {
    // Also for h = 1, where the only odd value is bin 1's real part.
    for (int i = 1; i < 2 * h; i += 2)
        t[i] = -t[i];
}

void FFTTools::spinOneQuarter(int h, float* t) {
    FFTToolsCv2::spinOneQuarter(h, t);
}

double FFTTools::getSampleChunk(const float* x, int64_t len, double pos, double step, int n,
                                float* out) {
    // Around the nearest sample the cubic needs samples i - 1 .. i + 2; for a position just
    // below len - 2 that is one past the end, which reads as silence.
    auto sample = [&](int64_t i) { return i < len ? x[i] : 0.0f; };
    for (int j = 0; j < n; ++j, pos += step) {
        if (!(pos >= 1.0 && pos < static_cast<double>(len) - 2.0)) {
            out[j] = 0.0f;
            continue;
        }
        const int64_t i = nearestEven(pos);
        const float u = static_cast<float>(pos - static_cast<double>(i));
        out[j] = catmullRom(x[i - 1], x[i], x[i + 1], sample(i + 2), u);
    }
    return pos;
}

double FFTTools::findZeroCrossing(const float* x, int64_t end, double start) {
    if (!(start < static_cast<double>(end)))
        return static_cast<double>(end);
    for (int64_t i = std::max<int64_t>(1, static_cast<int64_t>(start)); i < end; ++i) {
        const float a = x[i - 1], b = x[i];
        if (a < 0.0f && b < 0.0f)
            return a == b ? static_cast<double>(i)
                          : static_cast<double>(i) - static_cast<double>(a) / (b - a);
    }
    return static_cast<double>(end);
}

void FFTTools::overlapSampleBuffer(const float* w, int n, float* x) {
    FFTToolsCv2::overlapSampleBuffer(w, n, x);
}

void FFTTools::windowSampleBuffer(const float* w, int n, float* x) {
    FFTToolsCv2::windowSampleBuffer(w, n, x);
}

bool FFTTools::calcPeak(float a, float b, float c, float& offset, float& value) {
    if (b < a || b < c || (a == b && b == c))
        return false;
    offset = (a - c) / (2.0f * (a - 2.0f * b + c));
    value = ((a + c) / 2.0f - b) * offset * offset + (c - a) / 2.0f * offset + b;
    return true;
}

void FFTTools::getPeak(const float* x, int n, float& position, float& value) {
    position = 0.0f;
    value = 0.0f;
    if (n < 1)
        return;
    value = x[0];
    for (int i = 2; i < n; ++i) {
        float offset, peak;
        if (calcPeak(x[i - 2], x[i - 1], x[i], offset, peak) && peak > value) {
            value = peak;
            position = static_cast<float>(i - 1) + offset;
        }
    }
}

float FFTTools::getWaveCorrelation(int n, const float* x, const float* y) {
    return FFTToolsCv2::getWaveCorrelation(n, x, y);
}

float FFTTools::getWaveRmsVolume(int n, const float* x) {
    return FFTToolsCv2::getWaveRmsVolume(n, x);
}

void FFTTools::getBridgeRotation(const float* a, const float* b, int h, float* r) {
    FFTToolsCv2::getBridgeRotation(a, b, h, r);
}

void FFTTools::applyPowerNorm(int h, float p, float* t) {
    FFTToolsCv2::applyPowerNorm(h, p, t);
}

void FFTTools::normalize(int h, float p, float* t) {
    FFTToolsCv2::normalize(h, p, t);
}

void FFTTools::reduceRotation(int h, float a, float* t) {
    FFTToolsCv2::reduceRotation(h, a, t);
}

void FFTTools::calcBlackmanHarrisWindow(int n, float* w) {
    FFTToolsCv2::calcBlackmanHarrisWindow(n, w);
}

ZV_VECTOR_CLONES
void FFTTools::crossfadeWaves(const float* A, int hA, const float* B, int hB, int h, float x,
                              float* out) {
    const FloatFrame frames[2] = {{A, hA}, {B, hB}};
    weightedSum(frames, {1.0f - x, x}, h, out);
}

ZV_VECTOR_CLONES
void FFTTools::crossfadeWaves8bit(const int8_t* A, int hA, const int8_t* B, int hB, int h, float x,
                                  float* out) {
    const ByteFrame frames[2] = {{A, hA}, {B, hB}};
    weightedSumBytes(frames, {1.0f - x, x}, h, out);
}

ZV_VECTOR_CLONES
void FFTTools::cubicFadeWaves(const float* A, int hA, const float* B, int hB, const float* C,
                              int hC, const float* D, int hD, int h, float x, float* out) {
    const FloatFrame frames[4] = {{A, hA}, {B, hB}, {C, hC}, {D, hD}};
    float w[4];
    cubicWeights(x, w);
    weightedSum(frames, w, h, out);
}

ZV_VECTOR_CLONES
void FFTTools::cubicFadeWaves8bit(const int8_t* A, int hA, const int8_t* B, int hB, const int8_t* C,
                                  int hC, const int8_t* D, int hD, int h, float x, float* out) {
    const ByteFrame frames[4] = {{A, hA}, {B, hB}, {C, hC}, {D, hD}};
    float w[4];
    cubicWeights(x, w);
    weightedSumBytes(frames, w, h, out);
}

void FFTTools::stretchWave(const float* src, int h, float x, float* dst) {
    stretchWaveResize(src, h, h, x, dst);
}

void FFTTools::stretchWaveResize(const float* src, int hs, int hd, float x, float* dst) {
    const float step = x > 1e-6f ? 1.0f / x : 1e6f;
    float position = 0.0f;
    for (int i = 0; i <= hd; ++i, position += step) {
        float re, im;
        interpolateBin(src, hs, position, re, im);
        putBin(dst, hd, i, re, im);
    }
}

void FFTTools::stretchWaveSegment(const float* src, int h, float f0, float f1, float d0, float d1,
                                  float* dst) {
    auto read = [src, h](float t, float& re, float& im) { interpolateBin(src, h, t, re, im); };
    stretchSegment(read, h, f0, f1, d0, d1, dst);
}

ZV_VECTOR_CLONES
void FFTTools::stretchWaveFormants(const float* src, int h, const SFormants& S, const SFormants& T,
                                   float x, float* dst) {
    if (!S.given || !T.given) {
        stretchWave(src, h, x, dst);
        return;
    }
    if (!PaddedSpectrum::fits(h)) {
        auto read = [src, h](float t, float& re, float& im) { interpolateBin(src, h, t, re, im); };
        stretchFormants(read, h, S, T, x, dst);
        return;
    }
    const PaddedSpectrum padded(src, h);
    stretchFormants(padded, h, S, T, x, dst);
}

} // namespace acme
