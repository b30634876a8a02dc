/*
 * Tracks the pitch period of a recording every 10 ms and measures the phase of that period every 5
 * ms. calcPeriodTrack takes its decimation, window length and lag range from plan, looks for the
 * strongest lag of each frame, corrects octave errors and then accepts or rejects the result by
 * comparing two neighbouring periods. Lags inside a frame count decimated samples, whereas the
 * finished track counts samples at the recording's own rate. calcPhaseTrack reads that track
 * through getPeriod, so the period track has to be built first.
 */
#include "singer/compiler/pitch_track.h"

#include "platform/fft/fft_real.h"
#include "singer/fft_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace acme {

namespace {

constexpr float kSilence = 0.001953125f; // RMS below 1/512
// Least correlation between the period before and the period after a frame's time for the period
// to be accepted.
constexpr float kConfirmation = 0.82f;
constexpr double kForgetAfter = 1.0; // seconds without an accepted period

// Samples at whole positions start, start + step, ...: what the cubic chunk reader gives there
// (the sample itself, 0 outside 1 <= x < count - 2), without its interpolation.
void wholeSampleChunk(const float* samples, int count, int64_t start, int step, int n, float* out) {
    // The position is 64-bit and may start negative, since the chunk of an early frame begins
    // before the recording.
    int64_t x = start;
    for (int i = 0; i < n; ++i, x += step)
        out[i] = x >= 1 && x < count - 2 ? samples[x] : 0.0f;
}

// Gives 0 near and beyond the ends, and for NaN, so checkForOctave can let its positions run past
// the buffer.
float linearAt(const float* v, int length, float x) {
    if (!(x >= 2.0f) || x >= static_cast<float>(length - 3))
        return 0.0f;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return v[i] + (v[i + 1] - v[i]) * f;
}

} // namespace

// At 44100 Hz with bounds 50 and 500 the rate halves twice to 11025 and the decimation is 4. Eight
// periods at 50 Hz need 1764 values, so the length becomes 2048, and the lags run from 22 to 220.
// The bounds may come in either order.
PitchTrackAnalysisCv2::Plan PitchTrackAnalysisCv2::plan(double rate, double f1, double f2) {
    Plan p;
    double ra = rate;
    while (ra >= 20000.0)
        ra *= 0.5;
    p.analysisRate = ra;
    p.decimation = std::max(1, static_cast<int>(std::floor(rate / ra)));
    const double fmin = std::min(f1, f2), fmax = std::max(f1, f2);
    // A lower bound above 50 Hz doesn't shorten the window, and one below 10 Hz doesn't lengthen
    // it further.
    const double need = 8.0 * ra / std::clamp(fmin, 10.0, 50.0);
    int length = 2;
    while (length < need)
        length *= 2;
    p.length = length;
    const int h = length / 2;
    const double whole = std::floor(ra);
    p.maxLag = std::min(static_cast<int>(std::floor(whole / std::max(fmin, 10.0))), h);
    p.minLag = std::max(static_cast<int>(std::floor(whole / std::min(fmax, 22050.0))), 4);
    return p;
}

// The weights are flat, 1 up to and including length / 2 and 0 above, whatever the rate.
void PitchTrackAnalysisCv2::calcTilt(int length, double, float* weights) {
    for (int i = 0; i < length; ++i)
        weights[i] = i <= length / 2 ? 1.0f : 0.0f;
}

// Adds in, stretched along the lag axis by factor and scaled by gain, so a peak at lag 100 lands
// on 200 for factor 2. The two arrays must not overlap, because out[j] is written before in[j] is
// read.
void PitchTrackAnalysisCv2::addLoweredPass(int length, float* out, const float* in, int factor,
                                           float gain) {
    if (gain == 0.0f || factor < 1)
        return;
    const float k = static_cast<float>(factor);
    // j runs through the stretch of each input value m in turn, without a division per value.
    for (int m = 0, j = 0; j < length; ++m) {
        const float a = in[m];
        const float next = m + 1 < length ? in[m + 1] : a;
        for (int step = 0; step < factor && j < length; ++step, ++j)
            out[j] += gain * (a + (next - a) * static_cast<float>(step) / k);
    }
}

// Subtracts stretched copies of the curve from itself, which removes the peaks that a true period
// repeats at its multiples. With r[100] = 1 and r[200] = 0.9, the copy stretched by 2 puts 1 at
// lag 200 and the difference clips to 0, while lag 100 survives if r[50] is small. Lag 0 vanishes
// as well, since the gains sum to 1.7. All copies must come from the clipped r before any
// subtraction, hence the scratch array.
void PitchTrackAnalysisCv2::enhanceAutocorrelation(int length, float* r, float* s) {
    for (int j = 0; j < length; ++j) {
        r[j] = std::max(r[j], 0.0f);
        s[j] = 0.0f;
    }
    addLoweredPass(length, s, r, 2, 1.0f);
    addLoweredPass(length, s, r, 3, 0.5f);
    addLoweredPass(length, s, r, 5, 0.1f);
    addLoweredPass(length, s, r, 7, 0.1f);
    for (int j = 0; j < length; ++j)
        r[j] = std::max(r[j] - s[j], 0.0f);
}

