/*
 * Renders a voice one pitch period at a time and streams it as samples. startSession must come
 * before render, which steps a 32-bit phase in chunks of at most 64 samples. Each time the phase
 * wraps, both segments are first moved on in time, then a 512-value spectrum is built from the
 * current segment, blended with the previous one while a change is fading, and turned into a
 * waveform. Output crossfades between the last two waveforms, with optional filtered noise added
 * per chunk. Random draws come from shared generators, so the number and order of draws are part
 * of the result.
 */
#include "veltrane_reference.h"

#include "base/random.h"
#include "cantovox/fft_tools.h"
#include "phonetics/phoneme.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cantovox_reference {

namespace {

constexpr int H = 256; // harmonics of a period spectrum: re[0..256], im[1..255] at 256 + k

acme::SFormants toTool(const Formants& f, float k) {
    acme::SFormants s;
    for (int i = 0; i < 4; ++i)
        s.formants[i] = f.f[i] * k;
    s.noise = f.noisiness;
    s.given = f.valid ? 1 : 0;
    return s;
}

Formants fromDb(const acme::SFormants& s) {
    Formants f;
    for (int i = 0; i < 4; ++i)
        f.f[i] = s.formants[i];
    f.noisiness = s.noise;
    f.valid = s.given != 0;
    return f;
}

// a moved toward b by t, all five values.
Formants toward(Formants a, const Formants& b, float t) {
    // The result keeps a's valid flag, so callers test b.valid before they blend.
    for (int i = 0; i < 4; ++i)
        a.f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
    a.noisiness = a.noisiness + (b.noisiness - a.noisiness) * t;
    return a;
}

// Ones in the real slots and zeros in the imaginary ones make the neutral factor for
// complexMultiply, so a fresh rotation or noise spectrum leaves its target unchanged.
void unit(float* x) {
    for (int i = 0; i < 512; ++i)
        x[i] = i <= H ? 1.0f : 0.0f;
}

// t = t × a, bin by bin, complex (bins 0 and 256 real).
void complexMultiply(const float* a, float* t) {
    // The two end bins have no imaginary slot. Index H + 0 would be the real part of bin 256,
    // which is why the loop starts at 1.
    t[0] *= a[0];
    t[H] *= a[H];
    for (int k = 1; k < H; ++k) {
        // All four parts are copied first because t[k] is overwritten before the imaginary part is
        // worked out from its old value.
        const float ar = a[k], ai = a[H + k], tr = t[k], ti = t[H + k];
        t[k] = tr * ar - ti * ai;
        t[H + k] = tr * ai + ti * ar;
    }
}

// t ×= 1 − x + x a over all 512 values.
void blendMultiply(const float* a, float x, float* t) {
    // With x = 0 the target is untouched, with x = 1 it takes the whole gain; a gain of 0.5 at x =
    // 0.5 multiplies by 0.75.
    for (int i = 0; i < 512; ++i)
        t[i] *= 1.0f - x + x * a[i];
}

} // namespace

// ---------------------------------------------------------------- segment player

void Segment::start(const acme::ContextKey& context, const acme::SpectralAnalysis* db, bool first,
                    Events& events) {
    // Clears all playing state left by the last use of this object. A null db leaves a default
    // segment with zero margins, and the other methods then return early or give neutral values.
    db_ = db;
    playable_ = acme::PlayableSegment{};
    if (db_ != nullptr)
        db_->getContextDiphone(context, playable_, true);
    const int previousId = static_cast<int>(
        zelvar::xsampa2ID(context.keys[acme::ContextKey::kPrevious].id));
    // Gates exitEq: the equaliser fade after a change runs only when this is set.
    vowelExit_ = previousId > 22 && playable_.isDiphone;
    unit(rotation1_);
    unit(rotation2_);
    unit(noise_);
    position_ = 0;
    inLoop_ = crossingPending_ = crossingArmed_ = reverse_ = false;
    randomOffset_ = 0;
    elapsed_ = 0;
    hint1_ = hint2_ = 0;
    fadeOutAmount_ = 1;
    previousLoopEq_ = nullptr;
    // The draw happens only for segments that ask for it, so the choice of segment also shifts
    // every later value of the generator.
    if (playable_.current.randomLoopStart) {
        randomOffset_ = zelvar::PUrand();
        ++events.randomOffsets;
    }
    // Without a diphone, play begins inside the loop at the random offset. With one, the offset is
    // held back until incrementTime crosses into the loop.
    if (!playable_.isDiphone) {
        position_ = randomOffset_;
        inLoop_ = true;
        if (randomOffset_ > 0)
            ++events.randomLoopOnlyStarts;
    }
    startMargin_ = db_ ? db_->startMargin : 0;
    startFade_ = db_ ? db_->startFade : 0;
    loopMargin_ = db_ ? db_->loopMargin : 0;
    loopFade_ = db_ ? db_->loopFade : 0;
    formantFade_ = db_ ? db_->formantFade : 0;
    eqFade_ = db_ ? db_->eqFade : 0;
    // The first segment has nothing to overlap with. A zero startFade_ also makes fadeOver report
    // a finished fade at once.
    if (first)
        startMargin_ = startFade_ = 0;
    if (playable_.current.noLoopFades)
        loopMargin_ = loopFade_ = 0;
    // Play starts ahead of the nominal start to leave room for the overlap: with a segment start
    // of 1.50 and a margin of 0.02, the first frame time is 1.48.
    position_ -= startMargin_;
}

