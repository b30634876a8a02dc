// The first generation's segment player on a flat voice: what it multiplies into a frame at a
// splice (the vowel-exit EQ faded by the database's EQ fade, the loop EQ), and its noise shaping
// (smoothed bin by bin, the tone kept below the noise limit).
#include <gtest/gtest.h>

#include "base/random.h"
#include "cantovox/spectral_segment.h"
#include "flat_voice.h"
#include "phonetics/phoneme.h"

#include <vector>

namespace {

using acme::SFormants;
using acme::SpectralAnalysis;
using acme::SpectralSegment;

// A diphone from 0.2 to 0.6 s into a loop from 0.6 to 1.2 s, started as a later segment.
void placeDiphone(SpectralSegment& seg, const SpectralAnalysis& db) {
    zelvar::RandomStream random;
    seg.start(acme::ContextKey{}, &db, false, random);
    seg.playable.isDiphone = 1;
    seg.inLoop = 0; // the empty inventory had made it a loop alone
    seg.playable.segment.start = 0.2;
    seg.playable.segment.end = 0.6;
    seg.playable.current.loopStart = 0.6;
    seg.playable.current.loopEnd = 1.2;
    seg.position = 0.1; // well before the loop's crossfade zone
}

// The noise draws come from a generator started on `seed`.
std::vector<float> play(SpectralSegment& seg, unsigned long seed = 1, float pitch = 200.0f,
                        float noisiness = 0.0f, float noiseGain = 0.0f) {
    zelvar::RandomStream random(seed);
    std::vector<float> out(512), scratch(512), work(512);
    SFormants target = SFormants::neutral();
    target.noise = noisiness;
    seg.mixSpectrumOut(target, 512, scratch.data(), work.data(), out.data(), pitch, 0.0f, noiseGain,
                       0.0f, nullptr, random);
    return out;
}

TEST(SegmentPlayer, SpliceEqualisationByTheDatabasesEqFade) {
    const std::vector<float> previousLoop(512, 0.5f), start(512, 4.0f), loop(512, 0.7f);
    struct Case {
        const char* what;
        double eqFade;  // the database's, info offset 88
        double elapsed; // since the segment started
        bool vowelExit, inLoop;
        float factor; // (1 − q + q·0.5)(1 − q + q·4), q = 1 − elapsed / eqFade; 0.7 in the loop
    } cases[] = {
        {"exit at the start", 0.08, 0.0, true, false, 2.0f},
        {"exit half way", 0.08, 0.04, true, false, 0.75f * 2.5f},
        {"exit half way, short fade", 0.05, 0.025, true, false, 0.75f * 2.5f},
        {"exit a quarter in", 0.08, 0.02, true, false, 0.625f * 3.25f},
        {"exit done", 0.08, 0.08, true, false, 1.0f},
        {"no fade", 0.0, 0.0, true, false, 1.0f},
        {"not after a vowel", 0.08, 0.0, false, false, 1.0f},
        {"inside the loop", 0.08, 0.08, true, true, 0.7f},
        {"inside the loop, exit still fading", 0.08, 0.0, true, true, 1.4f},
    };
    for (const Case& c : cases) {
        SpectralAnalysis db;
        cantovox_test::fillFlatVoice(db);
        db.eqFade = c.eqFade;
        SpectralSegment seg;
        placeDiphone(seg, db);
        EXPECT_EQ(seg.eqFade, c.eqFade) << c.what;
        seg.vowelExitEq = c.vowelExit;
        seg.previousLoopEq = previousLoop.data();
        seg.playable.segment.startEq = start.data();
        seg.playable.segment.loopEq = loop.data();
        seg.elapsed = c.elapsed;
        if (c.inLoop) {
            seg.inLoop = 1;
            seg.position = 0.1;
        }
        const auto out = play(seg);
        for (int k : {0, 1, 17, 255, 256})
            EXPECT_NEAR(out[static_cast<size_t>(k)], c.factor, 1e-5f) << c.what << " bin " << k;
    }
}

// The vowel-exit equalisation of a diphone follows a vowel only: it is chosen when the segment
// starts, from the phoneme sung before it. w and j glide like vowels but are consonants; codes of
// other languages count by the base phoneme they fold into (H into w, a into {, y into u).
TEST(SegmentPlayer, VowelExitEqualisationFollowsVowelsOnly) {
    const std::vector<float> previousLoop(512, 0.5f), start(512, 4.0f);
    const acme::PhonemeKey schwa{zelvar::makePhonemeCode("@"), 0};
    const struct {
        const char* previous;
        bool exit;
    } cases[] = {
        {"#", false}, {"m", false}, {"r\\", false}, {"j", false}, {"w", false}, {"H", false},
        {"A", true},  {"{", true},  {"@`", true},   {"u", true},  {"a", true},  {"y", true},
    };
    SpectralAnalysis db;
    cantovox_test::fillFlatVoice(db);
    acme::PhonemeInfo info;
    info.loopStart = 0.6;
    info.loopEnd = 1.2;
    info.substitute = schwa;
    db.segmenter.insertPhoneme(schwa, info, "@", nullptr);
    for (const auto& c : cases) {
        const acme::PhonemeKey p{zelvar::makePhonemeCode(c.previous), 0};
        info.substitute = p;
        db.segmenter.insertPhoneme(p, info, c.previous, nullptr);
        acme::SegmentInfo diphone;
        diphone.source = acme::SegmentKey{p, schwa};
        diphone.start = 0.2;
        diphone.end = 0.6;
        diphone.startEq = start.data();
        db.segmenter.diphones.emplace(diphone.source, diphone);
    }
    db.segmenter.createFallbackMap();

    for (const auto& c : cases) {
        acme::ContextKey context{};
        context.keys[acme::ContextKey::kPrevious] = {zelvar::makePhonemeCode(c.previous), 0};
        context.keys[acme::ContextKey::kCurrent] = schwa;
        SpectralSegment seg;
        zelvar::RandomStream random;
        seg.start(context, &db, false, random);
        ASSERT_TRUE(seg.playable.isDiphone) << c.previous;
        seg.previousLoopEq = previousLoop.data(); // as the voice hands it over at the change
        const auto out = play(seg);
        // At the segment's start the two gains apply in full: 0.5 x 4.
        EXPECT_NEAR(out[3], c.exit ? 2.0f : 1.0f, 1e-5f) << c.previous << " before @";
    }
}

// The noise spectrum follows its target at rate 0.2·i below the count (bin 0 not at all) and at
// once from the count on. With no random part (m = 0 below the count, level 0 above it) every
// target is w = (1 − e²)(1 − c)² + e².
TEST(SegmentPlayer, NoiseShapingIsSmoothedBinByBin) {
    struct Case {
        float c, e;
        int count;
        int bin;
        float expected; // from 0: min(1, 0.2·bin)·w below the count, w from it on
    } cases[] = {
        {0, 0, 257, 0, 0.0f},        {0, 0, 257, 1, 0.2f},   {0, 0, 257, 2, 0.4f},
        {0, 0, 257, 4, 0.8f},        {0, 0, 257, 5, 1.0f},   {0, 0, 257, 200, 1.0f},
        {0, 0, 3, 2, 0.4f},          {0, 0, 3, 3, 1.0f},     {0, 0, 3, 256, 1.0f},
        {0, 0.5f, 257, 1, 0.2f},     {0.5f, 0, 0, 5, 0.25f}, {0.5f, 0.5f, 0, 5, 0.4375f},
        {0.5f, 0.5f, 0, 0, 0.4375f},
    };
    for (const Case& c : cases) {
        SpectralAnalysis db;
        SpectralSegment seg;
        zelvar::RandomStream random;
        seg.start(acme::ContextKey{}, &db, true, random);
        std::fill(seg.noise, seg.noise + 512, 0.0f);
        seg.getNoise2(0.0f, 0.2f, c.c, 0.0f, c.e, c.count, 0.0f, random);
        EXPECT_NEAR(seg.noise[c.bin], c.expected, 1e-6f)
            << "c " << c.c << " e " << c.e << " count " << c.count << " bin " << c.bin;
        EXPECT_EQ(seg.noise[256 + 1], 0.0f);
    }
}

// Noise shaping mode 2: harmonics below max(lowestNoiseHarmonic, noise limit / pitch + 1) keep
// their tone; the first one above it is noise.
TEST(SegmentPlayer, NoiseLimitKeepsTheToneBelowIt) {
    struct Case {
        float noiseLimit; // Hz, at a pitch of 200 Hz
        int firstNoisy;
    } cases[] = {{0.0f, 4}, {300.0f, 4}, {1000.0f, 6}, {1500.0f, 8}};
    for (const Case& c : cases) {
        SpectralAnalysis db;
        cantovox_test::fillFlatVoice(db, 40, 0.05, 200.0f, c.noiseLimit);
        db.noiseCalcMode = 2;
        db.lowestNoiseHarmonic = 4;
        SpectralSegment seg;
        placeDiphone(seg, db);
        const auto out = play(seg, 7);
        for (int k = 0; k < c.firstNoisy; ++k)
            EXPECT_EQ(out[static_cast<size_t>(k)], 1.0f) << c.noiseLimit << " bin " << k;
        EXPECT_NE(out[static_cast<size_t>(c.firstNoisy)], 1.0f) << c.noiseLimit;
        EXPECT_NE(out[256 + static_cast<size_t>(c.firstNoisy)], 0.0f) << c.noiseLimit;
    }
}

// Mode 3 blends the noise above the limit by 1 − W + e²·W (W the target's noisiness, e the noise
// gain); mode 2 always by 1. A fully noisy target with no noise gain is pure tone in mode 3.
TEST(SegmentPlayer, NoiseAboveTheLimitByMode) {
    const struct {
        int mode;
        float noisiness, gain;
        bool noiseAbove;
    } cases[] = {{2, 1.0f, 0.0f, true},
                 {3, 0.0f, 0.0f, true},
                 {3, 1.0f, 0.0f, false},
                 {3, 1.0f, 0.5f, true}};
    for (const auto& c : cases) {
        SpectralAnalysis db;
        cantovox_test::fillFlatVoice(db, 40, 0.05, 200.0f, 1000.0f);
        db.noiseCalcMode = c.mode;
        SpectralSegment seg;
        placeDiphone(seg, db);
        const auto out = play(seg, 3, 200.0f, c.noisiness, c.gain);
        bool noise = false;
        for (int k = 6; k < 256; ++k)
            noise = noise || out[256 + static_cast<size_t>(k)] != 0.0f;
        EXPECT_EQ(noise, c.noiseAbove) << "mode " << c.mode << " W " << c.noisiness;
        for (int k = 1; k < 6; ++k)
            EXPECT_EQ(out[256 + static_cast<size_t>(k)], 0.0f) << "tone below the limit";
    }
}

// The clock: a diphone crosses into its loop at the seam, a loop wraps, a ping-pong loop turns.
TEST(SegmentPlayer, ClockThroughTheSeams) {
    SpectralAnalysis db;
    cantovox_test::fillFlatVoice(db);
    db.loopMargin = 0.02;
    db.loopFade = 0.04;
    SpectralSegment seg;
    placeDiphone(seg, db);
    seg.position = 0.0;
    // Seam at L − loopMargin + loopFade = 0.4 − 0.02 + 0.04 = 0.42: continues at loopFade.
    seg.incrementTime(0.39);
    EXPECT_FALSE(seg.inLoop);
    EXPECT_TRUE(seg.isFading());
    EXPECT_TRUE(seg.crossingPending);
    seg.incrementTime(0.04);
    EXPECT_TRUE(seg.inLoop);
    EXPECT_NEAR(seg.position, 0.43 - 0.42 + 0.04, 1e-12);

    SpectralSegment pong;
    placeDiphone(pong, db);
    pong.playable.current.pingPong = 1;
    pong.inLoop = 1;
    pong.position = 0.5;
    pong.incrementTime(0.15); // past the loop length 0.6: turns
    EXPECT_TRUE(pong.reverse);
    pong.incrementTime(0.7); // back below 0: turns again, never crossing a seam
    EXPECT_FALSE(pong.reverse);
    EXPECT_NEAR(pong.position, 0.65 - 0.7, 1e-12);
}

// A segment that starts a voice has no start margin and no start fade.
TEST(SegmentPlayer, FirstSegmentStartsWithoutFade) {
    SpectralAnalysis db;
    cantovox_test::fillFlatVoice(db);
    SpectralSegment first, later;
    zelvar::RandomStream random;
    first.start(acme::ContextKey{}, &db, true, random);
    later.start(acme::ContextKey{}, &db, false, random);
    EXPECT_EQ(first.getFader(), 1.0);
    EXPECT_EQ(later.getFader(), 0.0);
    EXPECT_EQ(later.position, -db.startMargin + later.randomOffset);
}

} // namespace
