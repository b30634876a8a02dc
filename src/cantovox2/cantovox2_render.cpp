// Session start and the render loop: sub-blocks, control records, the scheduling of pitch
// periods, segment switching and the read-out of the synthesised periods.

#include "cantovox2/cantovox2.h"

#include "base/random.h"
#include "base/vector_clones.h"
#include "singer/float4.h"
#include "singer/render_session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

// Eight-float vectors pass only between always-inlined helpers (see singer/float4.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace acme {

namespace {

using zelvar::VIMOPluginSDK::RenderingSession;
namespace sdk = zelvar::VIMOPluginSDK;

constexpr float kMiddleC = 261.6255653f;
constexpr double kTwo32 = 4294967296.0;

// Cantovox 2 reads every stream the engine starts.
constexpr auto kReadStreams = [] {
    std::array<int, std::size(sdk::kNeutralSessionControls)> streams{};
    for (size_t i = 0; i < streams.size(); ++i)
        streams[i] = sdk::kNeutralSessionControls[i].control;
    return streams;
}();

// A period's wave at a phase: cubic through the four samples around it, read from the padded
// copy (Cantovox2Session::currentRead) so that read[j..j+3] are the neighbours of sample j.
[[gnu::always_inline]] inline float cubicRead(const float* read, uint32_t phase) {
    const float* y = read + (phase >> 23);
    const float t = static_cast<float>(phase & 0x7FFFFF) * (1.0f / 8388608.0f);
    const float ym1 = y[0], y0 = y[1], y1 = y[2], y2 = y[3];
    const float t2 = t * t, t3 = t2 * t;
    return y0 + (y1 - y0) * (3.0f * t2 - 2.0f * t3) + 0.5f * (y1 - ym1) * (t3 - 2.0f * t2 + t) +
           0.5f * (y2 - y0) * (t3 - t2);
}

typedef uint32_t UInt8 __attribute__((vector_size(32)));

// cubicRead at eight phases.
[[gnu::always_inline]] inline Float8 cubicRead8(const float* read, UInt8 phase) {
    const UInt8 j = phase >> 23;
    const float* rows[8];
    for (int m = 0; m < 8; ++m)
        rows[m] = read + j[m];
    Float8 y[4];
    transpose8x4(rows, y);
    const Float8 t = __builtin_convertvector(Int8(phase & 0x7FFFFF), Float8) * (1.0f / 8388608.0f);
    const Float8 t2 = t * t, t3 = t2 * t;
    return y[1] + (y[2] - y[1]) * (3.0f * t2 - 2.0f * t3) +
           0.5f * (y[2] - y[0]) * (t3 - 2.0f * t2 + t) + 0.5f * (y[3] - y[1]) * (t3 - t2);
}

// Reads out `count` samples in which no period starts: the period clock and the crossfade move
// on by P and X a sample (the crossfade stopping at its end), both periods are read at their
// own steps, crossfaded through the table and faded in. Eight floats must be readable from
// every place of the table.
ZV_VECTOR_CLONES
void readOut(Cantovox2Session& s, const float* __restrict table, uint32_t X, uint32_t P,
             float fadeStep, float* __restrict out, int count) {
    const float* __restrict previous = s.previousRead;
    const float* __restrict current = s.currentRead;
    uint32_t crossfade = s.crossfadePosition, a = s.previousReadPhase, b = s.currentReadPhase;
    const uint32_t stepA = s.previousIncrement, stepB = s.currentIncrement;
    float fadeIn = s.fadeIn;
    int i = 0;
    // Once faded in (the fade stays at 1), eight samples at a time.
    if (fadeIn == 1.0f && fadeStep >= 0.0f) {
        const UInt8 steps = {1, 2, 3, 4, 5, 6, 7, 8};
        for (; i + 8 <= count; i += 8) {
            UInt8 c;
            if (uint64_t{crossfade} + 8 * uint64_t{X} <= 0xFFFFFFFFu) {
                c = crossfade + steps * X;
                crossfade += 8 * X;
            } else {
                // The crossfade reaches its end in these eight samples.
                uint32_t at[8];
                for (uint32_t& v : at) {
                    crossfade = crossfade > 0xFFFFFFFFu - X ? 0xFFFFFFFFu : crossfade + X;
                    v = crossfade;
                }
                __builtin_memcpy(&c, at, sizeof c);
            }
            const Float8 prev = cubicRead8(previous, a + steps * stepA);
            const Float8 cur = cubicRead8(current, b + steps * stepB);
            a += 8 * stepA;
            b += 8 * stepB;
            const UInt8 lo = c >> 20;
            const float* rows[8];
            for (int m = 0; m < 8; ++m)
                rows[m] = table + lo[m];
            Float8 t[4]; // t[0] and t[1]: the table at and after each place
            transpose8x4(rows, t);
            const Float8 w = t[0] + (t[1] - t[0]) *
                                        __builtin_convertvector(Int8(c & 0xFFFFF), Float8) *
                                        (1.0f / 1048576.0f);
            store8(out + i, prev + (cur - prev) * w);
        }
    }
    for (; i < count; ++i) {
        crossfade = crossfade > 0xFFFFFFFFu - X ? 0xFFFFFFFFu : crossfade + X;
        a += stepA;
        b += stepB;
        const float prev = cubicRead(previous, a);
        const float cur = cubicRead(current, b);
        const uint32_t ti = crossfade >> 20;
        const float w = table[ti] + (table[ti + 1] - table[ti]) *
                                        static_cast<float>(crossfade & 0xFFFFF) *
                                        (1.0f / 1048576.0f);
        fadeIn = std::min(1.0f, fadeIn + fadeStep);
        out[i] = fadeIn * (prev + (cur - prev) * w);
    }
    s.crossfadePosition = crossfade;
    s.periodPhase += static_cast<uint32_t>(count) * P;
    s.previousReadPhase = a;
    s.currentReadPhase = b;
    s.fadeIn = fadeIn;
}

} // namespace

