/*
 * Plays one segment of a voice, a diphone followed by the loop of its second phoneme, as a series
 * of half spectra. start looks the segment up and resets the playback state, incrementTime moves
 * the position and decides when the loop is entered or repeated, and mixSpectrumOut builds the
 * spectrum for the current position. The steps share the position, the crossing flags and two
 * phase rotations: mixSpectrumOut measures rotation2 in the fade before a seam, and incrementTime
 * makes it rotation1 once the seam is passed. So start must come first, and the noise state
 * carries over from one spectrum to the next.
 */
#include "cantovox/spectral_segment.h"

#include "base/random.h"
#include "base/vector_clones.h"
#include "cantovox/fft_tools.h"
#include "phonetics/phoneme.h"
#include "singer/noise_draws.h"

#include <algorithm>
#include <cmath>

namespace acme {

namespace {

// Nine equal-tempered semitones below 440 Hz; the pitch used when neither the recorded nor the
// requested one is usable.
constexpr double kMiddleC = 261.6255653005986;

// What the segment reads of the inventory's answer, in one place.
const PhonemeInfo& second(const PlayableSegment& s) {
    return s.current;
}
double diphoneStart(const PlayableSegment& s) {
    return s.segment.start;
}
double diphoneEnd(const PlayableSegment& s) {
    return s.segment.end;
}

// An amount of 0 gives from and 1 gives to. Fields other than the four formants and the noise,
// such as given, stay those of from.
SFormants moved(const SFormants& from, const SFormants& to, float amount) {
    SFormants r = from;
    for (int i = 0; i < 4; ++i)
        r.formants[i] = from.formants[i] + (to.formants[i] - from.formants[i]) * amount;
    r.noise = from.noise + (to.noise - from.noise) * amount;
    return r;
}

SFormants scaled(SFormants f, float k) {
    for (float& v : f.formants)
        v *= k;
    return f;
}

// A factor of 1 for each bin: real parts of bins 0 to kHarmonics first, then the imaginary parts,
// all 0. Multiplying a spectrum by it changes nothing.
void setUnit(float* spectrum) {
    std::fill(spectrum, spectrum + SpectralSegment::kValues, 0.0f);
    std::fill(spectrum, spectrum + SpectralSegment::kHarmonics + 1, 1.0f);
}

// A pitch the voice cannot have recorded (0, negative, not a number) would turn the harmonic
// counts below into infinities; such a frame is read as if at the lookup pitch.
float usablePitch(float recorded, float fallback) {
    if (std::isfinite(recorded) && recorded > 1e-3f)
        return recorded;
    return std::isfinite(fallback) && fallback > 1e-3f ? fallback : static_cast<float>(kMiddleC);
}

// A harmonic count from a quotient; very large or undefined quotients count as "all of them".
int harmonicCount(float value) {
    // The negated test also catches NaN, which gives 0. The bound below keeps the cast inside the
    // range of int, so infinity gives 1000000000.
    if (!(value > 0.0f))
        return 0;
    return value < 1e9f ? static_cast<int>(value) : 1000000000;
}

// True when no bin takes a random part: m is 0 for every bin below the count and no bin lies at
// or above it with a random part. The draws would then only be multiplied by 0, so the bins are
// not worked through; the draws are still taken, two per bin, because the voice's sequence
// decides what every later draw (a random loop start, the next period's noise) gives.
bool toneOnly(float c, float d, int count, bool randomAbove) {
    const int below = std::min(count, SpectralSegment::kHarmonics + 1);
    // The random share is linear in the bin number, so its largest value is at one end: c at bin 0
    // or d * (below - 1) + c at the last bin. With c = 0, d = 0.02 and 16 bins it is 0.3, so the
    // draws are needed.
    const float steepest = below > 0 ? std::max(c, d * static_cast<float>(below - 1) + c) : 0.0f;
    return steepest <= 0.0f && (count > SpectralSegment::kHarmonics || !randomAbove);
}

// std::clamp(v, 0, 1), NaN included, in a form that vectorises.
inline float unitClamp(float v) {
    // The order of the arguments matters: with v first in both calls a NaN passes through, as it
    // does in std::clamp.
    return std::min(std::max(v, 0.0f), 1.0f);
}

// The random part of the noise spectrum for every harmonic: the voice's draws with their running
// means (singer/noise_draws.h), a run at a time.
constexpr int kBins = SpectralSegment::kHarmonics + 1;
// The last run is cut to the bins that remain, so buffers of kBins values are not overrun. The
// draws used here must match the number smoothToward skips.
[[gnu::always_inline]] inline void drawDeviations(float* re, float* im,
                                                  zelvar::RandomStream& random) {
    NoiseDraws draws(random);
    for (int k0 = 0; k0 < kBins; k0 += NoiseDraws::kRun)
        draws.next(std::min(NoiseDraws::kRun, kBins - k0), re + k0, im + k0);
}

} // namespace

double SpectralSegment::length() const {
    const PhonemeInfo& p = second(playable);
    if (inLoop)
        return p.loopEnd - p.loopStart;
    return diphoneEnd(playable) - diphoneStart(playable);
}

double SpectralSegment::frameTime() const {
    return position + (inLoop ? second(playable).loopStart : diphoneStart(playable));
}

// Where the incoming side of a seam is read: as far from the loop's start as position is from the
// end. With a length of 0.30, a position of 0.29 and a loop start at 1.50 this is 1.49, plus the
// random offset when coming from the diphone.
double SpectralSegment::sourceTime() const {
    double g = second(playable).loopStart + (position - length());
    if (!inLoop)
        g += randomOffset;
    return g;
}

void SpectralSegment::start(const ContextKey& context, const SpectralAnalysis* database, bool first,
                            zelvar::RandomStream& random) {
    db = database;
    playable = PlayableSegment{};
    if (db != nullptr)
        db->getContextDiphone(context, playable, true);
    // Ids above the last consonant count as vowels. The look-up must have run already, because
    // isDiphone is part of its answer.
    vowelExitEq =
        zelvar::xsampa2ID(context.keys[ContextKey::kPrevious].id) > zelvar::kLastConsonantId &&
        playable.isDiphone;
    setUnit(rotation1);
    setUnit(rotation2);
    setUnit(noise);
    position = 0.0;
    inLoop = crossingPending = crossingArmed = reverse = 0;
    randomOffset = 0.0;
    elapsed = 0.0;
    hint = hint2 = 0;
    fadeOutAmount = 1.0;
    // applyExitEq does nothing while this is null, so a value for it has to be set after start,
    // not before.
    previousLoopEq = nullptr;
    const PhonemeInfo& p = second(playable);
    // A number is drawn just for phonemes that ask for it, so this flag also shifts what later
    // draws of the voice give.
    if (p.randomLoopStart)
        randomOffset = random.urand();
    // Without a diphone there is nothing to play before the loop, so the segment begins inside it.
    if (!playable.isDiphone) {
        position = randomOffset;
        inLoop = 1;
    }
    if (db != nullptr) {
        startMargin = db->startMargin;
        startFade = db->startFade;
        loopMargin = db->loopMargin;
        loopFade = db->loopFade;
        formantFade = db->formantFade;
        eqFade = db->eqFade;
    } else {
        startMargin = startFade = loopMargin = loopFade = formantFade = eqFade = 0.0;
    }
    // The first segment has no predecessor to overlap, and fadeOf gives 1 for a duration of 0, so
    // it sounds at full level at once.
    if (first)
        startMargin = startFade = 0.0;
    if (p.noLoopFades)
        loopMargin = loopFade = 0.0;
    // Comes after the margins are settled. A margin of 0.02 starts the reading 20 ms ahead of the
    // segment's own start, as lead-in for the fade.
    position -= startMargin;
}

void SpectralSegment::incrementTime(double dt) {
    if (db == nullptr || !std::isfinite(dt))
        return;
    // Reverse play turns the position back, but elapsed still grows by dt because the fades run on
    // it.
    position += inLoop && reverse ? -dt : dt;
    elapsed += dt;
    const PhonemeInfo& p = second(playable);
    // A ping-pong loop turns round at its ends and returns before the seam code, so it has no
    // crossfade. A step past an end is not pulled back; the next one moves inwards.
    if (inLoop && p.pingPong) {
        if (reverse && position <= 0.0)
            reverse = 0;
        else if (!reverse && position >= length())
            reverse = 1;
        return;
    }
    const double L = length();
    // The fade runs from L - loopMargin to c: a length of 0.30 with margin 0.02 and fade 0.04
    // gives 0.28 to 0.32.
    const double c = L - loopMargin + loopFade;
    // Armed lasts until the seam, so pending is raised once per pass; mixSpectrumOut clears
    // pending when it has dealt with the join.
    if (position >= L - loopMargin && !crossingArmed) {
        crossingArmed = 1;
        crossingPending = 1;
    }
    if (position >= c) {
        position = position - c + loopFade + randomOffset;
        if (inLoop) {
            randomOffset = 0.0;
            position = std::min(position, c);
        } else {
            inLoop = 1; // the random offset stays for the first loop seam
        }
        crossingArmed = 0;
        // The incoming side is the one that plays on, so its rotation becomes that of the main
        // read.
        std::copy(rotation2, rotation2 + kValues, rotation1);
    }
}

// Linear from 0 to 1 over the time since start: 0.01 of 0.04 gives 0.25. A duration of 0 counts as
// finished, which also avoids the division.
double SpectralSegment::fadeOf(double duration) const {
    if (db == nullptr)
        return 0.0;
    if (elapsed >= duration || duration <= 0.0)
        return 1.0;
    return elapsed / duration;
}

double SpectralSegment::getFader() const {
    return fadeOf(startFade);
}

double SpectralSegment::getFormantFade() const {
    return fadeOf(formantFade);
}

double SpectralSegment::getEqFade() const {
    return fadeOf(eqFade);
}

double SpectralSegment::getLoopFade() const {
    if (!(loopFade > 0.0))
        return 0.0;
    // With a length of 0.30, margin 0.02 and fade 0.04 this is 0 at position 0.28, 0.5 at 0.30 and
    // 1 at 0.32.
    return std::clamp((loopMargin + position - length()) / loopFade, 0.0, 1.0);
}

double SpectralSegment::getDiphoneLength() const {
    if (playable.isDiphone)
        return diphoneEnd(playable) - diphoneStart(playable);
    return formantFade;
}

// The two reads lie at different places in the recordings, so each keeps its own hint; inside a
// fade the pitch moves with the same weight as the spectra.
double SpectralSegment::getSourcePitch() {
    if (db == nullptr)
        return kMiddleC;
    const double p1 = db->getPitch(frameTime(), hint);
    if (!isFading())
        return p1;
    const double p2 = db->getPitch(sourceTime(), hint2);
    return p1 + (p2 - p1) * getLoopFade();
}

SFormants SpectralSegment::getFormantOut() const {
    if (db == nullptr)
        return SFormants::neutral();
    const SFormants& from = playable.previousFormants;
    const SFormants& to = playable.currentFormants;
    // A diphone moves from the previous formants to the current ones: 0.03 s into a fade of 0.12
    // is a quarter of the way. If one side is not given, the other is used.
    if (playable.isDiphone && from.given) {
        if (!to.given)
            return from;
        const double t = formantFade > 0.0 ? std::min(1.0, elapsed / formantFade) : 0.0;
        return moved(from, to, static_cast<float>(t));
    }
    return to;
}

void SpectralSegment::rotatePhases(int n, const float* rotation) {
    if (db == nullptr)
        return;
    // Both rotations turn by the same amount, so the alignment measured between the two sides of a
    // seam is kept.
    FFTTools::complexMulTarget(rotation, n / 2, rotation1);
    FFTTools::complexMulTarget(rotation, n / 2, rotation2);
}

// Moves the noise state part of the way to the target: a rate of 1 replaces a bin at once and 0
// leaves it alone.
void SpectralSegment::follow(const float* target, const float* imag, const float* rate) {
    for (int i = 0; i <= kHarmonics; ++i)
        noise[i] += (target[i] - noise[i]) * rate[i];
    // Bins 0 and kHarmonics have no imaginary part.
    float* im = noise + kHarmonics;
    for (int i = 1; i < kHarmonics; ++i)
        im[i] += (imag[i] - im[i]) * rate[i];
}

// Gives each bin a factor mixed from a steady 1 and a random draw. Below count the random share
// grows from c by d per bin and the following rate from a by b per bin; bins from count upward are
// wholly random and replaced at once.
ZV_VECTOR_CLONES
void SpectralSegment::getNoise(float a, float b, float c, float d, float e, int count,
                               zelvar::RandomStream& random) {
    // At e = 1 the weight is 1 whatever c is; at e = 0 it is (1 - c) squared, so c = 0.5 gives
    // 0.25.
    const float w = (1.0f - e * e) * (1.0f - c) * (1.0f - c) + e * e;
    if (toneOnly(c, d, count, true)) {
        smoothToward(a, b, w, count, random);
        return;
    }
    float d1[kBins], d2[kBins], target[kBins], imag[kBins], rate[kBins];
    drawDeviations(d1, d2, random);
    const int below = std::clamp(count, 0, kBins);
    int i = 0;
    for (; i < below; ++i) {
        const float m = unitClamp(d * static_cast<float>(i) + c);
        rate[i] = unitClamp(b * static_cast<float>(i) + a);
        target[i] = (d1[i] * m + 1.0f - m) * w;
        imag[i] = m * d2[i] * w;
    }
    for (; i < kBins; ++i) {
        rate[i] = 1.0f;
        target[i] = d1[i] * w;
        imag[i] = d2[i] * w;
    }
    follow(target, imag, rate);
}

// Works as getNoise does, except that bins from count upward take level as their random share: 1
// makes them wholly random, 0 leaves them steady at w.
ZV_VECTOR_CLONES
void SpectralSegment::getNoise2(float a, float b, float c, float d, float e, int count, float level,
                                zelvar::RandomStream& random) {
    const float w = (1.0f - e * e) * (1.0f - c) * (1.0f - c) + e * e;
    if (toneOnly(c, d, count, level != 0.0f)) {
        smoothToward(a, b, w, count, random);
        return;
    }
    float d1[kBins], d2[kBins], target[kBins], imag[kBins], rate[kBins];
    drawDeviations(d1, d2, random);
    const int below = std::clamp(count, 0, kBins);
    int i = 0;
    for (; i < below; ++i) {
        const float m = unitClamp(d * static_cast<float>(i) + c);
        rate[i] = unitClamp(b * static_cast<float>(i) + a);
        target[i] = (1.0f - m + d1[i] * m) * w;
        imag[i] = m * d2[i] * w;
    }
    for (; i < kBins; ++i) {
        rate[i] = 1.0f;
        target[i] = (1.0f - level + d1[i] * level) * w;
        imag[i] = level * d2[i] * w;
    }
    follow(target, imag, rate);
}

// The result of getNoise and getNoise2 when no bin has a random share: real parts head for w and
// imaginary parts for 0, at the same rates, while the skip keeps the random sequence in step.
void SpectralSegment::smoothToward(float a, float b, float w, int count,
                                   zelvar::RandomStream& random) {
    random.skip(2 * (kHarmonics + 1));
    for (int i = 0; i <= kHarmonics; ++i) {
        const float rate = i < count ? std::clamp(b * static_cast<float>(i) + a, 0.0f, 1.0f) : 1.0f;
        noise[i] += (w - noise[i]) * rate;
        if (i > 0 && i < kHarmonics)
            noise[kHarmonics + i] -= noise[kHarmonics + i] * rate;
    }
}

void SpectralSegment::applyExitEq(float* work) const {
    // The equalisation is full at the segment's start and gone after eqFade. It needs both the
    // previous loop's gains and this diphone's start gains.
    const double q = 1.0 - getEqFade();
    if (vowelExitEq && previousLoopEq != nullptr && playable.segment.startEq != nullptr) {
        FFTTools::directMulTargetAmt(previousLoopEq, static_cast<float>(q), kHarmonics, work);
        FFTTools::directMulTargetAmt(playable.segment.startEq, static_cast<float>(q), kHarmonics,
                                     work);
    }
}

void SpectralSegment::noiseShaping(float a, float W, float breathiness, float e,
                                   zelvar::RandomStream& random) {
    const float B = 0.2f * breathiness;
    const int c = static_cast<int>(db->lowestNoiseHarmonic);
    switch (db->noiseCalcMode) {
    case 1: {
        // Bins below 3000 Hz of the recorded pitch follow smoothly: at 200 Hz that is 15 bins, and
        // the rest are random.
        const float p = usablePitch(db->getPitch(frameTime(), hint), a);
        getNoise(0.0f, 0.2f, 0.0f, 0.2f * W + B, e, harmonicCount(3000.0f / p), random);
        break;
    }
    case 2:
    case 3: {
        // Counts the harmonics of the played pitch up to the noise limit: 4000 Hz at 200 Hz gives
        // 21, raised to lowestNoiseHarmonic if that is more. The caller has already made the
        // divisor usable.
        const float limit = db->getNoiseLimit(frameTime(), hint) / a + 1.0f;
        const int count = std::max(c, harmonicCount(limit));
        // In mode 3 the share falls as W rises, unless e is near 1: W = 1 gives 0 at e = 0 and 1
        // at e = 1.
        const float level = db->noiseCalcMode == 2 ? 1.0f : 1.0f - W + e * e * W;
        getNoise2(0.0f, 0.2f, 0.0f, B, e, count, level, random);
        break;
    }
    default:
        // The huge count puts all bins below the limit, so none is forced to be wholly random.
        getNoise(W, 0.2f, W, B, e, 999999999, random);
        break;
    }
}

void SpectralSegment::mixSpectrumOut(const SFormants& F, int n, float* scratch, float* work,
                                     float* out, float a, float breathiness, float e,
                                     float /*unused*/, float* lattice,
                                     zelvar::RandomStream& random) {
    if (db == nullptr) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const int h = n / 2;
    const PhonemeInfo& ph = second(playable);
    const float lambda = static_cast<float>(getLoopFade());
    const double phi = formantFade > 0.0 ? std::min(1.0, elapsed / formantFade) : 0.0;
    const double f = frameTime();
    // Must come first, because the cleaned pitch is the fallback for the recorded one and a
    // divisor further down.
    a = usablePitch(a, static_cast<float>(kMiddleC));
    const float p = usablePitch(db->getPitch(f, hint), a);

    // The recorded formants of the frame.
    SFormants S;
    if (inLoop) {
        S = ph.formants;
    } else {
        const SFormants& s0 = playable.sourceFirstFormants;
        const SFormants& s1 = playable.sourceSecondFormants;
        if (s0.given)
            S = s1.given ? moved(s0, s1, static_cast<float>(phi)) : s0;
        else
            S = s1;
    }

    const bool noisy = F.noise > 0.5f;
    db->getWave(f, h, work, hint, noisy);
    const bool lpc = db->lpcNoise != 0 && lattice != nullptr;
    if (lpc)
        db->getFilterLadder(f, hint, lattice);

    // Splice equalisation: the vowel's exit fades out over the EQ fade; the loop keeps its own.
    applyExitEq(work);
    const float* loopEq = playable.segment.loopEq;
    // Before the loop the main read is still diphone, so it takes no loop gains; the second read
    // below comes from the loop and takes them regardless.
    if (inLoop && loopEq != nullptr)
        FFTTools::directMulTargetAmt(loopEq, 1.0f, h, work);

    // Dividing by the pitch turns formants into harmonic numbers: 0.5 at 200 Hz becomes 2.5. The
    // ratio moves the recorded pitch to the played one, 0.8 for 200 Hz played at 250.
    FFTTools::stretchWaveFormants(work, h, scaled(S, 1000.0f / p), scaled(F, 1000.0f / p), p / a,
                                  out);

    const bool zone = isFading();
    if (zone) {
        const double g = sourceTime();
        db->getWave(g, h, work, hint2, noisy);
        if (lpc)
            db->getFilterLadder(f, hint, lattice);
        applyExitEq(work);
        if (loopEq != nullptr)
            FFTTools::directMulTargetAmt(loopEq, 1.0f, h, work);
        const float p2 = usablePitch(db->getPitch(g, hint2), a);
        FFTTools::stretchWaveFormants(work, h, scaled(ph.formants, 1000.0f / p2),
                                      scaled(F, 1000.0f / p2), p2 / a, scratch);
    }

    const bool aligned = db->spliceMode == 0;
    if (aligned)
        FFTTools::complexMulTarget(rotation1, h, out);
    // Measured once per seam, on its first spectrum in the fade. It must stand after rotation1 is
    // applied to out and before rotation2 is applied to scratch, since it relates the turned
    // outgoing side to the unturned incoming one.
    if (crossingPending && zone) {
        crossingPending = 0;
        if (aligned && !ph.noLoopFades)
            FFTTools::getBridgeRotation(out, scratch, h, rotation2);
    }
    if (zone) {
        if (aligned)
            FFTTools::complexMulTarget(rotation2, h, scratch);
        for (int i = 0; i < n; ++i)
            out[i] += (scratch[i] - out[i]) * lambda;
    }

    // Applied after the crossfade, so both sides share one noise. Each call moves the noise state
    // and the random sequence on, so calling twice for the same output changes what follows.
    noiseShaping(a, F.noise, breathiness, e, random);
    FFTTools::complexMulTarget(noise, kHarmonics, out);

    if (ph.fadeOut) {
        // With fadeOutAmount 1 the level falls from 1 to 0 over the start fade; with 0.5 it ends
        // at half.
        const float k = 1.0f - static_cast<float>(fadeOutAmount * getFader());
        for (int i = 0; i < n; ++i)
            out[i] *= k;
    }
}

} // namespace acme