double Segment::segmentLength() const {
    // The length is that of the part now playing, so it changes the moment inLoop_ flips, and
    // inZone, loopFadeAmount and sourceTime change with it.
    if (inLoop_)
        return playable_.current.loopEnd - playable_.current.loopStart;
    return playable_.segment.end - playable_.segment.start;
}

double Segment::frameTime() const {
    return position_ + (inLoop_ ? playable_.current.loopStart : playable_.segment.start);
}

double Segment::sourceTime() const {
    // Lies as far before the loop start as position_ is before the end of the part: loop start
    // 2.0, length 0.5 and position 0.45 give 1.95. The random offset counts only before the loop
    // is entered.
    double g = playable_.current.loopStart + (position_ - segmentLength());
    if (!inLoop_)
        g += randomOffset_;
    return g;
}

bool Segment::inZone() const {
    return position_ > segmentLength() - loopMargin_;
}

double Segment::loopFadeAmount() const {
    // No fade length means no blend, and the test also keeps the division below from a zero
    // divisor.
    if (!(loopFade_ > 0))
        return 0;
    // Rises from 0 at the zone's edge to 1 after loopFade_. With length 0.5, margin 0.04 and fade
    // 0.02, position 0.47 gives 0.5 and position 0.48 gives 1, the point where incrementTime
    // jumps.
    const double v = (loopMargin_ + position_ - segmentLength()) / loopFade_;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

void Segment::incrementTime(double dt, Events& events) {
    if (db_ == nullptr)
        return;
    if (inLoop_ && reverse_)
        position_ -= dt;
    else
        position_ += dt;
    // Elapsed time keeps growing even when the loop runs backwards, because the fades are measured
    // from the segment's start and not from the position.
    elapsed_ += dt;
    // A ping-pong loop turns round at both ends, so it has no seam and skips the crossing logic. A
    // diphone leading into such a loop still goes through the crossing below once.
    if (inLoop_ && playable_.current.pingPong) {
        if (reverse_ && position_ <= 0) {
            reverse_ = false;
            ++events.reversals;
        } else if (!reverse_ && position_ >= segmentLength()) {
            reverse_ = true;
            ++events.reversals;
        }
        return;
    }
    // Both values are taken before inLoop_ can change, since segmentLength would then describe the
    // loop. At c the seam fade is complete.
    const double L = segmentLength();
    const double c = L - loopMargin_ + loopFade_;
    // Armed stays set until the jump, so the pending request for a seam rotation is raised once
    // per crossing, though this test holds on every later step in the zone.
    if (position_ >= L - loopMargin_ && !crossingArmed_) {
        crossingArmed_ = true;
        crossingPending_ = true;
    }
    if (position_ >= c) {
        // Keeps the overshoot past c so that no time is lost: with c = 0.48, a fade of 0.02 and no
        // offset, 0.481 becomes 0.021.
        position_ = position_ - c + loopFade_ + randomOffset_;
        if (inLoop_) {
            // The offset is used up at the first jump made from within the loop. The limit then
            // stops it from carrying the position beyond the loop's own jump point.
            randomOffset_ = 0;
            if (position_ > c)
                position_ = c;
        } else {
            inLoop_ = true;
        }
        crossingArmed_ = false;
        // The far side of the seam is now the main side, so its phase rotation must take over;
        // without the copy the phases would jump.
        std::copy(rotation2_, rotation2_ + 512, rotation1_);
        ++events.seamsCrossed;
    }
}

double Segment::fadeOver(double duration) const {
    if (db_ == nullptr)
        return 0;
    // A zero or negative duration counts as a finished fade, which also avoids dividing by it.
    // Otherwise 0.01 elapsed out of 0.04 gives 0.25.
    if (elapsed_ >= duration || duration <= 0)
        return 1;
    return elapsed_ / duration;
}

double Segment::diphoneLength() const {
    if (playable_.isDiphone)
        return playable_.segment.end - playable_.segment.start;
    return formantFade_;
}

double Segment::sourcePitch() {
    // The same constant divides the source pitch in render, so a segment without data gives a
    // ratio of 1 and leaves the played pitch alone.
    if (db_ == nullptr)
        return 261.6255653005986;
    const double p1 = db_->getPitch(frameTime(), hint1_);
    if (!inZone())
        return p1;
    // The two reading positions lie apart, so each keeps its own hint between calls.
    const double p2 = db_->getPitch(sourceTime(), hint2_);
    return p1 + (p2 - p1) * loopFadeAmount();
}

Formants Segment::formantOut() const {
    if (db_ == nullptr)
        return Formants{};
    const Formants first = fromDb(playable_.previousFormants);
    const Formants second = fromDb(playable_.currentFormants);
    // In a diphone the result glides from the previous formants to the current ones, and a lone
    // valid set is used as it is. The returned set may be invalid, which computeFormants checks.
    if (playable_.isDiphone && first.valid) {
        if (!second.valid)
            return first;
        const double t = formantFade_ > 0 ? std::min(1.0, elapsed_ / formantFade_) : 0.0;
        return toward(first, second, static_cast<float>(t));
    }
    return second;
}

void Segment::rotatePhases(const float* r) {
    if (db_ == nullptr)
        return;
    // Both sides of the seam turn by the same amount, so their relation to each other holds while
    // the segment as a whole is aligned with the period before it.
    complexMultiply(r, rotation1_);
    complexMultiply(r, rotation2_);
}

void Segment::exitEq(float* work, Events* events) const {
    // q falls from 1 to 0 over eqFade_: 0.01 elapsed out of 0.04 leaves 0.75. It sets how strongly
    // the previous loop's curve and this segment's start curve both shape the spectrum.
    const double q = elapsed_ >= eqFade_ || eqFade_ <= 0 ? 0.0 : 1.0 - elapsed_ / eqFade_;
    if (vowelExit_ && previousLoopEq_ != nullptr && playable_.segment.startEq != nullptr) {
        blendMultiply(previousLoopEq_, static_cast<float>(q), work);
        blendMultiply(playable_.segment.startEq, static_cast<float>(q), work);
        if (events != nullptr && q > 0)
            ++events->exitEqPeriods;
    }
}

// getNoise (second false) and getNoise2 (second true).
void Segment::noiseSpectrum(bool second, float a, float b, float c, float d, float e, int count,
                            float level) {
    // Running averages along the bins. Taking them off each draw removes the slow drift between
    // neighbouring bins; for a constant draw r they settle at r / 2.
    float s1 = 0, s2 = 0;
    // Overall weight: e = 1 gives 1 whatever c is, while e = 0 and c = 0.5 give 0.25.
    const float w = (1 - e * e) * (1 - c) * (1 - c) + e * e;
    for (int i = 0; i <= H; ++i) {
        // Both draws are made for every bin, even where the imaginary one goes unused, so each
        // call takes 514 values and the random sequence keeps its step.
        const float r1 = zelvar::PBrandf();
        const float r2 = zelvar::PBrandf();
        float rate, target, imagTarget;
        if (!second) {
            if (i < count) {
                // m is the share of noise in the bin: at 0 the target is the plain factor w with
                // no imaginary part. rate is how far the bin moves this period; with b = 0.2 and a
                // = 0 it reaches 1 at bin 5, while bin 0 keeps its starting value.
                const float m = std::clamp(d * static_cast<float>(i) + c, 0.0f, 1.0f);
                rate = std::clamp(b * static_cast<float>(i) + a, 0.0f, 1.0f);
                target = ((r1 - s1) * m + 1 - m) * w;
                imagTarget = m * (r2 - s2) * w;
            } else {
                rate = 1;
                target = (r1 - s1) * w;
                imagTarget = (r2 - s2) * w;
            }
        } else {
            float m;
            if (i < count) {
                m = std::clamp(d * static_cast<float>(i) + c, 0.0f, 1.0f);
                rate = std::clamp(b * static_cast<float>(i) + a, 0.0f, 1.0f);
            } else {
                // From count upward the noise share is one fixed level and the bin is replaced
                // outright, with no memory of the last period.
                m = level;
                rate = 1;
            }
            target = (1 - m + (r1 - s1) * m) * w;
            imagTarget = m * (r2 - s2) * w;
        }
        // noise_ persists between periods, so a low rate makes a bin wander slowly. The imaginary
        // step skips bin 0, whose slot belongs to bin 256, and bin 256, whose slot would lie past
        // the array.
        noise_[i] += (target - noise_[i]) * rate;
        if (i > 0 && i < H)
            noise_[H + i] += (imagTarget - noise_[H + i]) * rate;
        s1 += 0.18f * (r1 - 2 * s1);
        s2 += 0.18f * (r2 - 2 * s2);
    }
}

void Segment::mixSpectrumOut(const Formants& F, float* scratch, float* work, float* out,
                             float a, float breathiness, float e, float* lattice,
                             Events& events) {
    if (db_ == nullptr) {
        std::fill(out, out + 512, 0.0f);
        return;
    }
    // 2.
    const float lambda = static_cast<float>(loopFadeAmount());
    const double phi = formantFade_ > 0 ? std::min(1.0, elapsed_ / formantFade_) : 0.0;
    const double f = frameTime();
    const float p = db_->getPitch(f, hint1_);
    // 3. The frame's own formants.
    Formants S;
    // These formants describe the stored frame, while F is the shape wanted. Outside the loop they
    // glide with phi, and if just one set is valid it stands alone.
    if (inLoop_) {
        S = fromDb(playable_.current.formants);
    } else {
        const Formants start = fromDb(playable_.sourceFirstFormants);
        const Formants end = fromDb(playable_.sourceSecondFormants);
        if (start.valid)
            S = end.valid ? toward(start, end, static_cast<float>(phi)) : start;
        else
            S = end;
    }
    // 4.
    const bool noisy = F.noisiness > 0.5f;
    db_->getWave(f, H, work, hint1_, noisy);
    // 5. In harmonics of the frame.
    const acme::SFormants Sh = toTool(S, 1000.0f / p), Fh = toTool(F, 1000.0f / p);
    // 6.
    const bool lpc = db_->lpcNoise != 0 && lattice != nullptr;
    if (lpc)
        db_->getFilterLadder(f, hint1_, lattice);
    // 7.
    exitEq(work, &events);
    if (inLoop_ && playable_.segment.loopEq != nullptr)
        for (int i = 0; i < 512; ++i)
            work[i] *= playable_.segment.loopEq[i];
    // 8.
    acme::FFTTools::stretchWaveFormants(work, H, Sh, Fh, p / a, out);
    // 9. The other side of the loop seam.
    const bool zone = inZone();
    if (zone) {
        ++events.zonePeriods;
        const double g = sourceTime();
        // work is reused for the second frame, so the first must already have been stretched into
        // out.
        db_->getWave(g, H, work, hint2_, noisy);
        if (lpc)
            db_->getFilterLadder(f, hint1_, lattice);
        // The null events pointer keeps this period from being counted twice.
        exitEq(work, nullptr);
        // Unlike the first frame, there is no test of inLoop_: the far side of the seam belongs to
        // the loop even while the diphone is still playing.
        if (playable_.segment.loopEq != nullptr)
            for (int i = 0; i < 512; ++i)
                work[i] *= playable_.segment.loopEq[i];
        const float p2 = db_->getPitch(g, hint2_);
        acme::FFTTools::stretchWaveFormants(work, H,
                                            toTool(fromDb(playable_.current.formants), 1000.0f / p2),
                                            toTool(F, 1000.0f / p2), p2 / a, scratch);
    }
    // 10.
    if (db_->spliceMode == 0)
        complexMultiply(rotation1_, out);
    // 11.
    if (crossingPending_ && zone) {
        // The request is used up here even when no rotation is made, so rotation2_ then keeps its
        // earlier value.
        crossingPending_ = false;
        if (db_->spliceMode == 0 && !playable_.current.noLoopFades) {
            // Measured after rotation1_ has been applied to out and before the two are blended, so
            // the far side is aligned with the phases now being heard.
            acme::FFTTools::getBridgeRotation(out, scratch, H, rotation2_);
            ++events.seamBridges;
        }
    }
    // 12.
    if (zone) {
        if (db_->spliceMode == 0)
            complexMultiply(rotation2_, scratch);
        for (int i = 0; i < 512; ++i)
            out[i] = out[i] + (scratch[i] - out[i]) * lambda;
    }
    // 13. Noise above the harmonics that keep their tone.
    const float W = F.noisiness, B = 0.2f * breathiness;
    const int lowest = db_->lowestNoiseHarmonic;
    switch (db_->noiseCalcMode) {
    case 1:
        // Bins from 3000 / p upward are all noise: p = 200 gives a count of 15. Below that the
        // share climbs by 0.2 W + B per bin, so W = 0.5 and B = 0 put bin 5 at one half.
        noiseSpectrum(false, 0, 0.2f, 0, 0.2f * W + B, e, static_cast<int>(3000.0f / p), 0);
        break;
    case 2:
    case 3: {
        const int limit =
            std::max(lowest, static_cast<int>(db_->getNoiseLimit(f, hint1_) / a + 1));
        // In mode 3 the noise gain e restores part of what noisiness removes: W = 0.8 and e = 0.5
        // give 0.4.
        const float level = db_->noiseCalcMode == 2 ? 1.0f : 1 - W + e * e * W;
        noiseSpectrum(true, 0, 0.2f, 0, B, e, limit, level);
        break;
    }
    default:
        // The count exceeds any bin number, so every bin takes the sloped branch, starting from a
        // noise share of W, and the level argument is not used.
        noiseSpectrum(false, W, 0.2f, W, B, e, 999999999, 0);
        break;
    }
    // Applied after the seam blend, so both sides of the seam share one noise spectrum.
    complexMultiply(noise_, out);
    // 14.
    if (playable_.current.fadeOut) {
        // advance sets the amount to 1 for the current segment and to the current fader for the
        // previous one. An amount of 1 with a fade of 0.25 leaves a gain of 0.75.
        const double k = 1 - fadeOutAmount_ * fadeOver(startFade_);
        if (k > 0)
            ++events.fadeOutPeriods;
        for (int i = 0; i < 512; ++i)
            out[i] *= static_cast<float>(k);
    }
}

// ---------------------------------------------------------------- rendering

Voice::Voice(const acme::SpectralAnalysis& db, const std::vector<float>& crossfade,
             const float* const* glottal)
    : db_(db), crossfade_(crossfade), glottal_(glottal) {
    // render indexes the curve with 12 bits of phase and also reads the next entry, so index 4095
    // needs entry 4096.
    if (crossfade_.size() != 4097)
        throw std::invalid_argument("a crossfade curve has 4,097 values");
}

void Voice::startSession(const acme::LyrebindPData* table) {
    mainPhase_ = phaseA_ = phaseB_ = incA_ = incB_ = 0;
    firstPeriod_ = true;
    timer_ = acme::PhonemeTimer{};
    timer_.cap = 0.1;
    if (table != nullptr && static_cast<uint32_t>(table->header.type) == 36981u)
        timer_.streamer.table = table;
    timer_.rawCodes = 1;
    segmentChanged_ = false;
    context_ = acme::ContextKey{};
    current_.start(context_, &db_, true, events);
    if (db_.lenghtMode == 1)
        timer_.capMode = 1;
    fadeIn_ = 0;
    // This draw is thrown away but still advances the generator; dropping it would change all the
    // ensemble phases below.
    zelvar::PUrand();
    for (uint32_t& phase : ensemble_)
        phase = static_cast<uint32_t>(zelvar::PUrand() * 4294967296.0);
    std::fill(B_, B_ + 33, 0.0f);
    std::fill(K_, K_ + 33, 0.0f);
    // Scales the signed 32-bit generator value to between -1 and 1. With the other coefficients at
    // zero, latticeSample returns that value unfiltered.
    K_[0] = std::ldexp(1.0f, -31);
    q_ = 28;
    std::fill(noiseBuf_, noiseBuf_ + 256, 0.0f);
    // The upper 9 bits are an index and the lower 23 a fraction. mixNoise relies on the index
    // being 254 at the start of a call, and leaves it there.
    noisePos_ = 254u << 23;
}

Voice::Controls Voice::controlsAt(const Block& block, int at) const {
    using namespace zelvar::VIMOPluginSDK;
    const auto s = [&](int control) { return block.streams[control][at]; };
    const float f = static_cast<float>(block.frequency);
    const float cents = std::exp2(s(kCtlTimbreShift) / 1200.0f);
    Controls cc{};
    // A rate control of 2 means normal speed and 3 doubles it. With key tracking at 1, a note an
    // octave above 261.6 Hz doubles it again. The floor keeps the base of the power above zero.
    cc.timeRate = std::exp2(s(kCtlPhonemeRate) - 2) *
                  std::pow(std::max(1e-6f, f / 261.6255653f), s(kCtlRateKeyTracking));
    cc.formantScale = std::exp2(s(kCtlFormantScale) - 2) * cents;
    cc.segmentSpeed = std::exp2(s(kCtlSegmentRate) - 2);
    cc.breathiness = s(kCtlNoiseSlope);
    // A control of 0.25 gives no correction, 0.5 gives full correction, and lower values push the
    // formants away from the curves.
    cc.formantCorrection = 4 * s(kCtlFormantCorrection) - 1;
    cc.glottalStretch = s(kCtlSourceStretch) - 1 + s(kCtlTimbreShift) / 1200.0f;
    cc.tractScale = s(kCtlSpectralScale) * cents;
    cc.pitchFollow = s(kCtlSourcePitchFollowing);
    cc.ensembleAmount = s(kCtlEnsemble);
    cc.ensembleRate = s(kCtlEnsembleDrift);
    const float g = s(kCtlGlottalSource);
    // Negative values and values of 12 or more both end at table 11, so the index stays within 0
    // to 11. Table 0 makes generateWaveform skip the glottal step.
    cc.glottalTable = g < 0 ? 11 : static_cast<int>(g);
    if (cc.glottalTable >= 12)
        cc.glottalTable = 11;
    cc.glottalKeyTracking = s(kCtlSourceKeyTracking);
    cc.noiseGain = s(kCtlNoiseLevel);
    return cc;
}

void Voice::segmentChange() {
    ++events.segmentChanges;
    // The playing segment must be saved before start overwrites it, because it goes on sounding
    // while the new one fades in.
    previous_ = current_;
    timer_.getContext(context_);
    current_.start(context_, &db_, firstPeriod_, events);
    // Comes after start, which clears this pointer.
    current_.setPreviousLoopEq(previous_.loopEq());
    if (db_.lenghtMode == 1) {
        const double d = std::min(0.08, current_.diphoneLength());
        timer_.cap = d;
        timer_.capKey = context_.keys[acme::ContextKey::kCurrent];
        if (timer_.capMode &&
            (timer_.capKey.id == -1 || (timer_.capKey.id == timer_.current.id &&
                                        timer_.capKey.alt == timer_.current.alt))) {
            // The cap only shortens what is left of the current phoneme and never lengthens it.
            if (timer_.remaining > d) {
                timer_.remaining = d;
                ++events.cappedLengths;
            }
        }
    }
    // Before the first period there is no earlier spectrum to align with, so no bridge is asked
    // for.
    if (!firstPeriod_)
        segmentChanged_ = true;
}

void Voice::advance(int samples, float dt, const Controls& cc) {
    const double t = static_cast<double>(samples) * dt * cc.timeRate;
    // The timer runs first, so a change of segment happens before the positions move, and the new
    // segment receives this time step too. segmentSpeed affects the segments but not the timer.
    if (timer_.incrementTime(t))
        segmentChange();
    const double ts = t * cc.segmentSpeed;
    current_.incrementTime(ts, events);
    previous_.incrementTime(ts, events);
    current_.setFadeOutAmount(1);
    // Set after both segments have moved, so the previous one sees the current fader.
    previous_.setFadeOutAmount(current_.fader());
}

bool Voice::render(const Block& block, float* out) {
    using namespace zelvar::VIMOPluginSDK;
    if (db_.frames.size() < 2) {
        std::fill(out, out + std::max(0, block.frames), 0.0f);
        return false;
    }
    if (block.frames <= 0)
        return true;
    const float p = block.streams[kCtlLyricPosition][block.frames - 1];
    const float dt = static_cast<float>(1.0 / block.sampleRate);
    // The session fades in over 2 ms, which is 96 samples at 48 kHz.
    const float fadeStep = dt / 0.002f;
    const float f = static_cast<float>(block.frequency);
    if (timer_.setSequenceIndex(p, block.keyState <= 1))
        segmentChange();

    for (int done = 0; done < block.frames;) {
        const int n = std::min(64, block.frames - done);
        // Controls and pitch are read once per chunk, at its first sample, and held even if the
        // segment changes within it.
        const Controls cc = controlsAt(block, done);
        double sp = current_.sourcePitch();
        const double fader = current_.fader();
        // The source pitch fades along with the segments: a fader of 0.25 takes a quarter from the
        // current one and the rest from the previous one.
        if (fader < 1)
            sp = sp + (previous_.sourcePitch() - sp) * (1 - fader);
        const float w = f * std::pow(static_cast<float>(sp / static_cast<double>(261.6255653f)), cc.pitchFollow);
        // The fraction of a period per sample, scaled to 32 bits: 480 Hz at 48 kHz is 0.01 of
        // 2^32, or 42949672.
        const uint32_t increment =
            static_cast<uint32_t>(static_cast<double>(w) / block.sampleRate * 4294967296.0);
        int lastStart = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t before = mainPhase_;
            mainPhase_ += increment;
            // Unsigned overflow marks the end of a period, as the sum is then smaller than before.
            // The flag forces a waveform at the very first sample, before any wrap.
            if (mainPhase_ < before || firstPeriod_) {
                // Time is brought up to this sample before the period is built. A wrap at sample
                // 20 of 64 advances by 20 here and by 44 after the loop, so no sample is counted
                // twice.
                advance(i - lastStart, dt, cc);
                lastStart = i;
                generateWaveform(cc, block, w, increment);
            }
            phaseA_ += incA_;
            phaseB_ += incB_;
            // Cubic interpolation in a cyclic 512-value waveform. It passes through y1 and y2,
            // with slopes taken from their neighbours, and adding 511 reaches the value before
            // index 0 without going negative.
            const auto read = [](const float* y, uint32_t phase) {
                const uint32_t j = phase >> 23;
                const float t = static_cast<float>(phase & 0x7FFFFF) * std::ldexp(1.0f, -23);
                const float y0 = y[(j + 511) % 512], y1 = y[j % 512], y2 = y[(j + 1) % 512],
                            y3 = y[(j + 2) % 512];
                return y1 + (y2 - y1) * (3 * t * t - 2 * t * t * t) +
                       (y3 - y1) * (t * t * t - t * t) / 2 +
                       (y2 - y0) * (t * t * t - 2 * t * t + t) / 2;
            };
            const float va = read(bufA_, phaseA_);
            const float vb = read(bufB_, phaseB_);
            const uint32_t top = mainPhase_ >> 20;
            // Over one main period the mix moves from waveform A to waveform B along the curve;
            // halfway through, the phase gives index 2048 and a fraction of 0.
            const float x = crossfade_[top] + (crossfade_[top + 1] - crossfade_[top]) *
                                                  static_cast<float>(mainPhase_ & 0xFFFFF) *
                                                  std::ldexp(1.0f, -20);
            fadeIn_ = std::min(1.0f, fadeIn_ + fadeStep);
            out[done + i] = fadeIn_ * (va + (vb - va) * x);
        }
        // Noise is added after the loop, so the session fade-in does not scale it, and it uses the
        // filter left by the chunk's last period.
        if (db_.lpcNoise != 0)
            mixNoise(out + done, n, cc.noiseGain, static_cast<float>(block.sampleRate),
                     cc.tractScale);
        advance(n - lastStart, dt, cc);
        done += n;
    }
    return true;
}

