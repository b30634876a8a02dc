// The render loop: sub-blocks, control values, the scheduling of pitch periods, segment changes
// and the read-out of the period buffers, joined by the crossfade that follows the main phase.

#include "base/vector_clones.h"
#include "cantovox/float8.h"
#include "cantovox/veltrane.h"
#include "singer/render_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace acme {

namespace {

using zelvar::VIMOPluginSDK::RenderingSession;
namespace sdk = zelvar::VIMOPluginSDK;

constexpr float kMiddleC = 261.6255653f;

// The sixteen streams the first generation reads (brightness, the seventeenth, is not).
constexpr int kReadStreams[] = {
    sdk::kCtlPhonemeRate,   sdk::kCtlFormantScale,         sdk::kCtlSegmentRate,
    sdk::kCtlNoiseSlope,    sdk::kCtlFormantCorrection,    sdk::kCtlSourceStretch,
    sdk::kCtlSpectralScale, sdk::kCtlLyricPosition,        sdk::kCtlEnsemble,
    sdk::kCtlEnsembleDrift, sdk::kCtlGlottalSource,        sdk::kCtlSourceKeyTracking,
    sdk::kCtlTimbreShift,   sdk::kCtlSourcePitchFollowing, sdk::kCtlRateKeyTracking,
    sdk::kCtlNoiseLevel,
};

// Catmull-Rom read of a 512-sample period at a phase (9 bits of index, 23 of fraction).
[[gnu::always_inline]] inline float cubicRead(const float* wave, uint32_t phase) {
    const uint32_t j = phase >> 23;
    const float t = static_cast<float>(phase & 0x7FFFFF) * (1.0f / 8388608.0f);
    const float y0 = wave[(j - 1) & 511], y1 = wave[j], y2 = wave[(j + 1) & 511],
                y3 = wave[(j + 2) & 511];
    const float t2 = t * t, t3 = t2 * t;
    return y1 + (y2 - y1) * (3.0f * t2 - 2.0f * t3) + (y3 - y1) * (t3 - t2) * 0.5f +
           (y2 - y0) * (t3 - 2.0f * t2 + t) * 0.5f;
}

// cubicRead at eight phases, from a wrapped buffer (see VeltraneSession): one load brings the
// four values around each phase, and a transpose makes them the four taps.
[[gnu::always_inline]] inline void cubicRead8(const float* wrapped, const Uint8& phase,
                                              Float8& out) {
    const Uint8 j = phase >> 23;
    uint32_t at[8];
    std::memcpy(at, &j, sizeof at);
    Float8 y0, y1, y2, y3, t;
    taps8(wrapped, at, y0, y1, y2, y3);
    lowBits8(phase, 0x7FFFFF, t);
    t *= 1.0f / 8388608.0f;
    const Float8 t2 = t * t, t3 = t2 * t;
    out = y1 + (y2 - y1) * (3.0f * t2 - 2.0f * t3) + (y3 - y1) * (t3 - t2) * 0.5f +
          (y2 - y0) * (t3 - 2.0f * t2 + t) * 0.5f;
}

// Reads out `count` samples in which no period starts: the main phase moves on by `increment` a
// sample, both buffers are read at their own steps and crossfaded through the table by the main
// phase, and the voice fades in.
ZV_VECTOR_CLONES
void readOut(VeltraneSession& s, const float* __restrict table, uint32_t increment, float fadeStep,
             float* __restrict out, int count) {
    const float* __restrict bufferA = s.bufferA;
    const float* __restrict bufferB = s.bufferB;
    uint32_t phase = s.mainPhase, a = s.phaseA, b = s.phaseB;
    const uint32_t stepA = s.incrementA, stepB = s.incrementB;
    float fadeIn = s.fadeIn;
    int i = 0;
    // Once faded in (the fade stays at 1), eight samples at a time.
    if (fadeIn == 1.0f && fadeStep >= 0.0f && count >= 8) {
        const Uint8 lane = {1, 2, 3, 4, 5, 6, 7, 8};
        Uint8 p = phase + increment * lane, pa = a + stepA * lane, pb = b + stepB * lane;
        for (; i + 8 <= count; i += 8) {
            Float8 va, vb, t0, t1, f;
            cubicRead8(s.wrappedA, pa, va);
            cubicRead8(s.wrappedB, pb, vb);
            // The crossfade follows the main phase through the squeezed curve.
            const Uint8 k = p >> 20;
            uint32_t at[8];
            std::memcpy(at, &k, sizeof at);
            pairs8(table, at, t0, t1);
            lowBits8(p, 0xFFFFF, f);
            const Float8 x = t0 + (t1 - t0) * f * (1.0f / 1048576.0f);
            store8(out + i, va + (vb - va) * x);
            phase = p[7];
            a = pa[7];
            b = pb[7];
            p += 8 * increment;
            pa += 8 * stepA;
            pb += 8 * stepB;
        }
    }
    for (; i < count; ++i) {
        phase += increment;
        a += stepA;
        b += stepB;
        const float va = cubicRead(bufferA, a);
        const float vb = cubicRead(bufferB, b);
        // The crossfade follows the main phase through the squeezed curve.
        const uint32_t k = phase >> 20;
        const float x = table[k] + (table[k + 1] - table[k]) * static_cast<float>(phase & 0xFFFFF) *
                                       (1.0f / 1048576.0f);
        fadeIn = std::min(1.0f, fadeIn + fadeStep);
        out[i] = fadeIn * (va + (vb - va) * x);
    }
    s.mainPhase = phase;
    s.phaseA = a;
    s.phaseB = b;
    s.fadeIn = fadeIn;
}

} // namespace

