// The first generation's rendering and segment player against the plain reading in reference/:
// the same small voice, the same session streams and the same random draws through both, a few
// seconds of singing in each mode, compared sample for sample. Each scenario also shows, through
// the reference's counters, that it reached the paths it is there to hold.
#include <gtest/gtest.h>

#include "base/random.h"
#include "cantovox/veltrane.h"
#include "db_fixture.h"
#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "reference/veltrane_reference.h"
#include "singer_host.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using cantovox_reference::Events;

// The scenarios and the player test fill this by position, so the order of the fields matters: {1,
// 3, true, 0, 0} means splice mode 1, noise mode 3, LPC noise on, length mode 0 and interpolation
// mode 0. A new field belongs at the end, where its default keeps the existing initialisers valid.
struct VoiceSettings {
    uint32_t spliceMode = 0;
    int32_t noiseCalcMode = 0;
    bool lpc = false;
    uint32_t lenghtMode = 1;
    uint32_t interpolation = 1;
};

// The database fixture's voice (# s m A with loops of every kind, diphones, 5 ms frames that all
// differ) with whole-period frames and the settings of the scenario. The formant fade is longer
// than the length mode's 0.08 s cap, so that the cap applies to loop-only segments.
std::string voiceFile(const VoiceSettings& v) {
    // All five settings go into the name, so that voices with different settings do not overwrite
    // each other in the scratch directory; {0, 0, true, 1, 1} gives "reference-0-0-1-1-1.qvrfmt".
    // Both tests use that combination and simply write the same voice again.
    const std::string path = singer_test::scratchDir() + "/reference-" +
                             std::to_string(v.spliceMode) + "-" + std::to_string(v.noiseCalcMode) +
                             "-" + std::to_string(v.lpc) + "-" + std::to_string(v.lenghtMode) +
                             "-" + std::to_string(v.interpolation) + ".qvrfmt";
    // The voice is built in memory, changed and then saved, so that the singer under test loads it
    // through its own file reader. Whatever a scenario needs has to be set between the build and
    // the save.
    acme::SpectralAnalysis voice;
    g1fixture::Options o;
    // One frame is as long as the 512-value spectra that both players work on.
    o.waveDataSize = 512;
    o.lpc = v.lpc;
    g1fixture::build(voice, o);
    voice.spliceMode = v.spliceMode;
    voice.noiseCalcMode = v.noiseCalcMode;
    voice.lenghtMode = v.lenghtMode;
    voice.waveInterpolationMode = v.interpolation;
    voice.formantFade = 0.12;
    voice.startFade = 0.03;
    voice.startMargin = 0.01;
    voice.eqFade = 0.1;
    // Formants close together, so that the correction's limits (F1 <= F2 <= F3 <= F4) bite; "m"
    // and the pause have none, so that a segment can take the previous segment's.
    const auto formants = [&](const char* symbol, std::initializer_list<float> f) {
        // A symbol the fixture lacks makes at() throw, so a misspelt phoneme stops the test
        // instead of quietly adding an entry.
        acme::PhonemeInfo& info =
            voice.segmenter.phonemes.at(acme::PhonemeKey{zelvar::makePhonemeCode(symbol), 0});
        // Four values are copied and marked as given. The empty list for "m" copies nothing and
        // clears the mark, so whatever numbers were stored there no longer count as recorded
        // formants.
        std::copy(f.begin(), f.end(), info.formants.formants);
        info.formants.given = f.size() == 4 ? 1 : 0;
    };
    formants("s", {0.7f, 1.1f, 1.3f, 1.5f});
    formants("A", {0.75f, 1.2f, 1.35f, 2.9f});
    formants("m", {});
    // "s" to "A" is a recording of its own instead of an alias, so that one diphone moves
    // between two sets of recorded formants.
    const acme::SegmentKey sAKey{acme::PhonemeKey{zelvar::makePhonemeCode("s"), 0},
                                 acme::PhonemeKey{zelvar::makePhonemeCode("A"), 0}};
    // The fixture must already hold this diphone, because the result of the look-up is used
    // directly. Pointing the source at its own key is what ends the alias; the start and end then
    // give it a stretch of 0.1 of its own.
    acme::SegmentInfo& sA = voice.segmenter.diphones.find(sAKey)->second;
    sA.source = sAKey;
    sA.start = 0.9;
    sA.end = 1.0;
    // Above the noise limit of the lower voices' frames, so that it is the one that counts there.
    voice.lowestNoiseHarmonic = 7;
    // Gentle, stable filters whose noise is heard beside the voiced part.
    for (size_t j = 0; j < voice.lpcData.size(); ++j) {
        // The gain runs through 1 to 7 times the base value from frame to frame, so that reading a
        // neighbouring frame by mistake changes the noise level.
        voice.lpcData[j].gain = std::ldexp(0.002f, -31) * static_cast<float>(1 + j % 7);
        // The remainder keeps the coefficients within -20 to 20, well inside int8_t, and makes
        // neighbouring frames differ. Frame 1, coefficient 2 gives 7 + 26 = 33, stored as 13;
        // frame 3, coefficient 2 gives 47, which wraps to 6 and is stored as -14.
        for (int c = 0; c < 32; ++c)
            voice.lpcData[j].coefficients[c] =
                static_cast<int8_t>((static_cast<int>(j) * 7 + c * 13) % 41 - 20);
    }
    // An exception is used because the fatal gtest assertions need a function returning void;
    // gtest reports it as a failure of the running test.
    if (!voice.saveSpectrumFile(path))
        throw std::runtime_error("cannot write " + path);
    return path;
}