// Compares the signal with itself half a period earlier. If it already repeats there, a and b
// agree and the sums outweigh the differences: a = b = 1 adds 4 to s1 and nothing to s2. A larger
// factor makes halving more likely, and the threshold keeps pure silence from passing.
bool PitchTrackAnalysisCv2::checkForOctave(int length, const float* w, float period, float factor,
                                           float threshold) {
    const float half = period / 2.0f;
    float s1 = 0.0f, s2 = 0.0f;
    for (float x2 = static_cast<float>(length / 2); x2 <= static_cast<float>(length) + half;
         x2 += 1.0f) {
        const float a = linearAt(w, length, x2 - half), b = linearAt(w, length, x2);
        s1 += (a + b) * (a + b);
        s2 += (a - b) * (a - b);
    }
    return s1 * factor * factor > s2 + threshold;
}

void PitchTrackAnalysisCv2::calcPeriodTrack(const PseudoHaf& rec, std::vector<float>& track,
                                            double f1, double f2, double octaveFactor) {
    track.clear();
    const double rate = rec.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate) || rec.samples == nullptr || rec.frameCount <= 0)
        return;
    const Plan pl = plan(rate, f1, f2);
    const int L = pl.length, h = L / 2, d = pl.decimation;
    const double fmin = std::min(f1, f2);
    // The chunk readers take an int count, so longer recordings are capped just below the int
    // limit.
    const int count = static_cast<int>(std::min<int64_t>(rec.frameCount, INT32_MAX - 4));

    std::vector<float> window(static_cast<size_t>(L)), weights(static_cast<size_t>(L));
    std::vector<float> buf(static_cast<size_t>(L)), spec(static_cast<size_t>(L));
    std::vector<float> corr(static_cast<size_t>(L)), scratch(static_cast<size_t>(L));
    std::vector<float> pair(512);
    FFTToolsCv2::calcBlackmanHarrisWindow(L, window.data());
    calcTilt(L, pl.analysisRate, weights.data());
    FFTReal fft(L, FFTReal::Planning::Reproducible);

    // A last of -1 means that no period is known. From mark onwards the entries are then
    // placeholders, to be filled once a period is accepted or the recording ends.
    float last = -1.0f;
    size_t mark = 0;
    double lastAccepted = 0.0;
    size_t sinceAccepted = 0;
    const double step = rate / 100.0;
    for (int64_t i = 0;; ++i) {
        // Multiplying by the frame number keeps a fractional step, such as 110.25 samples at 11025
        // Hz, from gathering rounding error.
        const double t = static_cast<double>(i) * step;
        if (!(t < static_cast<double>(rec.frameCount)))
            break;
        // Starts half a window early, counted in undecimated samples, so that the window is
        // centred on t.
        wholeSampleChunk(rec.samples, count, static_cast<int64_t>(std::floor(t)) - int64_t{h} * d,
                         d, L, buf.data());
        FFTToolsCv2::windowSampleBuffer(window.data(), L, buf.data());
        // After more than a second without an accepted period the old one is dropped. Entries
        // already written keep it; later ones wait for the next period.
        if (last > 0.0f && t / rate - lastAccepted > kForgetAfter) {
            last = -1.0f;
            mark = track.size();
        }
        bool accepted = false;
        float P = 0.0f;
        if (FFTToolsCv2::getWaveRmsVolume(L, buf.data()) >= kSilence) {
            fft.do_fft(spec.data(), buf.data());
            FFTToolsCv2::complexMulTarget(weights.data(), h, spec.data());
            FFTToolsCv2::applyPowerNorm(h, 0.666f, spec.data());
            fft.do_ifft(spec.data(), corr.data());
            enhanceAutocorrelation(L, corr.data(), scratch.data());
            float position = 0.0f, value = 0.0f;
            FFTToolsCv2::getPeak(corr.data() + pl.minLag, pl.maxLag - pl.minLag, position, value);
            // The peak position counts from minLag: with minLag 22, position 78.5 means lag 100.5.
            float p = std::max(static_cast<float>(pl.minLag) + position, 4.0f);
            if (checkForOctave(L, buf.data(), p, static_cast<float>(octaveFactor), 1e-12f))
                p *= 0.5f;
            P = p * static_cast<float>(d);
            // Resamples two periods to 512 values, the first 256 covering the period before t and
            // the rest the one after it. Both halves are thus compared point by point whatever the
            // length of P.
            FFTToolsCv2::getSampleChunk(rec.samples, count, std::floor(t) - P, 2.0 * P / 512.0, 512,
                                        pair.data());
            accepted = FFTToolsCv2::getWaveCorrelation(256, pair.data(), pair.data() + 256) >=
                       kConfirmation;
        }
        if (!accepted) {
            track.push_back(last);
            ++sinceAccepted;
            continue;
        }
        if (last <= 0.0f) {
            std::fill(track.begin() + static_cast<ptrdiff_t>(mark), track.end(), P);
        } else {
            // The later half of a short gap moves to the new period: of five missed frames the
            // first three keep the old value and the last two take P.
            const size_t k = std::min(sinceAccepted / 2, track.size());
            std::fill(track.end() - static_cast<ptrdiff_t>(k), track.end(), P);
        }
        last = P;
        mark = track.size();
        track.push_back(P);
        lastAccepted = t / rate;
        sinceAccepted = 0;
    }
    if (last <= 0.0f) {
        // Where no period was found, use the period of the lowest pitch the tracker considers
        // (a value in samples, like every other entry).
        const float fill = static_cast<float>(rate / std::max(fmin, 10.0));
        std::fill(track.begin() + static_cast<ptrdiff_t>(std::min(mark, track.size())), track.end(),
                  fill);
    }
}