void readVeltraneCCs(const float* const* streams, int at, float f, VeltraneCCs& cc) {
    using namespace sdk;
    const float cents = streamValue(streams, kCtlTimbreShift, at, 0.0f, -12000.0f, 12000.0f);
    const float centsFactor = std::exp2(cents / 1200.0f);
    const float timeKey = streamValue(streams, kCtlRateKeyTracking, at, 0.0f, -16.0f, 16.0f);
    cc.timeRate = std::exp2(streamValue(streams, kCtlPhonemeRate, at, 2.0f, -14.0f, 18.0f) - 2.0f) *
                  std::min(std::pow(std::max(1e-6f, f / kMiddleC), timeKey), 1e6f);
    cc.formantScale =
        std::exp2(streamValue(streams, kCtlFormantScale, at, 2.0f, -14.0f, 18.0f) - 2.0f) *
        centsFactor;
    cc.segmentSpeed =
        std::exp2(streamValue(streams, kCtlSegmentRate, at, 2.0f, -14.0f, 18.0f) - 2.0f);
    cc.breathiness = streamValue(streams, kCtlNoiseSlope, at, 0.0f, -1000.0f, 1000.0f);
    cc.formantCorrection =
        4.0f * streamValue(streams, kCtlFormantCorrection, at, 0.25f, -1000.0f, 1000.0f) - 1.0f;
    cc.glottalStretch =
        streamValue(streams, kCtlSourceStretch, at, 1.0f, -16.0f, 16.0f) - 1.0f + cents / 1200.0f;
    cc.tractScale =
        streamValue(streams, kCtlSpectralScale, at, 1.0f, -1000.0f, 1000.0f) * centsFactor;
    cc.pitchFollow = streamValue(streams, kCtlSourcePitchFollowing, at, 0.0f, -16.0f, 16.0f);
    cc.ensembleAmount = streamValue(streams, kCtlEnsemble, at, 0.0f, -1000.0f, 1000.0f);
    cc.ensembleRate = streamValue(streams, kCtlEnsembleDrift, at, 0.0f, -1.0f, 1.0f);
    const float g = streams[kCtlGlottalSource][at];
    // Truncated toward zero; negative, 12 and above, or not a number select table 11.
    cc.glottalTable = g >= 0.0f && g < 12.0f ? static_cast<uint32_t>(g) : 11u;
    cc.glottalKeyTracking = streamValue(streams, kCtlSourceKeyTracking, at, 0.0f, -16.0f, 16.0f);
    cc.centsFactor = centsFactor;
    cc.timeKeyTracking = timeKey;
    cc.noiseGain = streamValue(streams, kCtlNoiseLevel, at, 1.0f, -1000.0f, 1000.0f);
}