// "sA mA# A smA# sA": every diphone of the voice, loop-only phonemes (the vowel after the pause
// starts at a random place in its loop), the pause (which fades out) between vowels, accented
// consonants and vowels (longer than the length mode's cap).
void fillTable(blocks::LyrebindPData& t) {
    // Clearing the whole block first leaves the unused records and any field not set below at
    // zero.
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.header.type = blocks::kPhonemeTableBlock;
    // The syllable numbers 0 to 4 must agree with the whole parts of the positions in positionAt.
    // Adding a syllable here without extending that schedule would leave it unsung.
    const struct {
        const char* p;
        uint8_t syllable;
        int8_t accent;
    } records[] = {{"s", 0, 127}, {"A", 0, 64}, {"m", 1, 127}, {"A", 1, 0},  {"#", 1, 0},
                   {"A", 2, 96},  {"s", 3, 127}, {"m", 3, 127}, {"A", 3, 32}, {"#", 3, 0},
                   {"s", 4, 0},   {"A", 4, 0}};
    // Counts the records as they are written and ends at 12, which then serves as both the count
    // and the end mark for the lines.
    uint16_t n = 0;
    for (const auto& r : records)
        t.records[n++] = blocks::Phoneme{zelvar::makePhonemeCode(r.p), 0, r.accent, r.syllable, 0};
    t.count = n;
    // The lyric is a single line. Every start is first put at the end of the records, then the
    // first one is moved to 0, so the starts read 0, 12, 12 and so on. The two steps cannot be
    // swapped, or the loop would overwrite the 0.
    for (uint16_t& start : t.lineStarts)
        start = n;
    t.lineStarts[0] = 0;
}

// Also filled by position. The control function may be left empty, in which case the neutral
// values and the lyric position alone drive the voice.
struct Scenario {
    const char* name;
    VoiceSettings voice;
    double rate = 48000.0;
    double hz = 220.0;
    uint32_t keyState = 0;
    float oddHarmonicFlip = 0.0f;
    int block = 256;
    double seconds = 2.5;
    // Control values at a time (the lyric position is the schedule's).
    std::function<void(double t, float* const* at)> controls;
};