Formants Voice::computeFormants(const Controls& cc) const {
    Formants F = current_.formantOut();
    const double fade = current_.formantFade();
    if (fade < 1) {
        const Formants P = previous_.formantOut();
        if (!F.valid)
            F = P;
        else if (P.valid)
            F = toward(F, P, static_cast<float>(1 - fade));
    }
    // d moves each formant from its own value (0) to the curve's value (1). For the lowest, 0.5
    // has a curve value of 0.56, so d = 0.5 gives 0.53.
    const float d = cc.formantCorrection;
    const auto T3 = [](float x) {
        return (3525 - (1000 * x - 3825) * (1000 * x - 3825) / 3000) / 1000;
    };
    const auto T2 = [](float x) {
        return (16700 - 0.000027f * (1000 * x - 25000) * (1000 * x - 25000)) / 1000;
    };
    const auto T1 = [](float x) {
        return (240 + 0.002f * (1000 * x - 100) * (1000 * x - 100)) / 1000;
    };
    // The formants are corrected from the top down, because each is limited to the already
    // corrected one above it. Another order would test against values that still change.
    F.f[2] += (T3(F.f[2]) - F.f[2]) * d;
    F.f[2] = std::max(std::min(F.f[2], F.f[3]), 0.0f);
    F.f[1] += (T2(F.f[1]) - F.f[1]) * d;
    F.f[1] = std::max(std::min(F.f[1], F.f[2]), 0.0f);
    F.f[0] += (T1(F.f[0]) - F.f[0]) * d;
    F.f[0] = std::max(std::min(F.f[0], F.f[1]), 0.0f);
    // Scaling comes last because the curves expect unscaled frequencies.
    for (int i = 0; i < 4; ++i)
        F.f[i] *= cc.formantScale;
    return F;
}

