/*
 * Sings by building one waveform period at a time from a voice's stored spectra and crossfading
 * each period into the next. Singer::render drives it: the phoneme timer decides when
 * phonemeChange starts a new Segment, and each wrap of the period phase makes buildPeriod ask the
 * current and previous segments for spectra, blend them and transform the result into a wave.
 * Everything that lasts between calls sits in the State that startSession creates, so a session
 * must be started before rendering. Spectra are packed, with real parts at 0 to kH and the
 * imaginary part of harmonic h at kH + h.
 */
#include "cantovox2_reference.h"

#include "base/random.h"
#include "phonetics/phoneme.h"
#include "singer/fft_tools.h"

#include <algorithm>
#include <cmath>

namespace reference {

namespace {

using acme::FFTToolsCv2;
namespace sdk = zelvar::VIMOPluginSDK;

constexpr double kMiddleC = 261.6255653005986;

// The rotation that changes nothing: every real part is 1 and every imaginary part 0.
void unit(float* s) {
    for (int i = 0; i < kN; ++i)
        s[i] = i <= kH ? 1.0f : 0.0f;
}

SFormants timesK(SFormants f, float k) {
    for (float& v : f.formants)
        v = v * k;
    return f;
}

// a + (b - a) t for the four formants and the noise value; a's flag stays.
SFormants between(const SFormants& a, const SFormants& b, float t) {
    SFormants r = a;
    for (int i = 0; i < 4; ++i)
        r.formants[i] = a.formants[i] + (b.formants[i] - a.formants[i]) * t;
    r.noise = a.noise + (b.noise - a.noise) * t;
    return r;
}

float clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Null stands for "no curve here", also for a negative or too large group, and callers test for
// it.
const float* slice(const std::vector<const float*>& list, int group) {
    if (group < 0 || static_cast<size_t>(group) >= list.size())
        return nullptr;
    return list[static_cast<size_t>(group)];
}

} // namespace

// ---- Segment player -------------------------------------------------------------------------

double Segment::length() const {
    // Position counts seconds from the diphone's start until the segment loops, then from the
    // loop's start. A segment that is not looping has a source, because start() sends one without
    // a source directly to the loop.
    if (looping)
        return seg.current.loopEnd - seg.current.loopStart;
    return seg.source->endTime - seg.source->startTime;
}

double Segment::base() const {
    return looping ? seg.current.loopStart : seg.source->startTime;
}

// Place in the voice that is blended in near the end of the diphone or loop. It reaches the loop's
// start as position reaches the length: for a loop from 2.0 to 2.5 s, position 0.45 gives 1.95.
double Segment::loopStartPosition() const {
    if (looping)
        return position + seg.current.loopStart - seg.current.loopEnd + seg.current.loopStart;
    return position + seg.source->startTime - seg.source->endTime + seg.current.loopStart +
           randomStart;
}

// Looks up the diphone and loop for the key and resets all playing state. Play begins in the
// diphone, or directly in the loop when no diphone was found or forcedLoop is set. With first set
// there is nothing to fade from, so the start margin and fade are dropped.
void Segment::start(const ContextKey& key, float pitch, const SpectralAnalysisCv2* v, bool first,
                    bool forcedLoop) {
    voice = v;
    seg = acme::PlayableSegmenttCv2{};
    v->getContextDiphone(key, seg, true, pitch);
    if (forcedLoop)
        seg.found = 0;
    startEq = endEq = false;
    // Later code follows seg.source whenever found is set, so found has to be cleared if there is
    // no source.
    if (seg.source == nullptr) {
        seg.found = 0;
    } else if (seg.found) {
        const int previousId = static_cast<int>(zelvar::xsampa2ID(key.keys[ContextKey::kPrevious].id));
        const int currentId = static_cast<int>(zelvar::xsampa2ID(key.keys[ContextKey::kCurrent].id));
        startEq = previousId > 6 && slice(seg.source->startEqualisers, seg.pitchGroup) != nullptr;
        endEq = currentId > 6 && slice(seg.source->endEqualisers, seg.pitchGroup) != nullptr;
    }
    // Phase rotations start neutral; loop splices and rotatePhases change them later.
    unit(rotation1);
    unit(rotation2);
    unit(noise);
    looping = bridgePending = zoneGuard = reverse = false;
    position = 0;
    hint = loopHint = 0;
    randomStart = 0;
    elapsed = 0;
    fadeOutAmount = 1.0;
    if (seg.current.labelFlags[0])
        randomStart = zelvar::PUrand();
    if (!seg.found) {
        position = randomStart;
        looping = true;
    }
    startMargin = v->startMargin;
    startFade = v->startFade;
    loopMargin = v->loopMargin;
    loopFade = v->loopFade;
    formantFade = v->formantFade;
    eqFadeLength = seg.found ? seg.source->endTime - seg.source->startTime : formantFade;
    if (first) {
        startMargin = 0;
        startFade = 0;
    }
    if (seg.current.labelFlags[1]) {
        loopMargin = 0;
        loopFade = 0;
    }
    // A start margin makes position negative, so reading begins a little before the segment's own
    // start: a margin of 0.02 s starts at -0.02. elapsed still counts from 0, which keeps the
    // fades independent of the margin.
    position = position - startMargin;
    // A forced loop fades in over 0.2 s, whatever the voice or the first flag set above.
    if (forcedLoop)
        startFade = static_cast<double>(0.2f);
}

void Segment::incrementTime(double dt) {
    if (voice == nullptr)
        return;
    const double L = length();
    // The blend into the loop start runs from L - loopMargin to W. With L = 0.5, margin 0.06 and
    // fade 0.04 it spans 0.44 to 0.48.
    const double W = L - loopMargin + loopFade;
    if (!looping) {
        position += dt;
        elapsed += dt;
        // Entering the blend zone asks mixSpectrumOut for one new bridge rotation. zoneGuard keeps
        // later steps in the same zone from asking again, until the wrap clears it.
        if (position >= W - loopFade && !zoneGuard) {
            bridgePending = true;
            zoneGuard = true;
        }
        if (position >= W) {
            // Carries the overshoot past W into the loop: with W = 0.48, fade 0.04 and no random
            // start, position 0.481 becomes 0.041.
            position = position - W + loopFade + randomStart;
            looping = true;
            zoneGuard = false;
            // The spectrum that was being blended in now becomes the main one, so its rotation
            // moves along with it; otherwise the phases would jump at the wrap.
            std::copy(rotation2, rotation2 + kN, rotation1);
        }
    } else if (seg.current.labelFlags[3]) {
        // This kind of loop plays back and forth, turning at each end instead of wrapping, and so
        // asks for no bridge rotation.
        elapsed += dt;
        if (!reverse) {
            position += dt;
            if (position >= L)
                reverse = true;
        } else {
            position -= dt;
            if (position <= 0)
                reverse = false;
        }
    } else {
        position = reverse ? position - dt : position + dt;
        elapsed += dt;
        if (position >= W - loopFade && !zoneGuard) {
            bridgePending = true;
            zoneGuard = true;
        }
        if (position >= W) {
            position = position - W + loopFade + randomStart;
            // A wrap inside the loop uses up the random start, so later wraps land without it. The
            // limit to W then keeps a large offset from landing past the end.
            randomStart = 0;
            zoneGuard = false;
            position = std::min(position, W);
            std::copy(rotation2, rotation2 + kN, rotation1);
        }
    }
}

namespace {
// Rises from 0 to 1 as elapsed runs through length. A length of 0 counts as a finished fade, and a
// segment without a voice gives 0.
double fadeRule(const SpectralAnalysisCv2* voice, double elapsed, double length) {
    if (voice == nullptr)
        return 0.0;
    if (length > 0 && elapsed < length)
        return elapsed / length;
    return 1.0;
}
} // namespace

double Segment::fader() const {
    return fadeRule(voice, elapsed, startFade);
}
double Segment::formantFader() const {
    return fadeRule(voice, elapsed, formantFade);
}
double Segment::eqFader() const {
    return fadeRule(voice, elapsed, eqFadeLength);
}

// Weight of the loop start in the blend zone. With length 0.5, margin 0.06 and fade 0.04, position
// 0.45 gives 0.25. A fade of 0 gives 0, so the loop start is then not mixed in at all.
double Segment::loopFader() const {
    if (voice == nullptr || loopFade <= 0)
        return 0.0;
    const double x = (position - length() + loopMargin) / loopFade;
    return x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
}

double Segment::diphoneLength() const {
    if (seg.found)
        return seg.source->endTime - seg.source->startTime;
    return formantFade;
}

double Segment::sourcePitch() {
    if (voice == nullptr)
        return kMiddleC;
    const double p1 = voice->getPitch(base() + position, hint);
    if (position <= length() - loopMargin)
        return p1;
    // Inside the zone the pitch is blended with the same weight as the spectra. The two reading
    // places keep separate hints because they lie far apart in the voice.
    const double p2 = voice->getPitch(loopStartPosition(), loopHint);
    return p1 + (p2 - p1) * loopFader();
}

SFormants Segment::formantOut() const {
    SFormants out;
    if (voice == nullptr)
        return out;
    if (!seg.found)
        return seg.currentFormants;
    // Within a diphone the formants glide from the previous phoneme's to the current one's over
    // formantFade. If just one side is given, that side is used unchanged.
    double t = formantFade > 0 ? elapsed / formantFade : 0.0;
    t = std::min(t, 1.0);
    const SFormants& from = seg.previousFormants;
    const SFormants& to = seg.currentFormants;
    if (!from.given)
        return to;
    if (to.given)
        return between(from, to, static_cast<float>(t));
    return from;
}

// Both rotations turn together, so a loop splice already under way keeps its alignment to the main
// spectrum.
void Segment::rotatePhases(const float* rotation) {
    FFTToolsCv2::complexMulTarget(rotation, kH, rotation1);
    FFTToolsCv2::complexMulTarget(rotation, kH, rotation2);
}

// Writes one period's spectrum to out, using A and B as scratch. F is the output pitch after
// spectral scaling, b the noise slope, c the noise level and D the brightness in decibels. It also
// moves state on: the pending bridge is used up, the smoothed noise changes and random numbers are
// drawn, so call it once per segment and period.
void Segment::mixSpectrumOut(const SFormants& target, float* A, float* B, float F, float b,
                             float c, float D, float* out, float* ladder) {
    // 1.
    if (voice == nullptr) {
        std::fill(out, out + kN, 0.0f);
        return;
    }
    const double L = length();
    const double at = base() + position;
    const bool zone = position > L - loopMargin;
    // 2.
    const float a = static_cast<float>(loopFader());
    const double t = formantFade > 0 ? elapsed / formantFade : 0.0;
    // 3.
    const float r = voice->getPitch(at, hint);
    // 4.
    SFormants R;
    // R holds the formants the stored frame itself has, from which the warp below moves toward the
    // target.
    if (looping) {
        R = seg.current.formants;
    } else {
        const SFormants& fa = seg.sourceFirstFormants;
        const SFormants& fb = seg.sourceSecondFormants;
        if (fa.given && fb.given)
            R = between(fa, fb, static_cast<float>(std::min(1.0, t)));
        else if (fa.given)
            R = fa;
        else
            R = fb;
    }
    // 5.
    const bool noisy = target.noise > 0.5f;
    voice->getWave(at, kH, B, hint, noisy);
    if (voice->lpcNoise != 0 && ladder != nullptr)
        voice->getFilterLadder(at, hint, ladder);
    // 6. Equalisers at the joins.
    if (!looping) {
        const float e = static_cast<float>(eqFader());
        const float* s1 = startEq ? slice(seg.source->startEqualisers, seg.pitchGroup) : nullptr;
        const float* s2 = endEq ? slice(seg.source->endEqualisers, seg.pitchGroup) : nullptr;
        // A lone start curve fades out to 1 and a lone end curve fades in from 1. With a start
        // value of 2 and e = 0.25 the factor is 2 x 0.75 + 0.25 = 1.75.
        for (int i = 0; i < kN; ++i) {
            if (s1 != nullptr && s2 != nullptr)
                B[i] *= s1[i] + (s2[i] - s1[i]) * e;
            else if (s1 != nullptr)
                B[i] *= s1[i] * (1.0f - e) + e;
            else if (s2 != nullptr)
                B[i] *= s2[i] * e + (1.0f - e);
        }
    }
    // 7. Warp to the output pitch and the target formants; the loop start in the zone.
    const float k = 1000.0f / r;
    // k turns formants in kHz into harmonic numbers of the stored frame: 0.5 at r = 200 Hz becomes
    // 2.5. The factor r / F accounts for the change from the stored pitch to the output pitch.
    FFTToolsCv2::stretchWaveFormants(B, kH, timesK(R, k), timesK(target, k), r / F, out);
    if (zone) {
        const double at2 = loopStartPosition();
        voice->getWave(at2, kH, B, loopHint, noisy);
        // The loop start has its own stored pitch, so its formants need their own k2.
        const float r2 = voice->getPitch(at2, loopHint);
        const float k2 = 1000.0f / r2;
        FFTToolsCv2::stretchWaveFormants(B, kH, timesK(seg.current.formants, k2),
                                         timesK(target, k2), r2 / F, A);
    }
    // 8.
    const bool aligned = voice->spliceMode == 0;
    // Applied before the bridge is measured, so rotation2 is matched to the spectrum as it is
    // heard, including the turns of earlier splices.
    if (aligned)
        FFTToolsCv2::complexMulTarget(rotation1, kH, out);
    if (bridgePending && zone) {
        bridgePending = false;
        if (aligned && !seg.current.labelFlags[1])
            FFTToolsCv2::getBridgeRotation(out, A, kH, rotation2);
    }
    if (zone) {
        if (aligned)
            FFTToolsCv2::complexMulTarget(rotation2, kH, A);
        for (int i = 0; i < kN; ++i)
            out[i] = out[i] + (A[i] - out[i]) * a;
    }
    // 9. Noise spectrum.
    const float v = target.noise;
    // beta is the noise share of a harmonic, growing by s per harmonic from o and becoming full
    // from harmonic N on. The huge N means no such limit.
    float s = 0.2f * b, o = 0.0f, above = 1.0f;
    long N = 999999999;
    const uint32_t mode = voice->noiseCalcMode;
    if (mode == 1) {
        s = 0.2f * b + 0.2f * v;
        // At a stored pitch of 200 Hz the noise is full from harmonic 15.
        N = static_cast<long>(3000.0f / r);
    } else if (mode == 2 || mode == 3) {
        const float limitHz = voice->getNoiseLimit(at, hint);
        // A limit of 4,000 Hz at F = 200 gives harmonic 21, but not less than the voice's lowest
        // noise harmonic.
        N = std::max(static_cast<long>(limitHz / F + 1.0f),
                     static_cast<long>(voice->lowestNoiseHarmonic));
        if (mode == 3)
            above = c * c * v + (1.0f - v);
    } else {
        o = v;
    }
    // Makes up for the noise offset: with o = 0 the gain is 1 whatever c is, and with o = 1 it
    // falls to c squared, so c = 0.5 gives 0.25.
    const float g = (1.0f - c * c) * (1.0f - o) * (1.0f - o) + c * c;
    const bool smoothed = mode < 2;
    float beta[kH + 1], omega[kH + 1];
    for (int h = 0; h <= kH; ++h) {
        beta[h] = clamp01(s * static_cast<float>(h) + o);
        // omega is how far the smoothed noise moves toward its new value each period. With o = 0
        // it reaches 1 at harmonic 5, so low harmonics change slowly and higher ones at once.
        omega[h] = clamp01(0.2f * static_cast<float>(h) + o);
        if (h >= N) {
            beta[h] = smoothed ? 1.0f : above;
            omega[h] = 1.0f;
        }
    }
    // Two draws for every harmonic, whatever its blend.
    float m1 = 0.0f, m2 = 0.0f;
    for (int h = 0; h <= kH; ++h) {
        const float x1 = zelvar::PBrandf();
        const float x2 = zelvar::PBrandf();
        // m1 and m2 follow the earlier draws and settle at half of a constant input, where x - 2m
        // is 0. They are updated after use, so a draw is not subtracted from itself.
        const float d1 = x1 - m1, d2 = x2 - m2;
        const float re = (1.0f - beta[h] + beta[h] * d1) * g;
        const float im = beta[h] * d2 * g;
        if (smoothed) {
            noise[h] = noise[h] + (re - noise[h]) * omega[h];
            // Harmonics 0 and kH have no imaginary part: kH + 0 is the real part of harmonic kH,
            // and kH + kH lies past the array.
            if (h > 0 && h < kH)
                noise[kH + h] = noise[kH + h] + (im - noise[kH + h]) * omega[h];
        } else {
            noise[h] = re;
            if (h > 0 && h < kH)
                noise[kH + h] = im;
        }
        m1 = m1 + (x1 - 2.0f * m1) * 0.18f;
        m2 = m2 + (x2 - 2.0f * m2) * 0.18f;
    }
    FFTToolsCv2::complexMulTarget(noise, kH, out);
    // 10.
    if (seg.current.labelFlags[2]) {
        // render sets fadeOutAmount to 1 for the current segment and to the current segment's
        // fader for the previous one. At amount 1 a flagged segment sinks as its own start fade
        // runs: a fader of 0.25 leaves 0.75.
        const float z = static_cast<float>(fader());
        for (int i = 0; i < kN; ++i)
            out[i] *= 1.0f - static_cast<float>(fadeOutAmount) * z;
    }
    // 11. Brightness above the fourth formant.
    if (D != 0.0f) {
        const float G = std::pow(10.0f, 0.05f * D);
        // The fourth formant as an output harmonic: 3.5 kHz at F = 200 Hz gives 17.5. The gain
        // ramps from three harmonics below i0 to four above, and harmonics beyond that get the
        // full G.
        const float q = (target.formants[3] * k) * r / F;
        const int i0 = static_cast<int>(std::floor(q));
        const float step = 0.125f * G;
        int j = i0 - 3;
        // A low formant can put the ramp's start below harmonic 0, so j climbs before it is used
        // as an index. With step 0.125, -3 becomes -1 (-1.875 truncated) and then 0.
        while (j < 0)
            j = static_cast<int>(static_cast<float>(j) + 1.0f + step);
        const float u = 1.0f - (1.0f - (q - static_cast<float>(i0))) * step;
        float factor = u;
        for (int h = j; h <= i0 + 4; ++h, factor += step)
            if (h <= kH)
                out[h] *= factor;
        for (int h = i0 + 5; h <= kH; ++h)
            out[h] *= G;
        const int jImag = j == 0 ? static_cast<int>(1.0f + step) : j;
        factor = u;
        for (int h = jImag; h <= i0 + 4; ++h, factor += step)
            if (h >= 1 && h < kH)
                out[kH + h] *= factor;
        for (int h = std::max(i0 + 5, 1); h < kH; ++h)
            out[kH + h] *= G;
    }
}

// ---- Controls -------------------------------------------------------------------------------

Controls readControls(const float* const* streams, int at, float f) {
    // Takes the controls at a single sample index. Those of the form exp2(v - 2) are neutral at 2:
    // a value of 3 doubles and 1 halves.
    const auto v = [&](int control) { return streams[control][at]; };
    const float cents = v(sdk::kCtlTimbreShift);
    const float r = std::exp2(cents / 1200.0f);
    Controls c{};
    // Key tracking has no effect at middle C, where the ratio is 1. The floor of 1e-6 keeps the
    // power finite for a pitch of 0.
    c.phonemeRate = std::exp2(v(sdk::kCtlPhonemeRate) - 2.0f) *
                    std::pow(std::max(1e-6f, f / 261.6255653f), v(sdk::kCtlRateKeyTracking));
    c.formantScale = std::exp2(v(sdk::kCtlFormantScale) - 2.0f) * r;
    c.segmentRate = std::exp2(v(sdk::kCtlSegmentRate) - 2.0f);
    c.noiseSlope = v(sdk::kCtlNoiseSlope);
    // 0.25 gives 0, which leaves the formants alone, and 0.5 gives 1, which puts them on the
    // correction curves in targetFormants.
    c.formantCorrection = 4.0f * v(sdk::kCtlFormantCorrection) - 1.0f;
    c.sourceStretch = (v(sdk::kCtlSourceStretch) - 1.0f) + cents / 1200.0f;
    c.spectralScale = v(sdk::kCtlSpectralScale) * r;
    c.ensemble = v(sdk::kCtlEnsemble);
    c.ensembleDrift = v(sdk::kCtlEnsembleDrift);
    const float g = v(sdk::kCtlGlottalSource);
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. Negative values, NaN and values from 12 up all select source 11.
    c.glottalSource = g >= 0.0f && g < 12.0f ? static_cast<int>(g) : 11;
    c.sourceKeyTracking = v(sdk::kCtlSourceKeyTracking);
    c.sourcePitchFollowing = v(sdk::kCtlSourcePitchFollowing);
    c.noiseLevel = v(sdk::kCtlNoiseLevel);
    c.brightness = v(sdk::kCtlBrightness);
    return c;
}

// ---- Singer ---------------------------------------------------------------------------------

Singer::Singer(const SpectralAnalysisCv2& voice, const acme::SpectralWaveCv2formBank& bank)
    : voice_(voice), bank_(bank), crossfadeTable_(4097), fft_(kN) {
    // The table has 4,097 entries so that render can interpolate between index 4,095 and the next
    // one. Each is a raised cosine passed through 3a^2 - 2a^3: entry 1,024 has a = 0.146 and gives
    // about 0.058. Subtracting and adding a changes nothing but the rounding.
    for (int i = 0; i <= 4096; ++i) {
        const float a = static_cast<float>(0.5 - 0.5 * std::cos(i * (1.0 / 4096.0) * 2.0 * M_PI * 0.5));
        crossfadeTable_[static_cast<size_t>(i)] = (((-2.0f * a) * a * a + (3.0f * a) * a) - a) + a;
    }
}

// Throws away the whole previous state. A null table or one with another block type leaves the
// streamer without a table. The random draws come in a fixed order, the first segment's before the
// ensemble phases, and reordering them would change the output for a given generator state.
void Singer::startSession(const acme::LyrebindPData* table) {
    st_ = std::make_unique<State>();
    State& s = *st_;
    if (table != nullptr &&
        static_cast<uint32_t>(table->header.type) == zelvar::Vimo::effect_plugin::kPhonemeTableBlock)
        s.timer.streamer.table = table;
    s.timer.rawCodes = 1;
    s.context = ContextKey{};
    s.current.start(s.context, 261.62558f, &voice_, true, false);
    if (voice_.lenghtMode > 0)
        s.timer.capMode = 1;
    s.fadeIn = 0;
    for (uint32_t& phase : s.ensemble)
        phase = static_cast<uint32_t>(zelvar::PUrand() * 4294967296.0);
    // 2^-31 brings the 32-bit noise state into the range -1 to 1. The noise seed is fixed, and the
    // read position starts at 254, the place addLadderNoise expects between batches.
    s.ladder[0] = static_cast<float>(std::ldexp(1.0, -31));
    s.noiseState = 28;
    s.noisePosition = 254u * (1u << 23);
}

void Singer::phonemeChange(float f) {
    State& s = *st_;
    // The old segment has to be saved before start() overwrites it, since buildPeriod fades out
    // from it.
    s.previous = s.current;
    s.timer.getContext(s.context);
    s.current.start(s.context, f, &voice_, s.first, false);
    if (voice_.lenghtMode == 1) {
        const double cap = std::min(0.08, s.current.diphoneLength());
        s.timer.cap = cap;
        s.timer.capKey = s.context.keys[ContextKey::kCurrent];
        const acme::PhonemeKey& key = s.timer.capKey;
        // Shortens a phoneme already under way if the cap applies to it: with a diphone of 0.05 s,
        // a remaining 0.12 s becomes 0.05. An id of -1 matches any phoneme.
        if (s.timer.capMode && (key.id == -1 || key == s.timer.current))
            s.timer.remaining = std::min(s.timer.remaining, cap);
    }
    // Asks buildPeriod for one phase alignment, which needs an earlier spectrum and so is skipped
    // before the first period.
    if (!s.first)
        s.changed = true;
}

void Singer::pitchGroupCheck(float f) {
    State& s = *st_;
    const auto& selector = voice_.segmenter.pitchSelector;
    if (selector.groups.empty() || s.current.fader() < 1.0 || s.first || s.changed)
        return;
    int group, diphoneFolder, loopUp, loopDown;
    // The group is tried about half a semitone above and below, and the loop is replaced when
    // neither result is the one playing. With a border at 300 Hz, a voice from below switches near
    // 309 Hz, so vibrato around the border does not flip it back and forth.
    selector.getPitchGroup(f * 1.029f, group, diphoneFolder, loopUp);
    selector.getPitchGroup(f * 0.972f, group, diphoneFolder, loopDown);
    const int playing = s.current.loopPitchGroup();
    if (loopUp == playing || loopDown == playing)
        return;
    s.previous = s.current;
    s.timer.getContext(s.context);
    s.current.start(s.context, f, &voice_, false, true);
}

SFormants Singer::targetFormants(const Controls& cc, bool previous) const {
    const State& s = *st_;
    SFormants T = previous ? s.previous.formantOut() : s.current.formantOut();
    const double t = s.current.formantFader();
    // In formant mode 0 both segments share one gliding target. In the other modes each segment
    // keeps its own, and buildPeriod calls this again for the previous one.
    if (voice_.formantMode == 0 && t < 1.0) {
        const SFormants Q = s.previous.formantOut();
        if (!T.given) {
            T = Q;
        } else if (Q.given) {
            const float w = static_cast<float>(1.0 - t);
            for (int i = 0; i < 4; ++i)
                T.formants[i] = T.formants[i] + (Q.formants[i] - T.formants[i]) * w;
            T.noise = T.noise + (Q.noise - T.noise) * w;
        }
    }
    const float c = cc.formantCorrection;
    float& F1 = T.formants[0];
    float& F2 = T.formants[1];
    float& F3 = T.formants[2];
    // Each correction moves a formant by the fraction c toward a parabola of its own value: with c
    // = 1, an F1 of 0.6 goes to 0.74. Work runs from F3 down because each result caps the next,
    // which keeps F1 <= F2 <= F3, with none below 0.
    const float d3 = 1000.0f * F3 - 3825.0f;
    F3 = F3 + ((d3 * d3 * -0.00033333333f + 3525.0f) * 0.001f - F3) * c;
    if (F3 < 0.0f)
        F3 = 0.0f;
    const float d2 = 1000.0f * F2 - 25000.0f;
    F2 = F2 + ((d2 * d2 * -0.000027f + 16700.0f) * 0.001f - F2) * c;
    F2 = std::max(0.0f, std::min(F2, F3));
    const float d1 = 1000.0f * F1 - 100.0f;
    F1 = F1 + ((d1 * d1 * 0.002f + 240.0f) * 0.001f - F1) * c;
    F1 = std::max(0.0f, std::min(F1, F2));
    for (float& v : T.formants)
        v *= cc.formantScale;
    return T;
}

void Singer::buildPeriod(const Controls& cc, float oddFlip, float F, uint32_t P) {
    State& s = *st_;
    // 1.
    if (!s.first) {
        // The old wave keeps its own increment and read phase, so it plays on at its old pitch
        // while the new one fades in. The new wave starts at periodPhase, the fraction of a sample
        // already past the wrap.
        s.previousIncrement = s.currentIncrement;
        s.currentIncrement = P;
        s.previousRead = s.currentRead;
        s.currentRead = s.periodPhase;
        std::copy(s.currentWave, s.currentWave + kN, s.previousWave);
    } else {
        s.previousIncrement = s.currentIncrement = P;
    }
    // 2-4.
    SFormants T = targetFormants(cc, false);
    const double a = s.current.fader();
    // The inverse is held at 100 for scales under 0.01. Formants and F take the same factor, so
    // their ratio, and with it the brightness corner, stays put.
    const float m = cc.spectralScale >= 0.01f ? 1.0f / cc.spectralScale : 100.0f;
    for (float& v : T.formants)
        v *= m;
    const bool lpc = voice_.lpcNoise != 0;
    s.current.mixSpectrumOut(T, s.scratchA, s.scratchB, F * m, cc.noiseSlope, cc.noiseLevel,
                             cc.brightness, s.spectrum, lpc ? s.ladder : nullptr);
    // 5.
    if (a < 1.0) {
        SFormants T2 = T;
        if (voice_.formantMode >= 1) {
            T2 = targetFormants(cc, true);
            for (float& v : T2.formants)
                v *= m;
        }
        float local[33];
        s.previous.mixSpectrumOut(T2, s.scratchA, s.scratchB, F * m, cc.noiseSlope,
                                  cc.noiseLevel, cc.brightness, s.previousSpectrum,
                                  lpc ? local : nullptr);
        const float w = static_cast<float>(1.0 - a);
        if (lpc)
            for (int i = 0; i < 33; ++i)
                s.ladder[i] = s.ladder[i] + (local[i] - s.ladder[i]) * w;
        if (s.changed) {
            if (voice_.spliceMode == 0) {
                // Turns the new segment's phases toward the last period's spectrum before
                // blending, so the two do not cancel. rotatePhases stores the turn for the
                // following periods, which is why this is done once per change.
                FFTToolsCv2::getBridgeRotation(s.lastSpectrum, s.spectrum, kH, s.scratchA);
                s.current.rotatePhases(s.scratchA);
                FFTToolsCv2::complexMulTarget(s.scratchA, kH, s.spectrum);
            }
            s.changed = false;
        }
        for (int i = 0; i < kN; ++i)
            s.spectrum[i] = s.spectrum[i] + (s.previousSpectrum[i] - s.spectrum[i]) * w;
    }
    // 6.
    if (oddFlip >= 1.0f)
        for (int h = 1; h <= 255; h += 2)
            s.spectrum[h] = -s.spectrum[h];
    // 7.
    std::copy(s.spectrum, s.spectrum + kN, s.lastSpectrum);
    // 8. Only harmonics strictly below the output's Nyquist frequency, h < 2^31 / P, stay.
    const double limit = 2147483648.0 / P;
    // For 440 Hz at a 48,000 Hz rate the limit is about 54.5, so harmonics 1 to 54 stay.
    for (int h = 1; h <= kH; ++h) {
        if (h < limit)
            continue;
        s.spectrum[h] = 0.0f;
        if (h < kH)
            s.spectrum[kH + h] = 0.0f;
    }
    // 9.
    if (cc.glottalSource != 0) {
        // The floor keeps the negative power finite. An octave above middle C, with key tracking 1
        // and sourceStretch 0, the stretch is 0.5.
        const float p = std::max(F / 261.62558f, 0.0001f);
        const float stretch = std::pow(p, -cc.sourceKeyTracking) * std::exp2(cc.sourceStretch);
        FFTToolsCv2::stretchWaveResize(bank_.spectrum(cc.glottalSource), 8192, kH, stretch,
                                       s.scratchA);
        FFTToolsCv2::complexMulTarget(s.scratchA, kH, s.spectrum);
    }
    // 10. Ensemble.
    const float E = cc.ensemble;
    if (E > 0.0f) {
        // Up to 0.5 a single shifted copy is added; above that six more fade in. The weights meet
        // at the switch, about 0.707 for the original and the first copy, and at E = 1 all eight
        // parts weigh about 0.354.
        const bool seven = E > 0.5f;
        const int parts = seven ? 7 : 1;
        float alpha, beta;
        if (!seven) {
            alpha = 1.0f / std::sqrt(2.0f * E + 1.0f);
            beta = 2.0f * E / std::sqrt(2.0f * E + 1.0f);
        } else {
            const float d = 2.0f * (E - 0.5f);
            const float n = std::sqrt(6.0f * d + 2.0f);
            alpha = 1.0f / n;
            beta = d / n;
        }
        float stepRe[7], stepIm[7], rotRe[7], rotIm[7];
        // Shifting a copy in time turns harmonic h by h times its phase. One sine and cosine per
        // copy are enough, because the turn is built up by one multiplication per harmonic from 1
        // at h = 0.
        for (int j = 0; j < parts; ++j) {
            const double angle = s.ensemble[j] * (2.0 * M_PI / 4294967296.0);
            stepRe[j] = static_cast<float>(std::cos(angle));
            stepIm[j] = static_cast<float>(std::sin(angle));
            rotRe[j] = 1.0f;
            rotIm[j] = 0.0f;
        }
        for (int h = 0; h < kH; ++h) {
            const float zr = s.spectrum[h], zi = h > 0 ? s.spectrum[kH + h] : 0.0f;
            // z e^(i h phi_j)
            float cr[7], ci[7];
            for (int j = 0; j < parts; ++j) {
                cr[j] = zr * rotRe[j] - zi * rotIm[j];
                ci[j] = zr * rotIm[j] + zi * rotRe[j];
            }
            float nr, ni;
            if (!seven) {
                nr = alpha * zr + beta * cr[0];
                ni = alpha * zi + beta * ci[0];
            } else {
                float br = 0.0f, bi = 0.0f;
                for (int j = 1; j < 7; ++j) {
                    br += cr[j];
                    bi += ci[j];
                }
                nr = alpha * (zr + cr[0]) + beta * br;
                ni = alpha * (zi + ci[0]) + beta * bi;
            }
            s.spectrum[h] = nr;
            if (h > 0)
                s.spectrum[kH + h] = ni;
            for (int j = 0; j < parts; ++j) {
                const float re = rotRe[j] * stepRe[j] - rotIm[j] * stepIm[j];
                rotIm[j] = rotRe[j] * stepIm[j] + rotIm[j] * stepRe[j];
                rotRe[j] = re;
            }
        }
    }
    // 11. Drift.
    const double r = static_cast<double>(cc.ensembleDrift) * 4294967296.0;
    const double rates[7] = {0.0107, -0.0107, 0.0057, -0.0057, 0.0031, 0.0095, -0.0146};
    for (int j = 0; j < 7; ++j) {
        // A drift of 1 moves the first copy by 0.0107 of a turn per period, even while the
        // ensemble is off. Going through int64_t makes negative steps wrap modulo 2^32, as the
        // phases do.
        const double x = rates[j] < 0 ? -std::round(-rates[j] * r) : std::round(rates[j] * r);
        s.ensemble[j] += static_cast<uint32_t>(static_cast<int64_t>(x));
    }
    // 12-13.
    const float scale = (F / 261.62558f) / 512.0f;
    // Level rises with pitch: 1/512 at middle C, 1/256 an octave higher. lastSpectrum was saved
    // before this, so the alignment works on unscaled spectra.
    for (float& v : s.spectrum)
        v *= scale;
    fft_.do_ifft_ext_buffer(s.spectrum, s.currentWave, s.scratchA);
    // 14.
    if (s.first)
        std::copy(s.currentWave, s.currentWave + kN, s.previousWave);
    // Cleared last, because the copy above gives the first period an identical wave on both sides
    // of the crossfade.
    s.first = false;
}

float Singer::latticeSample() {
    State& s = *st_;
    const float* K = s.ladder;
    float* S = s.lattice;
    float e = static_cast<float>(s.noiseState) * K[0];
    float f[33];
    for (int j = 32; j >= 1; --j) {
        e = e - K[j] * S[j];
        f[j] = e;
    }
    // Runs downward so that each S[j] is read before it is overwritten with its new value.
    for (int j = 31; j >= 1; --j)
        S[j + 1] = S[j] + K[j] * f[j];
    S[1] = f[1];
    // The arithmetic is unsigned because it is meant to wrap, and signed overflow would be
    // undefined.
    s.noiseState = static_cast<int32_t>(static_cast<uint32_t>(s.noiseState) * 1103515245u + 12345u);
    return f[1];
}

void Singer::addLadderNoise(float* out, int n, float level, float sampleRate, float spectralScale) {
    State& s = *st_;
    // Noise samples to step per output sample, held as fixed point with 23 fraction bits. A voice
    // rate of 24,000 Hz played at 48,000 with scale 1 gives 0.5, or 4,194,304. The cap of 128
    // keeps a single step within one refill.
    const double x = static_cast<double>(spectralScale) * voice_.voiceSampleRate / sampleRate;
    uint32_t u = x > 128.0 ? (1u << 30) : static_cast<uint32_t>(x * 8388608.0);
    if (u == 0)
        u = 1;
    // Counts the new noise samples that m output samples use up. Between batches the read index is
    // 254, the last one with a right neighbour in the buffer.
    const auto needed = [&](int m) {
        return static_cast<long>((static_cast<uint64_t>(s.noisePosition) + uint64_t(m) * u) >> 23) -
               254;
    };
    int done = 0;
    while (done < n) {
        int m = 1;
        // Takes the longest batch whose refill of at most 254 samples still leaves room for the
        // two carried over.
        while (done + m < n && needed(m + 1) <= 254)
            ++m;
        const long g = needed(m);
        if (g > 0) {
            const float b254 = s.noiseBuffer[254], b255 = s.noiseBuffer[255];
            // The last two samples move down with the read position, since interpolation continues
            // between them.
            s.noiseBuffer[254 - g] = b254;
            s.noiseBuffer[255 - g] = b255;
            for (long i = 256 - g; i <= 255; ++i)
                s.noiseBuffer[i] = latticeSample() * level;
            s.noisePosition -= static_cast<uint32_t>(g) << 23;
        }
        for (int i = 0; i < m; ++i) {
            const uint32_t j = s.noisePosition >> 23;
            const float t = static_cast<float>(s.noisePosition & 0x7FFFFF) * (1.0f / 8388608.0f);
            out[done + i] += s.noiseBuffer[j] + (s.noiseBuffer[j + 1] - s.noiseBuffer[j]) * t;
            s.noisePosition += u;
        }
        done += m;
    }
}

// Fills out with frames samples and needs a started session, at least one frame and a pitch f
// above 0. A voice with fewer than two frames gives silence and leaves the state untouched.
void Singer::render(const float* const* streams, int frames, double rate, float f, float oddFlip,
                    bool keyBelowTwo, float* out) {
    State& s = *st_;
    if (voice_.frames.size() < 2) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    const double T = 1.0 / rate;
    const float position = streams[sdk::kCtlLyricPosition][frames - 1];
    if (s.timer.setSequenceIndex(position, keyBelowTwo))
        phonemeChange(f);
    const auto cubic = [](const float* w, uint32_t phase) {
        // The top 9 bits of the phase choose one of 512 samples and the low 23 are the fraction.
        // The modulo joins the period's end to its start.
        const uint32_t j = phase >> 23;
        const float t = static_cast<float>(phase & 0x7FFFFF) * (1.0f / 8388608.0f);
        const float ym1 = w[(j + 511) % 512], y0 = w[j], y1 = w[(j + 1) % 512], y2 = w[(j + 2) % 512];
        return y0 + (y1 - y0) * (3 * t * t - 2 * t * t * t) +
               0.5f * (y1 - ym1) * (t * t * t - 2 * t * t + t) + 0.5f * (y2 - y0) * (t * t * t - t * t);
    };
    for (int done = 0; done < frames;) {
        // Controls, pitch and increments are held for blocks of up to 64 samples.
        const int n = std::min(64, frames - done);
        const Controls cc = readControls(streams, done, f);
        double p = s.current.sourcePitch();
        const double a = s.current.fader();
        if (a < 1.0)
            p = p + (1.0 - a) * (s.previous.sourcePitch() - p);
        // A following of 0 ignores the recording's pitch. At 0.5, a source an octave above middle
        // C raises f by a factor of about 1.414.
        const float F = std::pow(static_cast<float>(p / 261.6255653), cc.sourcePitchFollowing) * f;
        // 2^32 is one period: 480 Hz at 48,000 Hz steps by a hundredth of that and wraps about
        // every 100 samples.
        const uint32_t P = static_cast<uint32_t>(F * T * 4294967296.0);
        uint32_t X = static_cast<uint32_t>(std::pow(F / 125.0, 1.0 - voice_.windowKeytrack) *
                                           voice_.windowSquarify * 125.0 * T * 4294967296.0);
        // The crossfade may be faster than the period but not slower, so it can finish before the
        // next wave replaces this one. With windowKeytrack 0, X is windowSquarify times P.
        if (X < P)
            X = P;
        const double S = static_cast<double>(cc.phonemeRate) * cc.segmentRate;
        int lastStart = 0;
        const auto advance = [&](double dt) {
            if (s.timer.incrementTime(cc.phonemeRate * dt))
                phonemeChange(f);
        };
        for (int i = 0; i < n; ++i) {
            // Added in 64 bits and held at the maximum, so a finished crossfade stays finished
            // instead of wrapping to the old wave.
            s.crossfade = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t(s.crossfade) + X, 0xFFFFFFFFu));
            const uint32_t before = s.periodPhase;
            s.periodPhase += P;
            // An unsigned sum smaller than before means the phase wrapped and a period begins. The
            // first sample of a session forces one.
            if (s.periodPhase < before || s.first) {
                const double dt = (i - lastStart) * T;
                lastStart = i;
                // Starts the crossfade at the part of a sample since the wrap: a phase of P / 4
                // gives X / 4.
                s.crossfade = static_cast<uint32_t>(std::llround(double(s.periodPhase) * X / P));
                // Time moves before the period is built, so a phoneme change or a new pitch group
                // is heard in this very period. The segments advance by S, the timer by the
                // phoneme rate alone.
                advance(dt);
                pitchGroupCheck(f);
                s.current.incrementTime(dt * S);
                s.previous.incrementTime(dt * S);
                s.current.fadeOutAmount = 1.0;
                s.previous.fadeOutAmount = s.current.fader();
                buildPeriod(cc, oddFlip, F, P);
            }
            s.previousRead += s.previousIncrement;
            s.currentRead += s.currentIncrement;
            const float prev = cubic(s.previousWave, s.previousRead);
            const float cur = cubic(s.currentWave, s.currentRead);
            const uint32_t c = s.crossfade;
            const float w = crossfadeTable_[c >> 20] +
                            (crossfadeTable_[(c >> 20) + 1] - crossfadeTable_[c >> 20]) *
                                static_cast<float>(c & 0xFFFFF) * (1.0f / 1048576.0f);
            // A session fades in over 2 ms, which is 96 samples at 48,000 Hz.
            s.fadeIn = std::min(1.0f, s.fadeIn + static_cast<float>(T / 0.002));
            out[done + i] = s.fadeIn * (prev + (cur - prev) * w);
        }
        if (voice_.lpcNoise != 0)
            addLadderNoise(out + done, n, cc.noiseLevel, static_cast<float>(rate), cc.spectralScale);
        // Counts the time since the last period start, or the whole block if there was none. The
        // next block starts again from lastStart = 0, so no time is lost or counted twice.
        const double dt = (n - lastStart) * T;
        advance(dt);
        s.current.incrementTime(dt * S);
        s.previous.incrementTime(dt * S);
        s.current.fadeOutAmount = 1.0;
        s.previous.fadeOutAmount = s.current.fader();
        done += n;
    }
}

} // namespace reference
