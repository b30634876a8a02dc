/*
 * Turns a recorded diphone or loop into one half-complex spectrum per pitch period. start() has to
 * run first: it looks up the segment, fills the phase and noise arrays, which have no initial
 * values, and copies the voice's margins and fades. After that incrementTime() moves the position
 * and decides when the diphone gives way to the loop, while mixSpectrumOut() reads that state to
 * build a frame. The two cooperate at the crossfade: incrementTime() raises bridgePending,
 * mixSpectrumOut() answers by working out rotation2, and incrementTime() copies that to rotation1
 * when the crossfade ends.
 */
#include "cantovox2/spectral_segment.h"

#include "base/random.h"
#include "base/vector_clones.h"
#include "phonetics/phoneme.h"
#include "singer/fft_tools.h"
#include "singer/noise_draws.h"

#include <algorithm>
#include <cmath>

namespace acme {

namespace {

constexpr double kMiddleC = 261.6255653005986;

SFormants scaledFormants(SFormants f, float k) {
    for (float& v : f.formants)
        v *= k;
    return f;
}

// Starts from a copy of a, so fields that are not interpolated, such as `given`, come from a. t is
// not limited here, so callers cap it at 1; formants 0.6 and 1.0 with t = 0.25 give 0.7.
SFormants blendFormants(const SFormants& a, const SFormants& b, float t) {
    SFormants r = a;
    for (int i = 0; i < 4; ++i)
        r.formants[i] = a.formants[i] + (b.formants[i] - a.formants[i]) * t;
    r.noise = a.noise + (b.noise - a.noise) * t;
    return r;
}

} // namespace

// Sets real parts 0 to 256 to 1 and the 255 imaginary parts behind them to 0, so multiplying a
// full 512-value spectrum by it changes nothing.
void SpectralSegmentCv2::setUnit(float* spectrum) const {
    std::fill(spectrum, spectrum + kValues, 0.0f);
    std::fill(spectrum, spectrum + kValues / 2 + 1, 1.0f);
}

// Uses the same test as baseTime(); the two must agree, or position would be measured against one
// span and added to the start of another.
double SpectralSegmentCv2::length() const {
    if (looping || segment.source == nullptr)
        return segment.current.loopEnd - segment.current.loopStart;
    return segment.source->endTime - segment.source->startTime;
}

double SpectralSegmentCv2::baseTime() const {
    if (looping || segment.source == nullptr)
        return segment.current.loopStart;
    return segment.source->startTime;
}

// Recording time of the frame that fades in. It lies as far from loopStart as position lies from
// the end of the current span: a loop from 2.0 to 3.0 at position 0.95 gives 0.95 + 2.0 - 3.0 +
// 2.0 = 1.95.
double SpectralSegmentCv2::loopStartPosition() const {
    const double loopStart = segment.current.loopStart;
    if (looping || segment.source == nullptr)
        return position + loopStart - segment.current.loopEnd + loopStart;
    return position + segment.source->startTime - segment.source->endTime + loopStart + randomStart;
}

// Measures from elapsed, not position, because position can start below zero and wraps in a loop.
// 0.05 s into a 0.2 s fade gives 0.25; a zero length counts as finished and gives 1.
double SpectralSegmentCv2::fadeOf(double fadeLength) const {
    if (voice == nullptr)
        return 0.0;
    if (fadeLength > 0.0 && elapsed < fadeLength)
        return elapsed / fadeLength;
    return 1.0;
}

double SpectralSegmentCv2::getFader() const {
    return fadeOf(startFade);
}

double SpectralSegmentCv2::getFormantFade() const {
    return fadeOf(formantFade);
}

double SpectralSegmentCv2::getEqFade() const {
    return fadeOf(eqFadeLength);
}

// With a length of 1.0, a loopMargin of 0.1 and a loopFade of 0.05, this rises from 0 at position
// 0.90 to 1 at 0.95.
double SpectralSegmentCv2::getLoopFade() const {
    if (voice == nullptr || !(loopFade > 0.0))
        return 0.0;
    return std::clamp((position - length() + loopMargin) / loopFade, 0.0, 1.0);
}

double SpectralSegmentCv2::getDiphoneLength() const {
    if (segment.found && segment.source != nullptr)
        return segment.source->endTime - segment.source->startTime;
    return formantFade;
}

// Sets every playback field, so a used record can be started again without clearing. `found` is
// settled first because looping, the equaliser flags and eqFadeLength all follow from it; a forced
// loop clears it even when the lookup gave a diphone.
void SpectralSegmentCv2::start(const ContextKey& key, float pitch, const SpectralAnalysisCv2* v,
                               bool first, bool forcedLoop, zelvar::RandomStream& random) {
    voice = v;
    segment = PlayableSegmenttCv2{};
    if (v != nullptr)
        v->getContextDiphone(key, segment, true, pitch);
    if (forcedLoop)
        segment.found = 0;
    startEq = 0;
    endEq = 0;
    if (segment.source == nullptr) {
        segment.found = 0;
    } else if (segment.found) {
        const size_t group = static_cast<size_t>(std::max(segment.pitchGroup, 0));
        const auto& starts = segment.source->startEqualisers;
        const auto& ends = segment.source->endEqualisers;
        // mixSpectrumOut() indexes these tables with the same group and no bounds check, so a flag
        // may be set only when its entry exists.
        startEq = zelvar::xsampa2ID(key.keys[ContextKey::kPrevious].id) > 6 &&
                  group < starts.size() && starts[group] != nullptr;
        endEq = zelvar::xsampa2ID(key.keys[ContextKey::kCurrent].id) > 6 && group < ends.size() &&
                ends[group] != nullptr;
    }
    setUnit(rotation1);
    setUnit(rotation2);
    setUnit(noise);
    looping = 0;
    bridgePending = 0;
    zoneGuard = 0;
    reverse = 0;
    position = 0.0;
    hint = 0;
    loopHint = 0;
    randomStart = 0.0;
    elapsed = 0.0;
    fadeOutAmount = 1.0;
    if (segment.current.labelFlags[0])
        randomStart = random.urand();
    if (!segment.found) {
        position = randomStart;
        looping = 1;
    }
    if (v != nullptr) {
        startMargin = v->startMargin;
        startFade = v->startFade;
        loopMargin = v->loopMargin;
        loopFade = v->loopFade;
        formantFade = v->formantFade;
    } else {
        startMargin = startFade = loopMargin = loopFade = formantFade = 0.0;
    }
    eqFadeLength =
        segment.found ? segment.source->endTime - segment.source->startTime : formantFade;
    // Has to come before position is moved back by startMargin: a first segment gets no lead-in,
    // whereas a margin of 0.03 starts a diphone at -0.03.
    if (first) {
        startMargin = 0.0;
        startFade = 0.0;
    }
    if (segment.current.labelFlags[1]) {
        loopMargin = 0.0;
        loopFade = 0.0;
    }
    position -= startMargin;
    // Comes last so that it also replaces the zero fade of a first segment.
    if (forcedLoop)
        startFade = static_cast<double>(0.2f);
}

void SpectralSegmentCv2::incrementTime(double dt) {
    if (voice == nullptr || !std::isfinite(dt))
        return;
    const double l = length();
    if (!looping) {
        position += dt;
        elapsed += dt;
        // The crossfade is complete at w and begins at w - loopFade: length 1.0, margin 0.1 and
        // fade 0.05 give 0.95 and 0.90, the same bounds as in getLoopFade(). zoneGuard lets
        // bridgePending be raised once per pass, so the rotation is not worked out anew in
        // mid-fade.
        const double w = l - loopMargin + loopFade;
        if (position >= w - loopFade && !zoneGuard) {
            bridgePending = 1;
            zoneGuard = 1;
        }
        if (position >= w) {
            // Continue in the loop at the matching place (the length changes with `looping`).
            position = position - w + loopFade + randomStart;
            looping = 1;
            zoneGuard = 0;
            // The loop is the main frame from now on and keeps the rotation it was faded in with.
            std::copy(rotation2, rotation2 + kValues, rotation1);
        }
        return;
    }
    if (segment.current.labelFlags[3]) { // back and forth
        elapsed += dt;
        // The direction turns after the step, so position can pass an end by up to one step: with
        // length 1.0 and dt 0.02, 0.99 goes to 1.01 and then back to 0.99.
        if (!reverse) {
            position += dt;
            if (position >= l)
                reverse = 1;
        } else {
            position -= dt;
            if (position <= 0.0)
                reverse = 0;
        }
        return;
    }
    position += reverse ? -dt : dt;
    elapsed += dt;
    const double w = l - loopMargin + loopFade;
    if (position >= w - loopFade && !zoneGuard) {
        bridgePending = 1;
        zoneGuard = 1;
    }
    if (position >= w) {
        position = position - w + loopFade + randomStart;
        randomStart = 0.0;
        zoneGuard = 0;
        // A step longer than the loop can leave position beyond w even after the wrap; the cap
        // bounds it and the next forward step wraps again.
        position = std::min(position, w);
        std::copy(rotation2, rotation2 + kValues, rotation1);
    }
}

// Follows the crossfade of mixSpectrumOut(): pitches of 200 and 220 Hz at a loop fade of 0.5 give
// 210. The two read positions keep separate hints because they lie in different places of the
// recording.
double SpectralSegmentCv2::getSourcePitch() {
    if (voice == nullptr)
        return kMiddleC;
    const double p1 = voice->getPitch(baseTime() + position, hint);
    if (position <= length() - loopMargin)
        return p1;
    const double p2 = voice->getPitch(loopStartPosition(), loopHint);
    return p1 + (p2 - p1) * getLoopFade();
}

// When both sides of a diphone are given, the result moves from the previous to the current
// formants over formantFade; when only one is given, it holds throughout.
SFormants SpectralSegmentCv2::getFormantOut() const {
    SFormants out = SFormants::neutral();
    if (voice == nullptr)
        return out;
    if (!segment.found) // a loop alone
        return segment.currentFormants;
    const SFormants& prev = segment.previousFormants;
    const SFormants& cur = segment.currentFormants;
    const double t = formantFade > 0.0 ? std::min(1.0, elapsed / formantFade) : 0.0;
    if (!prev.given)
        return cur;
    if (cur.given)
        return blendFormants(prev, cur, static_cast<float>(t));
    return prev;
}

// Both rotations get the same turn, so the relation between the main frame and the loop-start
// frame survives a crossfade in progress.
void SpectralSegmentCv2::rotatePhases(int n, const float* rotation) {
    FFTToolsCv2::complexMulTarget(rotation, n / 2, rotation1);
    FFTToolsCv2::complexMulTarget(rotation, n / 2, rotation2);
}

namespace {

// True when no harmonic of the noise spectrum takes a random part: the blend is 0 below the
// noise limit and the limit lies past the last harmonic (or blends nothing above it). The draws
// would then only be multiplied by 0, so the harmonics are not worked through; the draws are
// still taken, two per harmonic, because the voice's sequence decides what every later draw (a
// random loop start, the next period's noise) gives.
bool noiseFree(int harmonics, float slope, float offset, int limit, float above) {
    // The blend is linear in the harmonic number, so its maximum lies at harmonic 0 or at the last
    // one, and checking these two is enough.
    const float steepest = std::max(offset, slope * static_cast<float>(harmonics) + offset);
    return steepest <= 0.0f && (limit > harmonics || above == 0.0f);
}

} // namespace

// Moves the buffer towards this period's noise instead of replacing it, so the caller must keep it
// between periods. Each harmonic covers the share omega of the distance: with offset 0 and below
// `limit`, harmonic 1 moves 20% and harmonics from 5 up take the new value whole.
ZV_VECTOR_CLONES
void SpectralSegmentCv2::calcNoiseSmoothed(float* spectrum, int harmonics, float slope,
                                           float offset, int limit, float /*above*/, float gain,
                                           zelvar::RandomStream& random) const {
    if (noiseFree(harmonics, slope, offset, limit, 1.0f)) {
        random.skip(2 * (harmonics + 1));
        for (int k = 0; k <= harmonics; ++k) {
            const float omega = std::clamp(0.2f * static_cast<float>(k) + offset, 0.0f, 1.0f);
            spectrum[k] += (gain - spectrum[k]) * omega;
            if (k > 0 && k < harmonics)
                spectrum[harmonics + k] -= spectrum[harmonics + k] * omega;
        }
        return;
    }
    NoiseDraws draws(random);
    float d1[NoiseDraws::kRun], d2[NoiseDraws::kRun], beta[NoiseDraws::kRun],
        omega[NoiseDraws::kRun];
    for (int k0 = 0; k0 <= harmonics; k0 += NoiseDraws::kRun) {
        const int n = std::min(NoiseDraws::kRun, harmonics + 1 - k0);
        draws.next(n, d1, d2);
        for (int j = 0; j < n; ++j) {
            const int k = k0 + j;
            beta[j] = std::clamp(slope * static_cast<float>(k) + offset, 0.0f, 1.0f);
            omega[j] = std::clamp(0.2f * static_cast<float>(k) + offset, 0.0f, 1.0f);
            // From `limit` on, omega 1 drops the old value and beta 1 leaves only the random part.
            if (k >= limit)
                beta[j] = omega[j] = 1.0f;
        }
        float* re = spectrum + k0;
        for (int j = 0; j < n; ++j)
            re[j] += ((1.0f - beta[j] + beta[j] * d1[j]) * gain - re[j]) * omega[j];
        // Bins 0 and `harmonics` have no imaginary part.
        float* im = spectrum + harmonics + k0;
        // In the first run im[0] is the slot of the last harmonic's real part, so writing it would
        // damage that bin.
        for (int j = k0 == 0 ? 1 : 0; j < n && k0 + j < harmonics; ++j)
            im[j] += (beta[j] * d2[j] * gain - im[j]) * omega[j];
    }
}

// Unlike calcNoiseSmoothed() it overwrites the buffer, so nothing carries over from the period
// before, and from `limit` on the random share is `above` instead of 1.
ZV_VECTOR_CLONES
void SpectralSegmentCv2::calcNoiseDirect(float* spectrum, int harmonics, float slope, float offset,
                                         int limit, float above, float gain,
                                         zelvar::RandomStream& random) const {
    if (noiseFree(harmonics, slope, offset, limit, above)) {
        random.skip(2 * (harmonics + 1));
        for (int k = 0; k <= harmonics; ++k) {
            spectrum[k] = gain;
            if (k > 0 && k < harmonics)
                spectrum[harmonics + k] = 0.0f;
        }
        return;
    }
    NoiseDraws draws(random);
    float d1[NoiseDraws::kRun], d2[NoiseDraws::kRun], beta[NoiseDraws::kRun];
    for (int k0 = 0; k0 <= harmonics; k0 += NoiseDraws::kRun) {
        const int n = std::min(NoiseDraws::kRun, harmonics + 1 - k0);
        draws.next(n, d1, d2);
        for (int j = 0; j < n; ++j) {
            const int k = k0 + j;
            beta[j] =
                k >= limit ? above : std::clamp(slope * static_cast<float>(k) + offset, 0.0f, 1.0f);
        }
        float* re = spectrum + k0;
        for (int j = 0; j < n; ++j)
            re[j] = (1.0f - beta[j] + beta[j] * d1[j]) * gain;
        // Bins 0 and `harmonics` have no imaginary part.
        float* im = spectrum + harmonics + k0;
        for (int j = k0 == 0 ? 1 : 0; j < n && k0 + j < harmonics; ++j)
            im[j] = beta[j] * d2[j] * gain;
    }
}

// Builds one period of n values in `out`; n must not exceed kValues, since the member noise array
// is filled over n values. A call also clears bridgePending, renews rotation2 and changes noise,
// so an extra call affects later periods.
void SpectralSegmentCv2::mixSpectrumOut(const SFormants& target, int n, float* scratchA,
                                        float* scratchB, float outputFrequency, float noiseSlope,
                                        float noiseLevel, float brightness, float* out,
                                        float* ladder, zelvar::RandomStream& random) {
    const int h = n / 2;
    if (voice == nullptr) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const double l = length();
    const double base = baseTime();
    const bool zone = position > l - loopMargin;
    const float a = static_cast<float>(getLoopFade());
    const double t = formantFade > 0.0 ? elapsed / formantFade : 0.0;
    const float r = voice->getPitch(base + position, hint);

    SFormants recorded;
    if (looping || segment.source == nullptr) {
        recorded = segment.current.formants;
    } else {
        const SFormants& fa = segment.sourceFirstFormants;
        const SFormants& fb = segment.sourceSecondFormants;
        if (fa.given && fb.given)
            recorded = blendFormants(fa, fb, static_cast<float>(std::min(1.0, t)));
        else
            recorded = fa.given ? fa : fb;
    }

    const bool noisy = target.noise > 0.5f;
    voice->getWave(base + position, static_cast<unsigned>(h), scratchB, hint, noisy);
    if (voice->lpcNoise != 0 && ladder != nullptr)
        voice->getFilterLadder(base + position, hint, ladder);

    // As the fade e goes from 0 to 1, the start equaliser's weight falls as 1 - e and the end
    // equaliser's rises as e. They are applied before the warp, while bins still stand for
    // harmonics of the recorded pitch.
    if (!looping && segment.source != nullptr && (startEq || endEq)) {
        const float e = static_cast<float>(getEqFade());
        const size_t group = static_cast<size_t>(std::max(segment.pitchGroup, 0));
        const float* first = startEq ? segment.source->startEqualisers[group] : nullptr;
        const float* second = endEq ? segment.source->endEqualisers[group] : nullptr;
        if (first != nullptr && second != nullptr)
            FFTToolsCv2::directMulTargetXf(first, second, e, h, scratchB);
        else if (first != nullptr)
            FFTToolsCv2::directMulTargetAmt(first, 1.0f - e, h, scratchB);
        else
            FFTToolsCv2::directMulTargetAmt(second, e, h, scratchB);
    }

    // Turns formants into harmonic numbers of the recorded pitch: 0.5 at 250 Hz becomes 0.5 * 4 =
    // 2. The loop-start frame below has its own pitch and so needs its own factor.
    const float k = 1000.0f / r;
    FFTToolsCv2::stretchWaveFormants(scratchB, h, scaledFormants(recorded, k),
                                     scaledFormants(target, k), r / outputFrequency, out);
    // scratchB is reused here, which is possible only because the main frame has already been
    // warped into `out`.
    if (zone) {
        const double at = loopStartPosition();
        voice->getWave(at, static_cast<unsigned>(h), scratchB, loopHint, noisy);
        const float r2 = voice->getPitch(at, loopHint);
        const float k2 = 1000.0f / r2;
        FFTToolsCv2::stretchWaveFormants(scratchB, h, scaledFormants(segment.current.formants, k2),
                                         scaledFormants(target, k2), r2 / outputFrequency,
                                         scratchA);
    }

    const bool aligned = voice->spliceMode == 0;
    if (aligned)
        FFTToolsCv2::complexMulTarget(rotation1, h, out);
    // The bridge is measured against `out` after rotation1 has been applied, so rotation2 includes
    // that turn. The request stays pending if position sits exactly on the zone's edge, since
    // `zone` needs to be past it.
    if (bridgePending && zone) {
        bridgePending = 0;
        if (aligned && !segment.current.labelFlags[1])
            FFTToolsCv2::getBridgeRotation(out, scratchA, h, rotation2);
    }
    if (zone) {
        if (aligned)
            FFTToolsCv2::complexMulTarget(rotation2, h, scratchA);
        for (int i = 0; i < n; ++i)
            out[i] += (scratchA[i] - out[i]) * a;
    }

    // Noise spectrum of this period.
    const float v = target.noise, c = noiseLevel;
    float slope = 0.2f * noiseSlope, offset = 0.0f, above = 1.0f;
    int limit = 999999999;
    // Modes 0 and 1 use the smoothed rule, the others the direct one. Mode 1 makes everything from
    // a fixed recorded frequency up random: at r = 200 the limit is harmonic 15. Modes 2 and 3
    // take the limit from the voice, where 4000 at an output of 200 Hz gives harmonic 21.
    const uint32_t mode = voice->noiseCalcMode;
    if (mode == 1) {
        slope = 0.2f * noiseSlope + 0.2f * v;
        limit = static_cast<int>(std::clamp(3000.0f / r, 0.0f, 1e9f));
    } else if (mode == 2 || mode == 3) {
        const float noiseLimit = voice->getNoiseLimit(base + position, hint);
        const float harmonic = std::clamp(noiseLimit / outputFrequency + 1.0f, 0.0f, 1e9f);
        limit = std::max(static_cast<int>(harmonic), static_cast<int>(voice->lowestNoiseHarmonic));
        if (mode == 3)
            above = c * c * v + (1.0f - v);
    } else {
        offset = v;
    }
    // With c = 0.5 and offset 0.5 this is 0.75 * 0.25 + 0.25 = 0.4375. In modes 1 to 3 offset is 0
    // and the gain is 1.
    const float gain = (1.0f - c * c) * (1.0f - offset) * (1.0f - offset) + c * c;
    if (mode < 2)
        calcNoiseSmoothed(noise, h, slope, offset, limit, above, gain, random);
    else
        calcNoiseDirect(noise, h, slope, offset, limit, above, gain, random);
    FFTToolsCv2::complexMulTarget(noise, h, out);

    // Here the start fade works downwards: a fadeOutAmount of 1 ends in silence, 0.25 ends at a
    // factor of 0.75.
    if (segment.current.labelFlags[2]) {
        const float z = static_cast<float>(getFader());
        const float f = 1.0f - static_cast<float>(fadeOutAmount) * z;
        for (int i = 0; i < n; ++i)
            out[i] *= f;
    }

    if (brightness != 0.0f && std::isfinite(brightness)) {
        // Beyond +-120 dB a gain means nothing audible; the limit keeps the ramp's counters sane.
        const float g = std::pow(10.0f, 0.05f * std::clamp(brightness, -120.0f, 120.0f));
        // k * r is 1000, so q is the target's fourth formant in output harmonics: 3.5 at 200 Hz
        // gives 17.5, hence i0 = 17, and the bins from 22 up get the full gain g.
        const float q = std::clamp(target.formants[3] * k * r / outputFrequency, 0.0f, 1e6f);
        const int i0 = static_cast<int>(std::floor(q));
        const float step = 0.125f * g;
        int j = i0 - 3;
        while (j < 0)
            j = static_cast<int>(static_cast<float>(j) + 1.0f + step);
        const float u = 1.0f - (1.0f - (q - static_cast<float>(i0))) * step;
        const int rampEnd = i0 + 4;
        float factor = u;
        for (int m = j; m <= rampEnd && m <= h; ++m, factor += step)
            out[m] *= factor;
        for (int m = rampEnd + 1; m <= h; ++m)
            out[m] *= g;
        const int jImag = j == 0 ? static_cast<int>(1.0f + step) : j;
        factor = u;
        for (int m = std::max(jImag, 1); m <= rampEnd && m < h; ++m, factor += step)
            out[h + m] *= factor;
        for (int m = std::max(rampEnd + 1, 1); m < h; ++m)
            out[h + m] *= g;
    }
}

} // namespace acme