void Voice::generateWaveform(const Controls& cc, const Block& block, float w,
                             uint32_t increment) {
    ++events.periods;
    // 1.
    if (firstPeriod_) {
        incA_ = incB_ = increment;
    } else {
        // The newer waveform becomes the older one, with its increment and phase. B then starts
        // from the main phase left after the wrap, which keeps the fraction of a sample.
        incA_ = incB_;
        incB_ = increment;
        phaseA_ = phaseB_;
        phaseB_ = mainPhase_;
        std::copy(bufB_, bufB_ + 512, bufA_);
    }
    // 2.-3.
    Formants F = computeFormants(cc);
    const double fader = current_.fader();
    // The tract scale is limited so that c does not exceed 100. The same c multiplies the formants
    // here and the pitch passed on below.
    const float c = cc.tractScale >= 0.01f || std::isnan(cc.tractScale) ? 1 / cc.tractScale : 100;
    for (float& v : F.f)
        v *= c;
    // 4.
    const bool lpc = db_.lpcNoise != 0;
    current_.mixSpectrumOut(F, scratch_, work_, S_, w * c, cc.breathiness, cc.noiseGain,
                            lpc ? K_ : nullptr, events);
    // 5.
    if (fader < 1) {
        ++events.crossfadedPeriods;
        float temporary[33];
        // The previous segment is shaped towards the same F, so the two spectra have matching
        // formants when they are blended.
        previous_.mixSpectrumOut(F, scratch_, work_, S2_, w * c, cc.breathiness, cc.noiseGain,
                                 lpc ? temporary : nullptr, events);
        const float g = static_cast<float>(1 - fader);
        if (lpc)
            for (int i = 0; i < 33; ++i)
                K_[i] = K_[i] + (temporary[i] - K_[i]) * g;
        if (segmentChanged_) {
            if (db_.spliceMode == 0) {
                float r[512];
                // Aligns the new segment with the last period's spectrum. The rotation is applied
                // to this period directly and stored in the segment for later ones, and it must
                // come before the blend with the previous segment.
                acme::FFTTools::getBridgeRotation(last_, S_, H, r);
                current_.rotatePhases(r);
                complexMultiply(r, S_);
                ++events.changeBridges;
            }
            segmentChanged_ = false;
        }
        for (int i = 0; i < 512; ++i)
            S_[i] = S_[i] + (S2_[i] - S_[i]) * g;
    }
    // 6.
    if (block.oddHarmonicFlip >= 1.0f)
        for (int k = 1; k < H; k += 2)
            S_[k] = -S_[k];
    // 7.
    std::copy(S_, S_ + 512, last_);
    // 8.
    const uint64_t e = ((uint64_t{1} << 31) + increment - 1) / increment;
    // e is the first harmonic at or above half the sample rate. An increment of 2^26 gives 32, so
    // harmonics 33 and up are cleared. last_ was saved earlier and keeps the full spectrum for the
    // next bridge.
    if (e < (uint64_t{1} << 24) && e <= 255) {
        for (uint64_t k = e + 1; k <= H; ++k)
            S_[k] = 0;
        for (uint64_t k = e + 1; k < H; ++k)
            S_[H + k] = 0;
    }
    // 9.
    if (cc.glottalTable != 0) {
        // With key tracking at 1, a note an octave above 261.6 Hz halves the stretch.
        const float k = std::pow(std::max(1e-4f, w / 261.62558f), -cc.glottalKeyTracking);
        float g[512];
        acme::FFTTools::stretchWaveResize(glottal_[cc.glottalTable], 8192, H,
                                          std::exp2(cc.glottalStretch) * k, g);
        complexMultiply(g, S_);
    }
    // 10.
    const float amount = cc.ensembleAmount;
    if (amount > 0) {
        const int copies = amount > 0.5f ? 7 : 1;
        float stepRe[7], stepIm[7], rotRe[7], rotIm[7];
        for (int j = 0; j < copies; ++j) {
            // The full 32-bit range is one turn, so 2^30 is a quarter turn.
            const double theta = ensemble_[j] * (2 * 3.14159265358979323846 / 4294967296.0);
            stepRe[j] = static_cast<float>(std::cos(theta));
            stepIm[j] = static_cast<float>(std::sin(theta));
            rotRe[j] = 1;
            rotIm[j] = 0;
        }
        // Harmonic k of a copy is turned by k times its angle, which shifts the copy in time
        // within the period. Bin 256 is left as it is.
        for (int k = 0; k < H; ++k) {
            const float re = S_[k], im = k == 0 ? 0.0f : S_[H + k];
            const auto turned = [&](int j, float& r, float& i) {
                r = re * rotRe[j] - im * rotIm[j];
                i = re * rotIm[j] + im * rotRe[j];
            };
            float outRe, outIm;
            if (amount <= 0.5f) {
                // The divisor keeps the sum of squared weights at 1. At amount 0.5 the original
                // and the single copy both weigh 1 / sqrt(2).
                const float m = std::sqrt(2 * amount + 1);
                float r0, i0;
                turned(0, r0, i0);
                outRe = re / m + (2 * amount / m) * r0;
                outIm = im / m + (2 * amount / m) * i0;
            } else {
                // At 0.5 this formula gives the same weights as the other branch, so the change is
                // smooth. At 1 all eight voices weigh 1 / sqrt(8).
                const float m = std::sqrt(12 * (amount - 0.5f) + 2);
                float r0, i0, sr = 0, si = 0;
                turned(0, r0, i0);
                for (int j = 1; j < 7; ++j) {
                    float r, i;
                    turned(j, r, i);
                    sr += r;
                    si += i;
                }
                outRe = (re + r0) / m + (2 * (amount - 0.5f) / m) * sr;
                outIm = (im + i0) / m + (2 * (amount - 0.5f) / m) * si;
            }
            S_[k] = outRe;
            if (k > 0)
                S_[H + k] = outIm;
            // Adds one more step of the angle by complex multiplication, so no sine or cosine is
            // needed per harmonic.
            for (int j = 0; j < copies; ++j) {
                const float r = rotRe[j] * stepRe[j] - rotIm[j] * stepIm[j];
                rotIm[j] = rotRe[j] * stepIm[j] + rotIm[j] * stepRe[j];
                rotRe[j] = r;
            }
        }
    }
    // 11.
    const auto R = [&](double r) {
        // Rounding through a signed 64-bit value lets a negative rate wrap correctly to 32 bits.
        // At rate 1, 0.0107 moves a copy by about one hundredth of a turn per period.
        return static_cast<uint32_t>(
            static_cast<int64_t>(std::llround(static_cast<double>(cc.ensembleRate) * 4294967296.0 * r)));
    };
    ensemble_[0] += R(0.0107);
    ensemble_[1] -= R(0.0107);
    ensemble_[2] += R(0.0057);
    ensemble_[3] -= R(0.0057);
    ensemble_[4] += R(0.0031);
    ensemble_[5] += R(0.0095);
    ensemble_[6] -= R(0.0146);
    // 12.
    const float level = (w / 261.6255798f) * std::ldexp(1.0f, -9);
    // Level follows pitch: an octave above 261.6 Hz doubles the gain of 1 / 512.
    for (float& v : S_)
        v *= level;
    // 13.
    fft_.do_ifft_ext_buffer(S_, bufB_, scratch_);
    // 14.
    if (firstPeriod_) {
        // The first period has no predecessor, so both buffers hold the same waveform and the
        // crossfade has no effect. The flag is cleared last because the steps above still read it.
        std::copy(bufB_, bufB_ + 512, bufA_);
        firstPeriod_ = false;
    }
}

