#include "cantovox/compiler/pitch_track_analysis.h"

#include "cantovox/fft_tools.h"
#include "platform/fft/fft_real.h"
#include "singer/compiler/pitch_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace acme {

namespace {

constexpr int kSizeFactor = 16;        // transform size per period of the lowest analysed pitch
constexpr float kSilence = 0.0078125f; // windowed RMS below 1/128
constexpr float kConfirmation = 0.92f; // correlation of two consecutive periods
constexpr double kForgetAfter = 1.0;   // seconds a confirmed period is held
constexpr float kCompression = 0.666f; // magnitude power of the compressed autocorrelation
constexpr int kPairLength = 512;       // samples of the two periods compared

// (int) of a value that may be far out of range (limits of 0 Hz and the like): clipped first,
// so the conversion stays defined; such lags only give an empty search.
int toInt(double v) {
    if (!(v > -1e9))
        return -1000000000;
    if (!(v < 1e9))
        return 1000000000;
    return static_cast<int>(v);
}

// The integer part of v with its sign dropped.
float truncatedMagnitude(float v) {
    return std::fabs(std::trunc(v));
}

// The half-rectification of this tracker: adds the magnitude of the integer part and halves, so
// values between -1 and 1 are halved rather than clipped.
float rectify(float v) {
    return (v + truncatedMagnitude(v)) / 2.0f;
}

// source at y >= 0, on the line through the nearest sample k (halves to the even one) and the
// next; y - k lies in [-0.5, 0.5]. Truncation is the floor for y >= 0.
float lineAt(const float* source, int n, float y) {
    int k = static_cast<int>(y);
    const float d = y - static_cast<float>(k);
    if (d > 0.5f || (d == 0.5f && (k & 1) != 0))
        ++k;
    const float next = k + 1 < n ? source[k + 1] : source[k];
    return source[k] + (next - source[k]) * (y - static_cast<float>(k));
}

} // namespace

PitchTrackAnalysis::Plan PitchTrackAnalysis::plan(double rate, double firstLimit,
                                                  double secondLimit) {
    Plan p;
    double ra = rate;
    while (ra >= 20000.0)
        ra /= 2.0;
    p.analysisRate = ra;
    p.decimation = std::max(1, toInt(rate / ra));
    p.lowLimit = std::max(std::min(firstLimit, secondLimit), 10.0);
    p.highLimit = std::min(std::max(firstLimit, secondLimit), 22050.0);
    const double x = ra / std::min(p.lowLimit, 50.0) * kSizeFactor;
    int n = 2;
    if (x > 2.0)
        for (n = 4; n < x && n < (1 << 30); n *= 2) {
        }
    p.length = n;
    const int whole = toInt(ra);
    p.topLag = std::min(n / 2, toInt(whole / p.lowLimit));
    p.bottomLag = std::max(4, toInt(whole / p.highLimit));
    return p;
}

void PitchTrackAnalysis::calcTilt(int n, double analysisRate, float* weights) {
    PitchTrackAnalysisCv2::calcTilt(n, analysisRate, weights);
}

void PitchTrackAnalysis::addLoweredPass(int n, float* target, const float* source, int divisor,
                                        float gain) {
    if (gain == 0.0f || divisor < 1)
        return;
    const float m = static_cast<float>(divisor);
    for (int i = 0; i < n; ++i)
        target[i] += gain * lineAt(source, n, static_cast<float>(i) / m);
}

void PitchTrackAnalysis::enhanceAutocorrelation(int n, float* c, float* s) {
    for (int i = 0; i < n; ++i) {
        c[i] = rectify(c[i]);
        s[i] = 0.0f;
    }
    addLoweredPass(n, s, c, 2, 1.0f);
    addLoweredPass(n, s, c, 3, 0.5f);
    addLoweredPass(n, s, c, 5, 0.1f);
    addLoweredPass(n, s, c, 7, 0.1f);
    for (int i = 0; i < n; ++i)
        c[i] = rectify(c[i] - s[i]);
}

