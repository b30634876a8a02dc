// The segment player held to the plain reference reading, call for call: the same starts, the
// same steps of time and the same spectrum requests, with the random generator seeded alike.
#include <gtest/gtest.h>

#include "base/random.h"
#include "cantovox2/spectral_segment.h"
#include "cantovox2_reference.h"
#include "phonetics/phoneme.h"
#include "test_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace reference {
namespace {

using acme::PhonemeKey;

// An empty next leaves that key as ContextKey constructs it, so a case can go without a following
// phoneme.
ContextKey context(const char* previous, const char* current, const char* next = "") {
    ContextKey k;
    k.keys[ContextKey::kPrevious] = PhonemeKey{zelvar::makePhonemeCode(previous), 0};
    k.keys[ContextKey::kCurrent] = PhonemeKey{zelvar::makePhonemeCode(current), 0};
    if (*next)
        k.keys[ContextKey::kNext] = PhonemeKey{zelvar::makePhonemeCode(next), 0};
    return k;
}

// Returns the largest absolute difference over n values, and puts in peak the largest magnitude of
// b alone. Callers pass the reference as b, so a tolerance scaled by peak does not widen with an
// error in the values under test.
float worstOf(const float* a, const float* b, int n, float& peak) {
    float worst = 0.0f;
    peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(b[i]));
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

// Cases fill this with designated initialisers, and a field left out keeps the value given here.
// The default 260 steps, at 4.5 ms on average, cover about 1.2 s of singing.
struct PlayerRun {
    const char* name;
    VoiceVariant voice;
    ContextKey key;
    bool first = false;
    bool forcedLoop = false;
    float noiseSlope = 0.0f, noiseLevel = 1.0f, brightness = 0.0f;
    float noise = -1.0f; // target noise value; below 0: the segment's own
    int steps = 260;
};

// Runs both players in lockstep on one shared voice. A fatal assertion returns from play, not from
// the test that called it, so the cases after it still run; the traces name the case and the step
// where the two parted.
void play(const PlayerRun& r) {
    SCOPED_TRACE(r.name);
    acme::SpectralAnalysisCv2 voice;
    buildVoice(voice, r.voice);
    if (voice.spliceMode == 1)
        voice.generateSpectrumEq();
    acme::SpectralSegmentCv2 made;
    Segment ref;
    // The tested player draws from the stream it is handed, the reference from the generator that
    // Psrand seeds. Both begin at seed 7, so a random choice made in start comes out alike.
    zelvar::RandomStream random(7);
    made.start(r.key, 230.0f, &voice, r.first, r.forcedLoop, random);
    zelvar::Psrand(7);
    ref.start(r.key, 230.0f, &voice, r.first, r.forcedLoop);
    // The flag is held to the reference, not to a fixed value, so cases with an unknown phoneme
    // pass through here too.
    ASSERT_EQ(made.segment.found, ref.seg.found);
    EXPECT_EQ(made.getDiphoneLength(), ref.diphoneLength());

    std::vector<float> outMade(kN), outRef(kN), a1(kN), b1(kN), a2(kN), b2(kN);
    float ladderMade[33] = {}, ladderRef[33] = {};
    for (int step = 0; step < r.steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Periods of 3 to 6 ms, forwards, as render hands them out.
        const double dt = 0.003 + 0.003 * (0.5 + 0.5 * std::sin(0.7 * step));
        made.incrementTime(dt);
        ref.incrementTime(dt);
        const double fade = 0.5 + 0.5 * std::cos(0.3 * step);
        made.setFadeOutAmount(fade);
        ref.fadeOutAmount = fade;
        // A gap in position or loop state ends the run, because everything compared after it would
        // be read from different places. The fades, pitch and formants below must match exactly,
        // without a tolerance.
        ASSERT_NEAR(made.position, ref.position, 1e-12);
        ASSERT_EQ(made.looping, ref.looping);
        EXPECT_EQ(made.getFader(), ref.fader());
        EXPECT_EQ(made.getFormantFade(), ref.formantFader());
        EXPECT_EQ(made.getLoopFade(), ref.loopFader());
        EXPECT_EQ(made.getSourcePitch(), ref.sourcePitch());
        const SFormants fm = made.getFormantOut(), fr = ref.formantOut();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fm.formants[i], fr.formants[i]) << "formant " << i;
        EXPECT_EQ(fm.noise, fr.noise);

        // Both players get the reference's formants as their target, so the request itself cannot
        // differ. The last formant swings by up to a tenth either way: near step 31 the sine is
        // about 1 and the factor about 1.1.
        SFormants target = fr;
        target.formants[3] *= 1.0f + 0.1f * static_cast<float>(std::sin(0.05 * step));
        if (r.noise >= 0.0f)
            target.noise = r.noise;
        const float outputHz = 180.0f + 200.0f * static_cast<float>(0.5 + 0.5 * std::sin(0.13 * step));
        // Each generator is seeded afresh right before its own mix, step 5 with 105 for instance.
        // A different number of draws in one step therefore does not shift the next; the last test
        // of this file checks that number.
        random.seed(100u + static_cast<unsigned>(step));
        made.mixSpectrumOut(target, kN, a1.data(), b1.data(), outputHz, r.noiseSlope, r.noiseLevel,
                            r.brightness, outMade.data(), ladderMade, random);
        zelvar::Psrand(100u + static_cast<unsigned>(step));
        ref.mixSpectrumOut(target, a2.data(), b2.data(), outputHz, r.noiseSlope, r.noiseLevel,
                           r.brightness, outRef.data(), ladderRef);
        float peak = 0.0f;
        const float worst = worstOf(outMade.data(), outRef.data(), kN, peak);
        // The bound is a millionth of the reference's peak: a peak of 0.5 allows 5e-7. For a
        // silent period the peak counts as 1e-6, which leaves 1e-12 rather than a bound of zero.
        ASSERT_LE(worst, 1e-6f * std::max(peak, 1e-6f)) << "period spectrum";
        ASSERT_LE(worstOf(made.rotation1, ref.rotation1, kN, peak), 1e-5f) << "rotation 1";
        ASSERT_LE(worstOf(made.rotation2, ref.rotation2, kN, peak), 1e-5f) << "rotation 2";
        ASSERT_LE(worstOf(made.noise, ref.noise, kN, peak), 1e-6f) << "noise spectrum";
        // A tolerance of zero: the 33 ladder values must be equal.
        ASSERT_LE(worstOf(ladderMade, ladderRef, 33, peak), 0.0f) << "noise ladder";
        // Now and then a phoneme change rotates the phases, as render's bridge does.
        if (step % 37 == 36) {
            // One array holds the whole rotation: cosines for harmonics 0 to kH, then sines for 1
            // to kH - 1 from index kH + 1. With kH at 256 that is 257 cosines and 255 sines, the
            // last at index 511. The two end harmonics have no slot for a sine.
            std::vector<float> rotation(kN, 0.0f);
            for (int k = 0; k <= kH; ++k) {
                const double phi = 0.3 * k + step;
                rotation[static_cast<size_t>(k)] = static_cast<float>(std::cos(phi));
                if (k > 0 && k < kH)
                    rotation[static_cast<size_t>(kH + k)] = static_cast<float>(std::sin(phi));
            }
            // The rotation comes after this step's comparisons, so the next step's mix shows its
            // effect. A run of 260 steps has seven, the last at step 258; a run of 60 has one, at
            // step 36.
            made.rotatePhases(kN, rotation.data());
            ref.rotatePhases(rotation.data());
        }
    }
}