// The lyric position: each syllable in turn, held partly at a quarter (where a released key lets
// the phoneme go on), then released.
float positionAt(double t) {
    // A step function: the last entry whose time has been reached wins, so the entries must stay
    // in ascending order of time. At t = 0.5 the entries at 0.0, 0.3 and 0.45 all match and the
    // result is 1.0; from 2.3 s on it stays at 4.6.
    static const struct {
        double from;
        float position;
    } schedule[] = {{0.0, 0.0f},  {0.3, 0.3f}, {0.45, 1.0f}, {0.8, 1.6f}, {0.95, 2.0f},
                    {1.2, 2.3f},  {1.35, 3.0f}, {1.8, 3.7f}, {2.0, 4.0f}, {2.3, 4.6f}};
    float p = 0.0f;
    for (const auto& s : schedule)
        if (t >= s.from)
            p = s.position;
    return p;
}

// The two sample lists are filled block by block from the same block lengths, so the same index
// means the same moment in both. The counters come from the reference alone.
struct Rendering {
    std::vector<float> production, reference;
    Events events;
};

// Renders the scenario first with the plugin and then with the reference. The singer must already
// have its voice loaded, since the reference borrows the voice, the crossfade curve and the
// glottal spectra from it.
Rendering runBoth(const Scenario& sc, acme::Veltrane& singer, const blocks::LyrebindPData* table,
            unsigned seed) {
    const int total = static_cast<int>(sc.seconds * sc.rate);
    // The streams of every block, made once and played into both.
    std::vector<std::vector<std::vector<float>>> blockStreams;
    // The last block may be shorter than the others. At 44100 Hz, 2.5 s are 110250 samples: 215
    // blocks of 512 and a last one of 170.
    for (int at = 0; at < total; at += sc.block) {
        const int n = std::min(sc.block, total - at);
        // Controls start at zero and those with a neutral value are then set to it, so a scenario
        // needs to name just the controls it changes.
        std::vector<std::vector<float>> streams(sdk::kSessionControlSlots);
        for (int c = 0; c < sdk::kSessionControlSlots; ++c)
            streams[static_cast<size_t>(c)].assign(static_cast<size_t>(n), 0.0f);
        for (const auto& d : sdk::kNeutralSessionControls)
            for (auto& v : streams[static_cast<size_t>(d.control)])
                v = d.value;
        for (int i = 0; i < n; ++i) {
            // Time comes from the sample's place in the whole run, not in its block, so the block
            // size does not shift the schedule.
            const double t = (at + i) / sc.rate;
            // The streams are stored by control and then by sample, while a scenario works on all
            // controls at one moment. This array gathers that moment, lets the scenario change it
            // through pointers, and is written back afterwards.
            float values[sdk::kSessionControlSlots];
            for (int c = 0; c < sdk::kSessionControlSlots; ++c)
                values[c] = streams[static_cast<size_t>(c)][static_cast<size_t>(i)];
            float* pointers[sdk::kSessionControlSlots];
            for (int c = 0; c < sdk::kSessionControlSlots; ++c)
                pointers[c] = &values[c];
            if (sc.controls)
                sc.controls(t, pointers);
            // Written after the scenario's own controls, so that the shared schedule wins and all
            // scenarios sing the same syllables at the same times.
            values[sdk::kCtlLyricPosition] = positionAt(t);
            for (int c = 0; c < sdk::kSessionControlSlots; ++c)
                streams[static_cast<size_t>(c)][static_cast<size_t>(i)] = values[c];
        }
        blockStreams.push_back(std::move(streams));
    }

    Rendering run;
    // Seeded before anything of the session is set up, so that draws made at the start of the
    // session are covered too. Random loop offsets depend on the draws, and one draw more or less
    // on either side would shift all that follow.
    zelvar::Psrand(seed);
    zelvar::engine::SessionBuffer buffer(sc.block);
    // The cast is there because reset() takes a non-const table, while this function receives it
    // as const and shares it between both runs.
    buffer.reset(sc.rate, sc.hz, const_cast<blocks::LyrebindPData*>(table));
    // Key state and harmonic flip are set before the session starts, and the reference gets the
    // same two values with each block. A change to one side has to be made on the other.
    buffer.setKeyState(sc.keyState);
    buffer.session()->oddHarmonicFlip = sc.oddHarmonicFlip;
    buffer.prepareBlock();
    singer.startSession(buffer.session(), nullptr);
    for (const auto& streams : blockStreams) {
        const int n = static_cast<int>(streams[0].size());
        // Some control slots have no stream in the buffer; those are skipped.
        for (int c = 0; c < sdk::kSessionControlSlots; ++c)
            if (buffer.stream(static_cast<sdk::SessionControl>(c)) != nullptr)
                std::copy(streams[static_cast<size_t>(c)].begin(),
                          streams[static_cast<size_t>(c)].end(),
                          buffer.stream(static_cast<sdk::SessionControl>(c)));
        buffer.prepareBlock();
        // A failed render is recorded without stopping, because this function returns a value and
        // so cannot use the fatal assertions.
        EXPECT_TRUE(singer.render(buffer.session(), n));
        // Copied out at once, since the buffer is reused for the next block. Taking n samples
        // keeps stale ones out after a short last block.
        run.production.insert(run.production.end(), buffer.output(), buffer.output() + n);
    }

    // The plugin's run has used up part of the random sequence, so the generator is set back to
    // the same start for the reference.
    zelvar::Psrand(seed);
    // These pointers, like the voice and the curve, are borrowed from the singer, and the
    // reference keeps referring to them while it renders. Both the array and the singer must
    // outlive it.
    const float* glottal[12];
    for (int g = 0; g < 12; ++g)
        glottal[g] = singer.sourceBank().spectrum(g);
    cantovox_reference::Voice reference(singer.voice(), singer.crossfadeTable(), glottal);
    reference.startSession(table);
    std::vector<float> out(static_cast<size_t>(sc.block));
    for (const auto& streams : blockStreams) {
        const float* pointers[sdk::kSessionControlSlots];
        for (int c = 0; c < sdk::kSessionControlSlots; ++c)
            pointers[c] = streams[static_cast<size_t>(c)].data();
        cantovox_reference::Block b;
        b.streams = pointers;
        b.frames = static_cast<int>(streams[0].size());
        b.sampleRate = sc.rate;
        b.frequency = sc.hz;
        b.keyState = sc.keyState;
        b.oddHarmonicFlip = sc.oddHarmonicFlip;
        EXPECT_TRUE(reference.render(b, out.data()));
        run.reference.insert(run.reference.end(), out.begin(), out.begin() + b.frames);
    }
    run.events = reference.events;
    return run;
}