void readControls(const float* const* streams, int at, float f, Cantovox2CCs& cc) {
    using namespace sdk;
    const float cents = streamValue(streams, kCtlTimbreShift, at, 0.0f, -12000.0f, 12000.0f);
    const float r = std::exp2(cents / 1200.0f);
    const float q = streamValue(streams, kCtlRateKeyTracking, at, 0.0f, -16.0f, 16.0f);
    const float keyRatio = std::max(1e-6f, f / kMiddleC);
    cc.phonemeRate =
        std::exp2(streamValue(streams, kCtlPhonemeRate, at, 2.0f, -14.0f, 18.0f) - 2.0f) *
        std::min(std::pow(keyRatio, q), 1e6f);
    cc.formantScale =
        std::exp2(streamValue(streams, kCtlFormantScale, at, 2.0f, -14.0f, 18.0f) - 2.0f) * r;
    cc.segmentRate =
        std::exp2(streamValue(streams, kCtlSegmentRate, at, 2.0f, -14.0f, 18.0f) - 2.0f);
    cc.noiseSlope = streamValue(streams, kCtlNoiseSlope, at, 0.0f, -1000.0f, 1000.0f);
    cc.formantCorrection =
        4.0f * streamValue(streams, kCtlFormantCorrection, at, 0.25f, -1000.0f, 1000.0f) - 1.0f;
    cc.sourceStretch =
        streamValue(streams, kCtlSourceStretch, at, 1.0f, -16.0f, 16.0f) - 1.0f + cents / 1200.0f;
    cc.spectralScale = streamValue(streams, kCtlSpectralScale, at, 1.0f, -1000.0f, 1000.0f) * r;
    cc.lyricPosition = streams[kCtlLyricPosition][at];
    cc.ensemble = streamValue(streams, kCtlEnsemble, at, 0.0f, -1000.0f, 1000.0f);
    cc.ensembleDrift = streamValue(streams, kCtlEnsembleDrift, at, 0.0f, -1.0f, 1.0f);
    const float g = streams[kCtlGlottalSource][at];
    // Truncated toward zero; anything above 11, negative or not a number selects 11.
    cc.glottalSource = g >= 0.0f && g < 12.0f ? static_cast<uint32_t>(g) : 11u;
    cc.sourceKeyTracking = streamValue(streams, kCtlSourceKeyTracking, at, 0.0f, -16.0f, 16.0f);
    cc.timbreShift = r;
    cc.sourcePitchFollowing =
        streamValue(streams, kCtlSourcePitchFollowing, at, 0.0f, -16.0f, 16.0f);
    cc.rateKeyTracking = q;
    cc.noiseLevel = streamValue(streams, kCtlNoiseLevel, at, 1.0f, -1000.0f, 1000.0f);
    cc.brightness = streamValue(streams, kCtlBrightness, at, 0.0f, -120.0f, 120.0f);
}

Cantovox2Session* Cantovox2::sessionState(RenderingSession* session) {
    return std::launder(reinterpret_cast<Cantovox2Session*>(session->pluginState));
}

void Cantovox2::startSession(RenderingSession* rs, const char* /*text*/) {
    if (rs == nullptr)
        return;
    Cantovox2Session* s = new (rs->pluginState) Cantovox2Session();
    rs->started = 1;
    const auto* table = rs->phonemeTable;
    if (table != nullptr && static_cast<uint32_t>(table->header.type) ==
                                zelvar::Vimo::effect_plugin::kPhonemeTableBlock)
        s->timer.streamer.table = table;
    s->timer.rawCodes = 1;
    s->context = ContextKey{};
    // The voice draws its random numbers from a generator of its own, started on the seed of
    // the process-wide one: nothing shared or per-thread is touched while rendering.
    s->random.seed(zelvar::PsrandSeed());
    s->current.start(s->context, 261.62558f, &voice_, true, false, s->random);
    if (voice_.lenghtMode > 0)
        s->timer.capMode = 1;
    s->fadeIn = 0.0f;
    for (uint32_t& phase : s->ensemblePhases)
        phase = static_cast<uint32_t>(s->random.urand() * kTwo32);
    std::fill(std::begin(s->lattice), std::end(s->lattice), 0.0f);
    std::fill(std::begin(s->ladder), std::end(s->ladder), 0.0f);
    s->ladder[0] = 1.0f / 2147483648.0f;
    s->noiseState = 28;
    s->noisePosition = 254u << 23;
    std::fill(std::begin(s->noiseBuffer), std::end(s->noiseBuffer), 0.0f);
}