TEST(SegmentPlayerCv2, DiphonesIntoBackAndForthLoops) {
    play({.name = "m to A", .key = context("m", "A", "l")});
    play({.name = "first segment", .key = context("#", "m"), .first = true});
    play({.name = "pitch-group switch", .key = context("m", "A"), .forcedLoop = true});
    play({.name = "unknown phoneme: a loop alone", .key = context("A", "y")});
}

TEST(SegmentPlayerCv2, LoopFlags) {
    struct Flags {
        const char* name;
        uint8_t f[4];
    } flags[] = {
        {"wrapping loop", {0, 0, 0, 0}},
        {"random start, wrapping", {1, 0, 0, 0}},
        {"no loop crossfade", {0, 1, 0, 0}},
        {"fade out", {0, 0, 1, 0}},
    };
    for (const Flags& x : flags) {
        PlayerRun r{.name = x.name, .key = context("m", "A")};
        std::memcpy(r.voice.flagsA, x.f, 4);
        play(r);
        // The voice keeps its flags and the key alone changes: each set is sung coming from
        // another phoneme, then from A into A.
        r.key = context("A", "A");
        play(r);
    }
}

TEST(SegmentPlayerCv2, NoiseModesAndBrightness) {
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        // A noise of 0.0 is a forced value, since just the negative default leaves the segment's
        // own. Four modes by three values make twelve runs, all named "noise", hence the extra
        // trace.
        for (float noise : {0.0f, 0.4f, 1.0f}) {
            PlayerRun r{.name = "noise", .key = context("A", "s"), .noiseSlope = 0.4f, .noiseLevel = 0.7f,
                  .noise = noise, .steps = 60};
            r.voice.noiseCalcMode = mode;
            SCOPED_TRACE("mode " + std::to_string(mode) + " noise " + std::to_string(noise));
            play(r);
        }
    }
    for (float db : {6.0f, -12.0f, 30.0f})
        play({.name = "brightness", .key = context("l", "i"), .brightness = db, .steps = 60});
}