// The track has 100 entries a second, so 0.125 s lies halfway between entries 12 and 13. Negative
// times and NaN give the first entry, an empty track gives 0, and the test against the last index
// keeps track[k + 1] in range.
float PitchTrackAnalysisCv2::getPeriod(float seconds, const std::vector<float>& track) {
    if (track.empty())
        return 0.0f;
    const float i = seconds * 100.0f;
    if (!(i >= 0.0f))
        return track.front();
    if (i >= static_cast<float>(track.size() - 1))
        return track.back();
    const size_t k = static_cast<size_t>(i);
    const float f = i - static_cast<float>(k);
    return track[k] + (track[k + 1] - track[k]) * f;
}

// Runs a Goertzel recurrence at the period's frequency over a 50 ms window centred on each 5 ms
// step.
void PitchTrackAnalysisCv2::calcPhaseTrack(const PseudoHaf& rec, const std::vector<float>& periods,
                                           std::vector<float>& track) {
    track.clear();
    const double rate = rec.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate) || rec.samples == nullptr || periods.empty())
        return;
    const int W = static_cast<int>(rate * 0.05);
    if (W < 2)
        return;
    // The extra zero at the end lets the interpolation below read window[k + 1] at the last k.
    std::vector<float> window(static_cast<size_t>(W) + 1, 0.0f);
    FFTToolsCv2::calcBlackmanHarrisWindow(W, window.data());
    const double step = rate / 200.0;
    for (int64_t n = 0;; ++n) {
        const double t = static_cast<double>(n) * step;
        if (!(t < static_cast<double>(rec.frameCount)))
            break;
        const float P = getPeriod(static_cast<float>(t / rate), periods);
        // The floor of one sample avoids dividing by an unusable period.
        const double w = 2.0 * M_PI / std::max(P, 1.0f);
        const double c = std::cos(w), sn = std::sin(w);
        // The window is centred on t, but only whole samples can be read. If the left edge lies at
        // -661.5, the first sample is -661 and the window is read 0.5 further in.
        const double startPos = std::floor(t - W / 2.0) + 1.0;
        const double frac = startPos - (t - W / 2.0);
        double y1 = 0.0, y2 = 0.0;
        for (int k = 0; k < W; ++k) {
            const int64_t m = static_cast<int64_t>(startPos) + k;
            // Skipping is the same as feeding zeros while the state is still zero. Past the end
            // zeros must really be fed, because each step turns the phase.
            if (m < 0)
                continue;
            const float x = m < rec.frameCount ? rec.samples[m] : 0.0f;
            const double wv =
                window[static_cast<size_t>(k)] +
                (window[static_cast<size_t>(k) + 1] - window[static_cast<size_t>(k)]) * frac;
            const double y = 2.0 * c * y1 - y2 + wv * x;
            y2 = y1;
            y1 = y;
        }
        const double re = c * y1 - y2, im = sn * y1;
        // With the arguments in this order the value is 0 where re is 0 and im positive; it stays
        // within half a turn either way.
        track.push_back(
            re == 0.0 && im == 0.0 ? 0.0f : static_cast<float>(std::atan2(re, im) / (2.0 * M_PI)));
    }
}

// Writes a 0 for each 5 ms step, on the same time grid as calcPhaseTrack, without looking at the
// samples or periods.
void PitchTrackAnalysisCv2::calcNoiseTrack(const PseudoHaf& rec, const std::vector<float>&,
                                           std::vector<float>& track) {
    track.clear();
    const double rate = rec.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    const double step = rate / 200.0;
    for (int64_t n = 0; static_cast<double>(n) * step < static_cast<double>(rec.frameCount); ++n)
        track.push_back(0.0f);
}

} // namespace acme