void Cantovox2::endSession(RenderingSession* /*session*/) {}

void Cantovox2::phonemeChange(Cantovox2Session& s, float frequency) {
    s.previous = s.current;
    s.timer.getContext(s.context);
    s.current.start(s.context, frequency, &voice_, s.firstPeriod != 0, false, s.random);
    if (voice_.lenghtMode == 1) {
        const double cap = std::min(0.08, s.current.getDiphoneLength());
        s.timer.cap = cap;
        s.timer.capKey = s.context.keys[ContextKey::kCurrent];
        if (s.timer.capMode && (s.timer.capKey.id == -1 || s.timer.capKey == s.timer.current))
            s.timer.remaining = std::min(s.timer.remaining, cap);
    }
    if (!s.firstPeriod)
        s.phonemeChanged = 1;
}

void Cantovox2::pitchGroupCheck(Cantovox2Session& s, float frequency) {
    const auto& selector = voice_.segmenter.pitchSelector;
    if (selector.groups.empty() || s.current.getFader() < 1.0 || s.firstPeriod || s.phonemeChanged)
        return;
    int group, diphoneFolder, loopFolder;
    const int up = selector.getPitchGroup(frequency * 1.029f, group, diphoneFolder, loopFolder);
    const int down = selector.getPitchGroup(frequency * 0.972f, group, diphoneFolder, loopFolder);
    const int playing = s.current.getLoopPitchGroup();
    if (up == playing || down == playing)
        return;
    s.previous = s.current;
    s.timer.getContext(s.context);
    s.current.start(s.context, frequency, &voice_, false, true, s.random);
}

bool Cantovox2::render(RenderingSession* rs, int32_t frames) {
    if (rs == nullptr || rs->output == nullptr)
        return false;
    if (!ready_ || voice_.frames.size() < 2) {
        if (frames > 0)
            std::fill(rs->output, rs->output + frames, 0.0f);
        return false;
    }
    if (frames <= 0)
        return true;
    float* out = rs->output;
    // A session the engine filled badly (missing streams, no sample rate, a note frequency of
    // 0 or not a number, never started) sings nothing rather than reading or dividing by it.
    const float f = static_cast<float>(rs->frequencyFactor2 * rs->frequencyFactor1);
    if (!sessionUsable(rs, kReadStreams) || !std::isfinite(f) || !(f > 0.0f)) {
        std::fill(out, out + frames, 0.0f);
        return true;
    }
    Cantovox2Session& s = *sessionState(rs);
    const double rate = rs->sampleRate;
    const double T = 1.0 / rate;
    const float* const* streams = rs->controls;

    const float position = streams[sdk::kCtlLyricPosition][frames - 1];
    if (s.timer.setSequenceIndex(position, *rs->keyState < 2))
        phonemeChange(s, f);

    const float* table = crossfadeRead_.data();
    const float fadeStep = static_cast<float>(T / 0.002);
    const double windowKeytrack = voice_.windowKeytrack, windowSquarify = voice_.windowSquarify;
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
        const double xf = std::pow(F / 125.0, 1.0 - windowKeytrack) * windowSquarify * 125.0 * T;
        uint32_t X = phaseIncrement(std::isfinite(xf) ? xf : 0.0);
        if (X < P)
            X = P;
        const double S = static_cast<double>(cc.phonemeRate) * cc.segmentRate;

        int lastStart = 0;
        for (int i = 0; i < n;) {
            // The samples before the next period starts are read out in one run.
            int run = n - i;
            if (s.firstPeriod)
                run = 0;
            else if (P > 0)
                run = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(run),
                                                          (0xFFFFFFFFu - s.periodPhase) / P));
            if (run > 0) {
                readOut(s, table, X, P, fadeStep, out + done + i, run);
                i += run;
                continue;
            }
            // A period starts: the crossfade restarts from the period clock.
            s.periodPhase += P;
            const double dt = (i - lastStart) * T;
            lastStart = i;
            const uint64_t c = (uint64_t{s.periodPhase} * X + P / 2) / P;
            s.crossfadePosition = c > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
            if (s.timer.incrementTime(cc.phonemeRate * dt))
                phonemeChange(s, f);
            pitchGroupCheck(s, f);
            s.current.incrementTime(dt * S);
            s.previous.incrementTime(dt * S);
            s.current.setFadeOutAmount(1.0);
            s.previous.setFadeOutAmount(s.current.getFader());
            generateWaveform(s, cc, *rs, 0.0, F, P);
            // The first sample of the new period, read as the run reads the others.
            readOut(s, table, 0, 0, fadeStep, out + done + i, 1);
            ++i;
        }
        if (voice_.lpcNoise != 0)
            mixLadderNoise(s, out + done, n, cc.noiseLevel, static_cast<float>(rate),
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
