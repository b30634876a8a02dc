// The render loop: sub-blocks, control records, the scheduling of pitch periods, segment
// switching and the read-out of the synthesised periods, joined by the period-phase crossfade.

#include "cantovox/veltrane.h"

#include <algorithm>
#include <cmath>

namespace acme {

namespace {

using zelvar::VIMOPluginSDK::RenderingSession;
namespace sdk = zelvar::VIMOPluginSDK;

constexpr double kTwo32 = 4294967296.0;

// An increment of F × T × 2^32, kept inside one period of at least two samples.
uint32_t phaseIncrement(double cyclesPerSample) {
    const double v = cyclesPerSample * kTwo32;
    if (!(v >= 1.0))
        return 1;
    return static_cast<uint32_t>(std::min(v, kTwo32 / 2.0));
}

// Catmull-Rom read of a 512-value period at a 9.23 fixed-point phase.
float cubicRead(const float* wave, uint32_t phase) {
    const uint32_t j = phase >> 23;
    const float t = static_cast<float>(phase & 0x7FFFFF) * (1.0f / 8388608.0f);
    const float ym1 = wave[(j - 1) & 511], y0 = wave[j], y1 = wave[(j + 1) & 511],
                y2 = wave[(j + 2) & 511];
    const float t2 = t * t, t3 = t2 * t;
    return y0 + (y1 - y0) * (3.0f * t2 - 2.0f * t3) + 0.5f * (y1 - ym1) * (t3 - 2.0f * t2 + t) +
           0.5f * (y2 - y0) * (t3 - t2);
}

bool sessionUsable(const RenderingSession* rs) {
    if (rs->output == nullptr || rs->keyState == nullptr || rs->started != 1)
        return false;
    for (const auto& d : sdk::kNeutralSessionControls)
        if (rs->controls[d.control] == nullptr)
            return false;
    return std::isfinite(rs->sampleRate) && rs->sampleRate >= 1.0;
}

} // namespace

void Veltrane::phonemeChange(Cantovox2Session& s, float frequency) {
    const SpectralAnalysisCv2& v = voice();
    s.previous = s.current;
    s.timer.getContext(s.context);
    s.current.start(s.context, frequency, &v, s.firstPeriod != 0, false);
    if (v.lenghtMode == 1) {
        const double cap = std::min(0.08, s.current.getDiphoneLength());
        s.timer.cap = cap;
        s.timer.capKey = s.context.keys[ContextKey::kCurrent];
        if (s.timer.capMode && (s.timer.capKey.id == -1 || s.timer.capKey == s.timer.current))
            s.timer.remaining = std::min(s.timer.remaining, cap);
    }
    if (!s.firstPeriod)
        s.phonemeChanged = 1;
}

bool Veltrane::render(RenderingSession* rs, int32_t frames) {
    if (rs == nullptr || rs->output == nullptr)
        return false;
    const SpectralAnalysisCv2& v = voice();
    if (v.frames.size() < 2 || crossfade_.size() != kCrossfadeTableSize) {
        if (frames > 0)
            std::fill(rs->output, rs->output + frames, 0.0f);
        return false;
    }
    if (frames <= 0)
        return true;
    float* out = rs->output;
    // A session the engine filled badly sings nothing rather than reading or dividing by it.
    const float f = static_cast<float>(rs->frequencyFactor2 * rs->frequencyFactor1);
    if (!sessionUsable(rs) || !std::isfinite(f) || !(f > 0.0f)) {
        std::fill(out, out + frames, 0.0f);
        return true;
    }
    Cantovox2Session& s = *Cantovox2::sessionState(rs);
    const double rate = rs->sampleRate;
    const double T = 1.0 / rate;
    const float* const* streams = rs->controls;

    // The lyric position is read once per block, at its last sample.
    const float position = streams[sdk::kCtlLyricPosition][frames - 1];
    if (s.timer.setSequenceIndex(position, *rs->keyState < 2))
        phonemeChange(s, f);

    const float* table = crossfade_.data();
    Cantovox2CCs cc;
    for (int done = 0; done < frames;) {
        const int n = std::min(64, frames - done);
        readControls(streams, done, f, cc);

        double p = s.current.getSourcePitch();
        const double a = s.current.getFader();
        if (a < 1.0)
            p += (1.0 - a) * (s.previous.getSourcePitch() - p);
        const float follow = std::pow(static_cast<float>(p / 261.6255653), cc.sourcePitchFollowing);
        float F = follow * f;
        if (!std::isfinite(F) || !(F > 0.0f))
            F = f;
        const uint32_t P = phaseIncrement(F * T);
        const double S = static_cast<double>(cc.phonemeRate) * cc.segmentRate;

        int lastStart = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t before = s.periodPhase;
            s.periodPhase += P;
            if (s.periodPhase < before || s.firstPeriod) {
                const double dt = (i - lastStart) * T;
                lastStart = i;
                if (s.timer.incrementTime(cc.phonemeRate * dt))
                    phonemeChange(s, f);
                s.current.incrementTime(dt * S);
                s.previous.incrementTime(dt * S);
                s.current.setFadeOutAmount(1.0);
                s.previous.setFadeOutAmount(s.current.getFader());
                synth_.generateWaveform(s, cc, *rs, 0.0, F, P);
            }
            s.previousReadPhase += s.previousIncrement;
            s.currentReadPhase += s.currentIncrement;
            const float prev = cubicRead(s.previousWave, s.previousReadPhase);
            const float cur = cubicRead(s.currentWave, s.currentReadPhase);
            // The crossfade position is the top 12 bits of the period's own phase.
            const float w = table[s.periodPhase >> 20];
            s.fadeIn = std::min(1.0f, s.fadeIn + static_cast<float>(T / 0.002));
            out[done + i] = s.fadeIn * (prev + (cur - prev) * w);
        }
        if (v.lpcNoise != 0)
            synth_.mixLadderNoise(s, out + done, n, cc.noiseLevel, static_cast<float>(rate),
                                  cc.spectralScale);
        const double dt = (n - lastStart) * T;
        if (s.timer.incrementTime(cc.phonemeRate * dt))
            phonemeChange(s, f);
        s.current.incrementTime(dt * S);
        s.previous.incrementTime(dt * S);
        s.current.setFadeOutAmount(1.0);
        s.previous.setFadeOutAmount(s.current.getFader());
        done += n;
    }
    return true;
}

} // namespace acme