// The difference is judged against the loudest reference sample: with a peak of 0.5 the largest
// allowed deviation is 5e-7. The peak check comes with it because two silent renderings would
// otherwise agree perfectly and prove nothing.
void expectSame(const Rendering& run, const char* name) {
    ASSERT_EQ(run.production.size(), run.reference.size());
    double peak = 0.0, worst = 0.0;
    size_t worstAt = 0;
    for (size_t i = 0; i < run.production.size(); ++i) {
        peak = std::max(peak, std::fabs(double(run.reference[i])));
        const double d = std::fabs(double(run.production[i]) - run.reference[i]);
        // The strict comparison keeps the first sample that shows the largest difference, which is
        // the one the failure message names.
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    EXPECT_GT(peak, 1e-3) << name << ": the scenario sings";
    // Both work in single precision; they differ only by the rounding of a few operations
    // written in another order.
    EXPECT_LE(worst, 1e-6 * peak) << name << ": first worst difference at sample " << worstAt
                                  << " (" << run.production[worstAt] << " against "
                                  << run.reference[worstAt] << "), peak " << peak;
}

// Writes into the current sample's values, indexed by control, so it affects one sample of one
// stream.
void set(float* const* at, sdk::SessionControl c, float v) {
    *at[c] = v;
}

} // namespace