void PitchTrackAnalysis::calcPeriodTrack(const PseudoHaf& recording, std::vector<float>& track,
                                         double firstLimit, double secondLimit) {
    track.clear();
    const double rate = recording.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate) || recording.samples == nullptr ||
        recording.frameCount <= 0)
        return;
    const Plan pl = plan(rate, firstLimit, secondLimit);
    const int N = pl.length, H = N / 2, d = pl.decimation;
    const int64_t count = recording.frameCount;
    const float* x = recording.samples;

    std::vector<float> window(static_cast<size_t>(N)), tilt(static_cast<size_t>(N));
    std::vector<float> chunk(static_cast<size_t>(N)), spectrum(static_cast<size_t>(N));
    std::vector<float> c(static_cast<size_t>(N)), scratch(static_cast<size_t>(N));
    std::vector<float> pair(kPairLength);
    FFTTools::calcBlackmanHarrisWindow(N, window.data());
    calcTilt(N, pl.analysisRate, tilt.data());
    FFTReal fft(N, FFTReal::Planning::Reproducible);
    const double hop = rate / 100.0;

    float q = -1.0f; // the period held, -1 for none
    double tg = 0.0; // when it was confirmed, s
    size_t ig = 0;   // first entry still waiting for a period
    for (double p = 0.0; p < static_cast<double>(count); p += hop) {
        const auto at = static_cast<int64_t>(p);
        FFTTools::getSampleChunk(x, count, static_cast<double>(at - int64_t{H} * d), d, N,
                                 chunk.data());
        FFTTools::windowSampleBuffer(window.data(), N, chunk.data());
        if (q != -1.0f && p / rate - tg > kForgetAfter) {
            q = -1.0f;
            ig = track.size();
        }
        if (FFTTools::getWaveRmsVolume(N, chunk.data()) < kSilence) {
            track.push_back(q);
            continue;
        }
        fft.do_fft(spectrum.data(), chunk.data());
        FFTTools::complexMulTarget(tilt.data(), H, spectrum.data());
        FFTTools::applyPowerNorm(H, kCompression, spectrum.data());
        fft.do_ifft(spectrum.data(), c.data());
        enhanceAutocorrelation(N, c.data(), scratch.data());

        // Within an octave of the period held, inside the limits' range.
        int top = pl.topLag, bottom = pl.bottomLag;
        if (q > 0.0f) {
            const double qd = static_cast<double>(q) / d;
            if (2.0 * qd < top)
                top = toInt(2.0 * qd);
            if (qd / 2.0 > bottom)
                bottom = toInt(qd / 2.0);
        }
        float offset = 0.0f, value = 0.0f;
        if (top > bottom)
            FFTTools::getPeak(c.data() + bottom, top - bottom, offset, value);
        const float lag = std::max(static_cast<float>(bottom) + offset, 4.0f);
        const float P = static_cast<float>(d) * lag;

        // The two periods around p must look alike.
        FFTTools::getSampleChunk(x, count, static_cast<double>(at) - P, 2.0 * P / kPairLength,
                                 kPairLength, pair.data());
        const float likeness = FFTTools::getWaveCorrelation(kPairLength / 2, pair.data(),
                                                            pair.data() + kPairLength / 2);
        if (likeness >= kConfirmation) {
            if (q == -1.0f)
                std::fill(track.begin() + static_cast<ptrdiff_t>(ig), track.end(), P);
            q = P;
            tg = p / rate;
            ig = track.size();
            track.push_back(P);
        } else {
            track.push_back(q);
        }
    }
    if (q == -1.0f)
        std::fill(track.begin() + static_cast<ptrdiff_t>(std::min(ig, track.size())), track.end(),
                  static_cast<float>(rate / pl.lowLimit));
}

float PitchTrackAnalysis::getPeriod(float time, const std::vector<float>& track) {
    if (track.empty())
        return 0.0f;
    const float x = 100.0f * time;
    if (x < 0.0f)
        return track.front();
    if (x < static_cast<float>(track.size() - 1)) {
        const auto i = static_cast<size_t>(x);
        return track[i] + (track[i + 1] - track[i]) * (x - static_cast<float>(i));
    }
    return track.back();
}

void PitchTrackAnalysis::calcNoiseTrack(const PseudoHaf& recording, const std::vector<float>&,
                                        std::vector<float>& values) {
    values.clear();
    const double rate = recording.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    const double step = rate / 200.0;
    for (double p = 0.0; p < static_cast<double>(recording.frameCount); p += step)
        values.push_back(0.0f);
}

void PitchTrackAnalysis::calcPhaseTrack(const PseudoHaf& recording, const std::vector<float>& track,
                                        std::vector<float>& phases) {
    phases.clear();
    const double rate = recording.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate) || recording.samples == nullptr)
        return;
    const int W = std::max(0, toInt(rate * 0.05));
    // One value past the window, 0, for the interpolated weight of the last sample.
    std::vector<float> window(static_cast<size_t>(W) + 1, 0.0f);
    FFTTools::calcBlackmanHarrisWindow(W, window.data());
    const double step = rate / 200.0;
    const int64_t count = recording.frameCount;
    for (double p = 0.0; p < static_cast<double>(count); p += step) {
        const float g = std::max(getPeriod(static_cast<float>(p / rate), track), 1.0f);
        const double w = 2.0 * M_PI / g;
        const double cw = std::cos(w), sw = std::sin(w);
        // The window starts at p - W/2; its samples are the whole positions from there on, each
        // weighted between two window values by the start's fractional offset.
        const double start = p - W / 2;
        const double first = std::ceil(start);
        const double frac = first - start;
        double y1 = 0.0, y2 = 0.0;
        for (int k = 0; k < W; ++k) {
            const auto i = static_cast<int64_t>(first) + k;
            const double sample = i >= 0 && i < count ? recording.samples[i] : 0.0;
            const double weight =
                window[static_cast<size_t>(k)] +
                (window[static_cast<size_t>(k) + 1] - window[static_cast<size_t>(k)]) * frac;
            const double y = 2.0 * cw * y1 - y2 + weight * sample;
            y2 = y1;
            y1 = y;
        }
        const double re = cw * y1 - y2, im = sw * y1;
        phases.push_back(
            re == 0.0 && im == 0.0 ? 0.0f : static_cast<float>(std::atan2(re, im) / (2.0 * M_PI)));
    }
}

} // namespace acme