void Veltrane::segmentChange(VeltraneSession& s) const {
    s.previous = s.current;
    s.timer.getContext(s.context);
    s.current.start(s.context, &db_, s.firstPeriod != 0, s.random);
    s.current.previousLoopEq = s.previous.playable.segment.loopEq;
    if (db_.lenghtMode == 1) {
        const double d = std::min(0.08, s.current.getDiphoneLength());
        s.timer.cap = d;
        s.timer.capKey = s.context.keys[ContextKey::kCurrent];
        if (s.timer.capMode && (s.timer.capKey.id == -1 || s.timer.capKey == s.timer.current))
            s.timer.remaining = std::min(s.timer.remaining, d);
    }
    if (!s.firstPeriod)
        s.segmentChanged = 1;
}

bool Veltrane::render(RenderingSession* rs, int32_t frames) {
    if (rs == nullptr || rs->output == nullptr)
        return false;
    if (!ready_ || db_.frames.size() < 2 || crossfade_.size() != kCrossfadeTableSize) {
        if (frames > 0)
            std::fill(rs->output, rs->output + frames, 0.0f);
        return false;
    }
    if (frames <= 0)
        return true;
    float* out = rs->output;
    // A note frequency of 0 or not a number, or a sample rate of 0 or not a number, would stall
    // the period clock or poison every value: such a voice is silent.
    const float f = static_cast<float>(rs->frequencyFactor2 * rs->frequencyFactor1);
    if (!sessionUsable(rs, kReadStreams) || !std::isfinite(f) || !(f > 0.0f)) {
        std::fill(out, out + frames, 0.0f);
        return true;
    }
    VeltraneSession& s = *sessionState(rs);
    const double rate = rs->sampleRate;
    const float dt = static_cast<float>(1.0 / rate);
    const float fadeStep = dt / 0.002f;
    const float* const* streams = rs->controls;

    const float position = streams[sdk::kCtlLyricPosition][frames - 1];
    if (s.timer.setSequenceIndex(position, *rs->keyState <= 1))
        segmentChange(s);

    const float* table = crossfade_.data();
    VeltraneCCs cc;
    for (int done = 0; done < frames;) {
        const int n = std::min(64, frames - done);
        readVeltraneCCs(streams, done, f, cc);
        cc.position = position;

        double sp = s.current.getSourcePitch();
        const double fader = s.current.getFader();
        if (fader < 1.0)
            sp += (s.previous.getSourcePitch() - sp) * (1.0 - fader);
        float w = f * std::pow(static_cast<float>(sp / kMiddleC), cc.pitchFollow);
        if (!std::isfinite(w) || !(w > 0.0f))
            w = f;
        const uint32_t increment = phaseIncrement(static_cast<double>(w) / rate);
        const double segmentRate = static_cast<double>(cc.timeRate) * cc.segmentSpeed;

        const auto advance = [&](int samples) {
            const double t = samples * static_cast<double>(dt);
            if (s.timer.incrementTime(t * cc.timeRate))
                segmentChange(s);
            s.current.incrementTime(t * segmentRate);
            s.previous.incrementTime(t * segmentRate);
            s.current.setFadeOutAmount(1.0);
            s.previous.setFadeOutAmount(s.current.getFader());
        };

        int lastStart = 0;
        for (int i = 0; i < n;) {
            // The samples before the next period starts are read out in one run.
            int run = n - i;
            if (s.firstPeriod)
                run = 0;
            else if (increment > 0)
                run = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(run),
                                                          (0xFFFFFFFFu - s.mainPhase) / increment));
            if (run > 0) {
                readOut(s, table, increment, fadeStep, out + done + i, run);
                i += run;
                continue;
            }
            s.mainPhase += increment;
            advance(i - lastStart);
            lastStart = i;
            generateWaveform(s, cc, *rs, 0.0, w, increment);
            // The first sample of the new period, read as the run reads the others.
            readOut(s, table, 0, fadeStep, out + done + i, 1);
            ++i;
        }
        if (db_.lpcNoise != 0)
            mixLadderNoise(s, out + done, n, cc.noiseGain, static_cast<float>(rate), cc.tractScale);
        advance(n - lastStart);
        done += n;
    }
    return true;
}

} // namespace acme