float Voice::latticeSample() {
    float u[34];
    u[33] = 0;
    // Noise enters at the top stage and runs down to stage 1, each stage subtracting its
    // coefficient times the state kept from the last sample.
    u[32] = static_cast<float>(q_) * K_[0] - K_[32] * B_[32];
    for (int j = 31; j >= 1; --j)
        u[j] = u[j + 1] - K_[j] * B_[j];
    const float sample = u[1];
    // Runs downward because B_[j + 1] needs the old B_[j]; going upward would overwrite it first.
    for (int j = 31; j >= 1; --j)
        B_[j + 1] = K_[j] * u[j] + B_[j];
    B_[1] = u[1];
    // Computed unsigned so that overflow wraps around by definition.
    q_ = static_cast<int32_t>(static_cast<uint32_t>(q_) * 1103515245u + 12345u);
    return sample;
}

void Voice::mixNoise(float* out, int n, float gain, float rate, float scale) {
    const float s = scale * db_.voiceSampleRate / rate;
    // Noise samples per output sample with 23 fraction bits: a ratio of 0.5 gives 4194304. The cap
    // equals a ratio of 128, and a step of at least 1 keeps the position moving.
    uint32_t step = s > 128 ? (1u << 30) : static_cast<uint32_t>(s * 8388608.0f);
    if (step < 1)
        step = 1;
    while (n > 0) {
        // Counts the new samples needed for the position to end at index 254. From 254 with a step
        // of 0.5, 64 outputs need 32.
        const int64_t need =
            static_cast<int64_t>((uint64_t{step} * static_cast<uint64_t>(n) + noisePos_) >> 23) -
            254;
        // A larger count would take the position below zero when it is subtracted.
        if (need > static_cast<int64_t>(noisePos_ >> 23))
            throw std::logic_error("the reference reads the noise at small steps only");
        const int nn = n;
        if (need > 0) {
            // The last two samples move down so that interpolation continues across calls. With 32
            // needed they go to 222 and 223, and new ones fill 224 to 255.
            noiseBuf_[254 - need] = noiseBuf_[254];
            noiseBuf_[255 - need] = noiseBuf_[255];
            for (int64_t i = 256 - need; i <= 255; ++i)
                noiseBuf_[i] = latticeSample() * gain;
            noisePos_ -= static_cast<uint32_t>(need) << 23;
        }
        for (int k = 0; k < nn; ++k) {
            const uint32_t i = noisePos_ >> 23;
            const float t = static_cast<float>(noisePos_ & 0x7FFFFF) * std::ldexp(1.0f, -23);
            out[k] += noiseBuf_[i] + (noiseBuf_[i + 1] - noiseBuf_[i]) * t;
            noisePos_ += step;
        }
        n -= nn;
    }
}

} // namespace cantovox_reference