TEST(SegmentPlayerCv2, SpliceEqualisersAndLpcLadder) {
    PlayerRun eq{.name = "splice equalisers", .key = context("m", "A")};
    eq.voice.spliceMode = 1;
    play(eq);
    // play builds its voice anew from the variant, so the equalisers are generated again for this
    // second key.
    eq.key = context("A", "l");
    play(eq);
    PlayerRun lpc{.name = "LPC ladder", .key = context("s", "A")};
    lpc.voice.lpc = true;
    play(lpc);
}

// Every period's noise spectrum takes two draws for each harmonic 0 to 256, also when no
// harmonic has a random part: the voice's later draws do not depend on the blend.
TEST(SegmentPlayerCv2, NoiseSpectrumDrawsForEveryHarmonic) {
    // A limit of 999999999 lies far beyond harmonic 256, so those rows leave no harmonic above it;
    // the rows with 40 do.
    const struct {
        const char* what;
        bool direct;
        float slope, offset, above;
        int limit;
    } cases[] = {
        {"smoothed, no random part", false, 0.0f, 0.0f, 1.0f, 999999999},
        {"smoothed, rising blend", false, 0.01f, 0.0f, 1.0f, 999999999},
        {"smoothed, noise above a limit", false, 0.0f, 0.0f, 1.0f, 40},
        {"direct, no random part", true, 0.0f, 0.0f, 1.0f, 999999999},
        {"direct, limit with nothing above it", true, 0.0f, 0.0f, 0.0f, 40},
        {"direct, noise above a limit", true, 0.0f, 0.0f, 0.6f, 40},
        {"direct, offset", true, 0.0f, 0.5f, 1.0f, 999999999},
    };
    acme::SpectralSegmentCv2 segment;
    for (const auto& c : cases) {
        std::vector<float> spectrum(kN, 0.5f);
        zelvar::RandomStream random(11), expected(11);
        // Two draws for each of 257 harmonics are 514. Once that many are skipped, both streams
        // should stand at the same place, and comparing the next value of each shows it without
        // counting calls.
        expected.skip(2 * (kH + 1));
        if (c.direct)
            segment.calcNoiseDirect(spectrum.data(), kH, c.slope, c.offset, c.limit, c.above, 1.0f,
                                    random);
        else
            segment.calcNoiseSmoothed(spectrum.data(), kH, c.slope, c.offset, c.limit, c.above,
                                      1.0f, random);
        EXPECT_EQ(random.next(), expected.next()) << c.what;
    }
}

} // namespace
} // namespace reference