TEST(VeltraneReference, RenderingMatchesThePlainReading) {
    auto table = std::make_unique<blocks::LyrebindPData>();
    fillTable(*table);
    // Between them the scenarios cover both splice modes, noise modes 0 to 3, interpolation modes
    // 0 to 2, LPC noise on and off and two sample rates. The block sizes also place period starts
    // differently: at 48000 Hz and 220 Hz a period is about 218 samples and fits in a block of
    // 256, while at 150 Hz it is 320 samples and spans five blocks of 64.
    const Scenario scenarios[] = {
        {"phase-aligned splices, LPC noise, noise mode 0, held key",
         {0, 0, true, 1, 1}, 48000.0, 220.0, 0, 0.0f, 256, 2.5,
         [](double t, float* const* at) {
             set(at, sdk::kCtlNoiseSlope, 0.15f);
             set(at, sdk::kCtlFormantCorrection, 0.25f + 0.1f * static_cast<float>(t));
             set(at, sdk::kCtlGlottalSource, 3.4f);
             set(at, sdk::kCtlSourceStretch, 1.2f);
             set(at, sdk::kCtlSourceKeyTracking, 0.5f);
             set(at, sdk::kCtlEnsemble, 0.3f);
             set(at, sdk::kCtlEnsembleDrift, 0.2f);
             set(at, sdk::kCtlSourcePitchFollowing, 0.5f);
             set(at, sdk::kCtlNoiseLevel, 2.0f);
         }},
        {"splice equalisation, noise mode 1, released key, harmonic spin",
         {1, 1, false, 1, 2}, 48000.0, 180.0, 2, 1.0f, 100, 2.5,
         [](double t, float* const* at) {
             set(at, sdk::kCtlNoiseSlope, 0.3f);
             set(at, sdk::kCtlFormantScale, 2.2f);
             set(at, sdk::kCtlGlottalSource, 9.0f);
             set(at, sdk::kCtlEnsemble, 0.8f);
             set(at, sdk::kCtlEnsembleDrift, -0.3f);
             set(at, sdk::kCtlSpectralScale, 1.1f);
             set(at, sdk::kCtlRateKeyTracking, 0.2f);
             set(at, sdk::kCtlPhonemeRate, t < 1.0 ? 2.0f : 2.3f);
         }},
        {"phase-aligned splices, LPC noise at another rate, noise mode 2, spin below its threshold",
         {0, 2, true, 1, 2}, 44100.0, 260.0, 2, 0.99f, 512, 2.5,
         [](double, float* const* at) {
             set(at, sdk::kCtlNoiseSlope, 0.05f);
             set(at, sdk::kCtlSpectralScale, 1.25f);
             set(at, sdk::kCtlTimbreShift, 50.0f);
             set(at, sdk::kCtlFormantCorrection, 1.0f);
             set(at, sdk::kCtlGlottalSource, -1.0f);
             set(at, sdk::kCtlNoiseLevel, 0.7f);
         }},
        {"splice equalisation, LPC noise, noise mode 3, faster segments, no length mode",
         {1, 3, true, 0, 0}, 48000.0, 150.0, 0, 0.0f, 64, 2.5,
         [](double, float* const* at) {
             set(at, sdk::kCtlNoiseSlope, 0.2f);
             set(at, sdk::kCtlSegmentRate, 3.0f);
             set(at, sdk::kCtlEnsemble, 0.5f);
             set(at, sdk::kCtlEnsembleDrift, 0.7f);
             set(at, sdk::kCtlGlottalSource, 5.0f);
             set(at, sdk::kCtlSourcePitchFollowing, 1.0f);
             set(at, sdk::kCtlNoiseLevel, 0.6f);
         }},
        {"no breathiness: tone-only noise shaping, cubic frames",
         {0, 0, false, 1, 2}, 48000.0, 200.0, 0, 0.0f, 128, 2.5,
         [](double, float* const* at) {
             set(at, sdk::kCtlGlottalSource, 1.0f);
             set(at, sdk::kCtlFormantCorrection, 0.1f);
         }},
    };
    Events all;
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // Host and singer are made anew for each scenario, so no phase, noise or segment state
        // carries over. The host is declared first and therefore outlives the singer that points
        // to it.
        zelvar::engine::EngineHost host;
        acme::Veltrane singer;
        singer.setHost(host.host());
        ASSERT_EQ(singer.initEx(voiceFile(sc.voice).c_str(), nullptr), 1);
        const Rendering run = runBoth(sc, singer, table.get(), 1234);
        expectSame(run, sc.name);
        const Events& e = run.events;
        // Segment changes and crossfades are demanded of each scenario on its own. The rarer paths
        // depend on its settings, so their counts are summed and checked once after the loop.
        EXPECT_GE(e.segmentChanges, 5);
        EXPECT_GT(e.crossfadedPeriods, 0);
        all.segmentChanges += e.segmentChanges;
        all.seamsCrossed += e.seamsCrossed;
        all.seamBridges += e.seamBridges;
        all.changeBridges += e.changeBridges;
        all.zonePeriods += e.zonePeriods;
        all.exitEqPeriods += e.exitEqPeriods;
        all.fadeOutPeriods += e.fadeOutPeriods;
        all.randomOffsets += e.randomOffsets;
        all.randomLoopOnlyStarts += e.randomLoopOnlyStarts;
        all.cappedLengths += e.cappedLengths;
        all.reversals += e.reversals;
    }
    // Between them the scenarios reach every path of the player.
    EXPECT_GT(all.seamsCrossed, 0);
    // A zero in one of these totals means that the comparison passed without testing that path,
    // usually because a change to the voice, the lyric or the schedule no longer leads there.
    EXPECT_GT(all.seamBridges, 0);
    EXPECT_GT(all.changeBridges, 0);
    EXPECT_GT(all.zonePeriods, 0);
    EXPECT_GT(all.exitEqPeriods, 0);
    EXPECT_GT(all.fadeOutPeriods, 0);
    EXPECT_GT(all.randomOffsets, 1);
    EXPECT_GT(all.randomLoopOnlyStarts, 0);
    EXPECT_GT(all.cappedLengths, 0);
    EXPECT_GT(all.reversals, 0);
}

// The segment player alone, against the reference's: every kind of segment of the voice (a
// diphone, its alias, loop-only phonemes with a random start and a ping-pong loop, a phoneme
// without loop fades, the vowel's exit with the previous loop's equalisation), started as a
// voice's first segment or a later one, played period by period for longer than its loop, with
// changing target formants and fade-out amounts.
TEST(VeltraneReference, SegmentPlayerMatchesThePlainReading) {
    const auto key = [](const char* s) { return acme::PhonemeKey{zelvar::makePhonemeCode(s), 0}; };
    // The previous and current symbols name the transition and the outer two vary what surrounds
    // it: "m" to "A" and "#" to "s" each appear twice with different neighbours.
    const struct {
        const char *before, *previous, *current, *next;
    } contexts[] = {{"A", "#", "s", "A"}, {"#", "s", "m", "A"}, {"#", "m", "A", "#"},
                    {"s", "m", "A", "#"}, {"m", "A", "#", "s"}, {"#", "s", "A", "#"},
                    {"A", "#", "A", "s"}, {"s", "A", "m", "A"}, {"m", "#", "s", "#"}};
    const VoiceSettings voices[] = {{0, 0, true, 1, 1}, {1, 2, true, 1, 2}, {0, 3, false, 0, 0},
                                    {1, 1, false, 1, 1}};
    Events all;
    for (const VoiceSettings& v : voices) {
        zelvar::engine::EngineHost host;
        acme::Veltrane singer;
        singer.setHost(host.host());
        ASSERT_EQ(singer.initEx(voiceFile(v).c_str(), nullptr), 1);
        const acme::SpectralAnalysis& db = singer.voice();
        // The loop equalisation a previous segment hands on: the first diphone's.
        const float* previousLoopEq =
            db.eqSlices.empty() ? nullptr : db.eqSlices.front().loopEq.data();
        // Four voices, nine contexts and both values of first make 72 runs, each with new segments
        // and freshly seeded draws.
        for (const auto& c : contexts) {
            for (bool first : {false, true}) {
                SCOPED_TRACE(std::string(c.previous) + "-" + c.current + " splice " +
                             std::to_string(v.spliceMode) + " noise " +
                             std::to_string(v.noiseCalcMode) + (first ? " first" : ""));
                acme::ContextKey context;
                context.keys[acme::ContextKey::kBeforePrevious] = key(c.before);
                context.keys[acme::ContextKey::kPrevious] = key(c.previous);
                context.keys[acme::ContextKey::kCurrent] = key(c.current);
                context.keys[acme::ContextKey::kNext] = key(c.next);

                const int periods = 300; // 1.36 s at 220 Hz
                const double dt = 1.0 / 220.0;
                // Depends on the period number alone, so both players can be given identical
                // targets in separate loops. The first formant climbs from 0.5 to 0.598 and jumps
                // back every 50 periods, the third falls from 2.5 to 2.293 every 70; together they
                // repeat after 350 periods, longer than the run. F1 to F4 stay in ascending order
                // throughout.
                const auto targetAt = [](int i) {
                    cantovox_reference::Formants F;
                    F.f[0] = 0.5f + 0.002f * static_cast<float>(i % 50);
                    F.f[1] = 1.4f;
                    F.f[2] = 2.5f - 0.003f * static_cast<float>(i % 70);
                    F.f[3] = 3.6f;
                    F.noisiness = i % 3 == 0 ? 0.7f : 0.2f;
                    F.valid = true;
                    return F;
                };
                const float pitch = 220.0f, breathiness = 0.4f, noiseGain = 0.8f;

                std::vector<float> production, productionValues;
                // The plugin's segment takes its random stream as an argument, while the reference
                // draws from the generator that Psrand seeds. The comparison rests on both giving
                // the same numbers for seed 99.
                zelvar::RandomStream random(99);
                {
                    auto seg = std::make_unique<acme::SpectralSegment>();
                    seg->start(context, &db, first, random);
                    seg->previousLoopEq = previousLoopEq;
                    std::vector<float> scratch(512), work(512), out(512), lattice(33);
                    for (int i = 0; i < periods; ++i) {
                        // Time moves on before the period is rendered, so the first spectrum
                        // belongs to dt and not to zero. The reference loop below has to keep the
                        // same order of calls, or all its values would be one period off.
                        seg->incrementTime(dt);
                        // Runs through 0, 0.25, 0.5, 0.75 and 1, so both the silent and the
                        // unfaded end are met as well as the steps between.
                        seg->setFadeOutAmount(0.25 * (i % 5));
                        const cantovox_reference::Formants F = targetAt(i);
                        acme::SFormants T;
                        std::copy(F.f, F.f + 4, T.formants);
                        T.noise = F.noisiness;
                        T.given = 1;
                        seg->mixSpectrumOut(T, 512, scratch.data(), work.data(), out.data(), pitch,
                                            breathiness, noiseGain, 0.0f, lattice.data(), random);
                        production.insert(production.end(), out.begin(), out.end());
                        const acme::SFormants o = seg->getFormantOut();
                        // Eight values per period, read after the spectrum is mixed. The
                        // reference's list below must name them in the same order, as they are
                        // compared by index.
                        productionValues.insert(
                            productionValues.end(),
                            {static_cast<float>(seg->getSourcePitch()),
                             static_cast<float>(seg->getFader()),
                             static_cast<float>(seg->getFormantFade()),
                             static_cast<float>(seg->getDiphoneLength()), o.formants[0],
                             o.formants[3], o.noise, float(o.given)});
                        // With LPC noise the 33 lattice values follow, making 41 per period.
                        // Without it they are left out of the comparison.
                        if (db.lpcNoise != 0)
                            productionValues.insert(productionValues.end(), lattice.begin(),
                                                    lattice.end());
                    }
                }
                std::vector<float> reference, referenceValues;
                Events events;
                zelvar::Psrand(99);
                {
                    auto seg = std::make_unique<cantovox_reference::Segment>();
                    seg->start(context, &db, first, events);
                    seg->setPreviousLoopEq(previousLoopEq);
                    std::vector<float> scratch(512), work(512), out(512), lattice(33);
                    for (int i = 0; i < periods; ++i) {
                        seg->incrementTime(dt, events);
                        seg->setFadeOutAmount(0.25 * (i % 5));
                        seg->mixSpectrumOut(targetAt(i), scratch.data(), work.data(), out.data(),
                                            pitch, breathiness, noiseGain, lattice.data(), events);
                        reference.insert(reference.end(), out.begin(), out.end());
                        const cantovox_reference::Formants o = seg->formantOut();
                        referenceValues.insert(
                            referenceValues.end(),
                            {static_cast<float>(seg->sourcePitch()),
                             static_cast<float>(seg->fader()),
                             static_cast<float>(seg->formantFade()),
                             static_cast<float>(seg->diphoneLength()), o.f[0], o.f[3],
                             o.noisiness, float(o.valid)});
                        if (db.lpcNoise != 0)
                            referenceValues.insert(referenceValues.end(), lattice.begin(),
                                                   lattice.end());
                    }
                }
                // Checked for each run, because a segment that stayed short of its loop would
                // leave the seam and ping-pong code uncompared.
                EXPECT_GT(events.seamsCrossed + events.reversals, 0) << "the segment loops";
                all.exitEqPeriods += events.exitEqPeriods;
                all.randomLoopOnlyStarts += events.randomLoopOnlyStarts;
                all.reversals += events.reversals;
                all.seamBridges += events.seamBridges;
                all.fadeOutPeriods += events.fadeOutPeriods;
                ASSERT_EQ(productionValues.size(), referenceValues.size());
                // The tolerance is absolute near zero and relative for large values: about 2.2e-4
                // for a pitch of 220. The message turns the index back into a place: with LPC
                // noise, index 100 is value 18 of period 2, which is lattice value 10 after the
                // eight player values.
                for (size_t i = 0; i < productionValues.size(); ++i)
                    ASSERT_NEAR(productionValues[i], referenceValues[i],
                                1e-6 * (1.0 + std::fabs(referenceValues[i])))
                        << "value " << i % (db.lpcNoise != 0 ? 41 : 8) << " of period "
                        << i / (db.lpcNoise != 0 ? 41 : 8);
                // The spectra are measured against the peak of the whole run, not of their own
                // period, since a period with fade-out amount 0 may have little to measure
                // against.
                double peak = 0.0;
                for (float x : reference)
                    peak = std::max(peak, std::fabs(double(x)));
                ASSERT_GT(peak, 0.0);
                // Each period added 512 values on both sides, so index 1300 is value 276 of period
                // 2. The margin of 1e-5 is ten times wider than the one for the rendered samples.
                for (size_t i = 0; i < production.size(); ++i)
                    ASSERT_NEAR(production[i], reference[i], 1e-5 * peak)
                        << "value " << i % 512 << " of period " << i / 512;
            }
        }
    }
    // Summed over all 72 runs, because a single context reaches just some of these paths; a
    // diphone, for instance, has no loop-only start.
    EXPECT_GT(all.exitEqPeriods, 0);
    EXPECT_GT(all.randomLoopOnlyStarts, 0);
    EXPECT_GT(all.reversals, 0);
    EXPECT_GT(all.seamBridges, 0);
    EXPECT_GT(all.fadeOutPeriods, 0);
}
