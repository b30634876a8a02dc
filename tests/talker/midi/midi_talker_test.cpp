// The MIDI talker: the speaking rhythm and intonation of a line, and the note and controller
// stream it emits while the line plays. Expected times are worked by hand from the duration rules
// (kept in the comments); expected streams follow the chunking by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "phonetics/phoneme.h"
#include "sdk/events.h"
#include "talker/midi/midi_talker.h"
#include "talker/midi/prosody_pattern.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
using acme::MidiTalker;
using acme::MidiTalkerData;
using acme::MidiTalkerProsodyPattern;
using zelvar::PhonemeSyllables;

// A syllable of the given accent code (0 none, 1 unstressed, 2 primary, 3 secondary).
std::vector<zelvar::phoneme_t> syl(int accent, std::initializer_list<const char*> symbols) {
    std::vector<zelvar::phoneme_t> s;
    for (const char* symbol : symbols) {
        zelvar::phoneme_t p(zelvar::makePhonemeCode(symbol));
        p.subtype = static_cast<uint8_t>(accent << 6);
        s.push_back(p);
    }
    return s;
}

// A phrase end of the given kind: 1 full stop, 2 comma, ..., 6 question mark, 7 end of line.
std::vector<zelvar::phoneme_t> end(int kind) {
    zelvar::phoneme_t p(zelvar::makePhonemeCode("#"));
    p.subtype = static_cast<uint8_t>(kind << 3);
    return {p};
}

std::unique_ptr<MidiTalkerData> converted(const std::string& text, PhonemeSyllables syllables,
                                          int line = 0) {
    auto data = std::make_unique<MidiTalkerData>(line);
    data->convertEx(text, syllables, 0, static_cast<int>(syllables.size()));
    return data;
}

TEST(MidiTalkerTiming, SyllableTimesFollowStressVowelsAndNeighbours) {
    struct Row {
        const char* what;
        PhonemeSyllables syllables;
        std::vector<std::pair<double, double>> times;
    };
    const Row rows[] = {
        // 0.125 x 0.9 = 0.1125 s sounding 0.75 of it; the full stop 0.165 x 0.92 + 0.05 = 0.2018.
        {"one unstressed syllable",
         {syl(1, {"h", "@"}), end(1)},
         {{0, 0.084375}, {0.1125, 0.26385}}},
        // "hello world": h@ (1), loU (2, long o), w@`ld (2), full stop, then the end of the line
        // alone. loU: 0.165 + 0.03 + 0.01 + 0.12 (next strong) + 0.06 + 0.03 = 0.415, x 0.92 =
        // 0.3818. w@`ld (nucleus): 0.165 + 0.03 + 0.01 + 0.06 (after next missing) + 0.04
        // (previous strong) + 0.06 + 0.01 + 0.01 = 0.385, x 0.94 + 0.05 = 0.4119. Full stop:
        // 0.165 x 0.96 + 0.05 = 0.2084. End of line: 0.1125 + 0.05.
        {"hello world.",
         {syl(1, {"h", "@"}), syl(2, {"l", "o", "U"}), syl(2, {"w", "@`", "l", "d"}), end(1),
          end(7)},
         {{0, 0.084375},
          {0.1125, 0.39885},
          {0.4943, 0.803225},
          {0.9062, 1.0625},
          {1.1146, 1.236475}}},
        // A stressed long first syllable: 0.125 + 0.03 + 0.01 + 0.02 + 0.06 = 0.245, x 0.9 + 0.05.
        {"stressed first",
         {syl(2, {"i"}), syl(1, {"l", "@"}), end(1)},
         {{0, 0.202875}, {0.2705, 0.42185}, {0.4723, 0.626125}}},
        // Secondary stresses, a short vowel and A before r\ (long): k{ 0.125 + 0.03 - 0.03 + 0.02 +
        // 0.12 = 0.265, x 0.9; Ar\ (nucleus) 0.165 + 0.03 + 0.01 + 0.06 + 0.04 = 0.305, x 0.92 +
        // 0.05; question mark 0.165 x 0.94 + 0.05.
        {"secondary stress, question",
         {syl(3, {"k", "{"}), syl(3, {"A", "r\\"}), end(6)},
         {{0, 0.178875}, {0.2385, 0.48645}, {0.5691, 0.722925}}},
        // Empty syllables take no time; syllables after the last phrase end are not timed.
        {"empty and trailing syllables",
         {{}, syl(1, {"h", "@"}), {}, end(1), syl(2, {"o"})},
         {{0, 0.084375}, {0.1125, 0.26385}}},
        // A line without any phrase end (the French and Japanese readers mark none) ends as if
        // closed by an end of line: the same times as a full stop would give.
        {"no phrase end",
         {syl(2, {"o"}), syl(1, {"l", "@"})},
         {{0, 0.202875}, {0.2705, 0.42185}, {0.4723, 0.626125}}},
    };
    for (const Row& r : rows) {
        auto line = converted(r.what, r.syllables);
        ASSERT_EQ(line->syllableTimes.size(), r.times.size()) << r.what;
        for (size_t i = 0; i < r.times.size(); ++i) {
            EXPECT_NEAR(line->syllableTimes[i].start, r.times[i].first, 1e-5) << r.what << " " << i;
            EXPECT_NEAR(line->syllableTimes[i].end, r.times[i].second, 1e-5) << r.what << " " << i;
        }
        EXPECT_EQ(line->getNbChars(), static_cast<int>(std::string(r.what).size()));
    }
}

TEST(MidiTalkerTiming, HalfSyllablePositionAndTimeToTheNextBoundary) {
    auto line = converted("x", {syl(1, {"h", "@"}), end(1)}); // {0, 0.084375}, {0.1125, 0.26385}
    struct Row {
        float t;
        int half;
        float toNext;
    };
    const Row rows[] = {
        {0.0f, 0, 0.084375f},
        {0.05f, 0, 0.034375f},
        {0.084375f, 1, 0.028125f},
        {0.1f, 1, 0.0125f},
        {0.1125f, 2, 0.15135f},
        {0.2f, 2, 0.06385f},
        {0.26385f, 3, MidiTalkerData::kNoBoundary},
        {5.0f, 3, MidiTalkerData::kNoBoundary},
    };
    for (const Row& r : rows) {
        float toNext = -1;
        EXPECT_EQ(line->getSylAtTime(r.t, toNext), r.half) << r.t;
        EXPECT_NEAR(toNext, r.toNext, 1e-5) << r.t;
    }
    MidiTalkerData empty;
    float toNext = 0;
    EXPECT_EQ(empty.getSylAtTime(1.0f, toNext), 0);
    EXPECT_EQ(toNext, MidiTalkerData::kNoBoundary);
}

TEST(MidiTalkerContour, ThirtyTwoPointsPerSecondAcrossPhrases) {
    auto line = converted("hello world.", {syl(1, {"h", "@"}), syl(2, {"l", "o", "U"}),
                                           syl(2, {"w", "@`", "l", "d"}), end(1), end(7)});
    // trunc(32 x 1.1146 + 1) = 36 points for the first phrase, trunc(32 x 1.2771 + 1) = 41 in all.
    EXPECT_EQ(line->pitchPoints.size(), 41u);
}

// The points of a finished syllable are one pattern read against one reference.
bool isPatternReading(const std::vector<float>& points, size_t from, size_t count) {
    for (const acme::ProsodyPatternRecord* r = acme::cProsodyPatterns; r->kind != -1; ++r) {
        const int n = MidiTalkerProsodyPattern::pulseCount(r->pulses);
        for (double ref : MidiTalkerProsodyPattern::kReferences) {
            bool all = true;
            for (size_t k = 0; k < count && all; ++k)
                all = std::fabs(points[from + k] -
                                MidiTalkerProsodyPattern::getPointSequencePitch(
                                    r->pulses, n, ref, static_cast<double>(k) / count)) < 1e-3;
            if (all)
                return true;
        }
    }
    return false;
}

TEST(MidiTalkerContour, FinishedSyllablesAreFittedAndThePhraseEndShapesTheFall) {
    // h@ sounds from 0 to 0.1125 s: points 0 to 3 are its own, fitted to a recorded pattern.
    auto statement = converted("a.", {syl(1, {"h", "@"}), syl(2, {"o"}), end(1)});
    auto question = converted("a?", {syl(1, {"h", "@"}), syl(2, {"o"}), end(6)});
    ASSERT_GE(statement->pitchPoints.size(), 8u);
    EXPECT_TRUE(isPatternReading(statement->pitchPoints, 0, 4));
    // The phrase end is never fitted: a full stop falls well below the start, a question rises.
    EXPECT_LT(statement->pitchPoints.back(), 0.0f);
    EXPECT_GT(question->pitchPoints.back(), 0.0f);
    EXPECT_FALSE(isPatternReading(statement->pitchPoints, statement->pitchPoints.size() - 4, 4));
}

TEST(MidiTalkerContour, SameTextKeepsItsConversionAndNewTextReplacesIt) {
    PhonemeSyllables a = {syl(1, {"h", "@"}), syl(2, {"o"}), end(1)};
    auto line = converted("same", a);
    const auto times = line->syllableTimes.size();
    const std::vector<float> points = line->pitchPoints;
    PhonemeSyllables other = {syl(2, {"o"}), end(6)};
    line->convertEx("same", other, 0, static_cast<int>(other.size()));
    EXPECT_EQ(line->syllableTimes.size(), times);
    EXPECT_EQ(line->pitchPoints, points);
    line->convertEx("other", other, 0, static_cast<int>(other.size()));
    EXPECT_EQ(line->syllableTimes.size(), 2u);
    EXPECT_EQ(line->convertedText, "other");
    PhonemeSyllables none;
    line->convertEx("", none, 0, 0);
    EXPECT_TRUE(line->syllableTimes.empty());
    EXPECT_TRUE(line->pitchPoints.empty());
    EXPECT_EQ(line->getNbChars(), 0);
}

struct Ev {
    int status, number;
    float value;
    int offset;
};

std::vector<Ev> events(const sdk::HDMIDIEvents& list, size_t from = 0) {
    std::vector<Ev> out;
    for (size_t i = from; i < list.size(); ++i)
        out.push_back({list.events[i].status, list.events[i].number, list.events[i].value,
                       list.events[i].offset});
    return out;
}

void expectStream(const std::vector<Ev>& got, const std::vector<Ev>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].status, want[i].status) << what << " #" << i;
        EXPECT_EQ(got[i].number, want[i].number) << what << " #" << i;
        EXPECT_NEAR(got[i].value, want[i].value, 1e-3) << what << " #" << i;
        EXPECT_EQ(got[i].offset, want[i].offset) << what << " #" << i;
    }
}

TEST(MidiTalkerStream, ChunksEndAtSyllableBoundariesAndCarryPositionLevelAndPitch) {
    // Line 3 at 1,000 Hz: syllable 0 sounds to 10.5 ms, syllable 1 from 20.5 to 30.5 ms; the
    // contour is 100, 300, 500 cents at 0, 31.25 and 62.5 ms. Key 48: -1200 cents.
    MidiTalkerData line(3);
    line.syllableTimes = {{0.0f, 0.0105f}, {0.0205f, 0.0305f}};
    line.pitchPoints = {100.0f, 300.0f, 500.0f};
    struct Row {
        float cc111;
        float pitch[5]; // 1201 of the five chunks
    };
    // Chunks at 5 (11 samples: 10.5 + 1), 16 (10), 26 (10), 36 (64: no boundary left) and 100
    // (the 5 left); their times 0, 11, 21, 31 and 95 ms read the contour at 100, 170.4, 234.4,
    // 298.4 and past its end (0).
    const Row rows[] = {
        {0.5f, {-11.0f, -10.296f, -9.656f, -9.016f, -12.0f}},
        {0.0f, {-12.0f, -12.0f, -12.0f, -12.0f, -12.0f}}, // no intonation: the key alone
        {1.0f, {-10.0f, -8.592f, -7.312f, -6.032f, -12.0f}},
    };
    for (const Row& r : rows) {
        MidiTalker talker;
        talker.setSampleRate(1000.0);
        talker.setLine(&line);
        talker.key(true);
        auto list = std::make_unique<sdk::HDMIDIEvents>();
        talker.generate(nullptr, list.get(), 100, 5, {-1200.0f, 0.5f, r.cc111});
        const int on = sdk::kNoteOn, cc = sdk::kController;
        expectStream(events(*list),
                     {{on, 60, 0.5f, 5},
                      {cc, 1203, 768.0f, 5},
                      {cc, 1200, 1.0f, 5},
                      {cc, 1201, r.pitch[0], 5},
                      {cc, 1203, 768.5f, 16},
                      {cc, 1200, 1.0f, 16},
                      {cc, 1201, r.pitch[1], 16},
                      {cc, 1203, 769.0f, 26},
                      {cc, 1200, 1.0f, 26},
                      {cc, 1201, r.pitch[2], 26},
                      {cc, 1203, 769.5f, 36},
                      {cc, 1200, 1.0f, 36},
                      {cc, 1201, r.pitch[3], 36},
                      {cc, 1203, 769.5f, 100},
                      {cc, 1200, 1.0f, 100},
                      {cc, 1201, r.pitch[4], 100}},
                     "line 3");
    }
}

TEST(MidiTalkerStream, ReleaseFadesTheLevelInFiveMillisecondsThenSendsTheNoteOff) {
    MidiTalkerData line(1);
    line.syllableTimes = {{0.0f, 1.0f}};
    MidiTalker talker;
    talker.setSampleRate(48000.0);
    talker.setLine(&line);
    talker.key(true);
    auto list = std::make_unique<sdk::HDMIDIEvents>();
    talker.generate(nullptr, list.get(), 128, 0, {});
    talker.key(false);
    list->count = 0;
    talker.generate(nullptr, list.get(), 384, 0, {});
    // 64 samples take 1.3333 ms: the level steps down by 0.26667 per chunk.
    const int off = sdk::kNoteOff, cc = sdk::kController;
    const float lvl[] = {1.0f, 0.73333f, 0.46667f, 0.2f};
    std::vector<Ev> want;
    for (int c = 0; c < 4; ++c) {
        want.push_back({cc, 1203, 256.0f, 64 * c});
        want.push_back({cc, 1200, lvl[c], 64 * c});
        want.push_back({cc, 1201, 0.0f, 64 * c});
    }
    want.push_back({off, 60, 0.5f, 256});
    for (int c = 4; c < 6; ++c) {
        want.push_back({cc, 1203, 256.0f, 64 * c});
        want.push_back({cc, 1200, 0.0f, 64 * c});
        want.push_back({cc, 1201, 0.0f, 64 * c});
    }
    // The contour is flat here (no points): the pitch is the key's, 0.
    expectStream(events(*list), want, "release");
    // The speaking time stood still from the moment the level reached 0.
    const float frozen = talker.time();
    EXPECT_NEAR(frozen, (128.0f + 192.0f) / 48000.0f, 1e-6);
    talker.generate(nullptr, list.get(), 512, 0, {});
    EXPECT_EQ(talker.time(), frozen);
    EXPECT_FALSE(talker.noteOn());
}

TEST(MidiTalkerStream, ControllerTwelveScalesTheSpeakingTime) {
    struct Row {
        float cc12;
        float seconds; // after 10 ms of samples
    };
    for (const Row& r : {Row{0.5f, 0.01f}, Row{1.0f, 0.04f}, Row{0.0f, 0.0025f}}) {
        MidiTalker talker;
        talker.setSampleRate(48000.0);
        talker.key(true);
        auto list = std::make_unique<sdk::HDMIDIEvents>();
        talker.generate(nullptr, list.get(), 480, 0, {0.0f, r.cc12, 0.5f});
        EXPECT_NEAR(talker.time(), r.seconds, 1e-6) << r.cc12;
    }
}

TEST(MidiTalkerStream, TextChangeSilencesAtOnceAndAFullListTakesNoMore) {
    MidiTalker talker;
    talker.setSampleRate(48000.0);
    talker.key(true);
    auto list = std::make_unique<sdk::HDMIDIEvents>();
    talker.generate(nullptr, list.get(), 64, 0, {});
    EXPECT_TRUE(talker.noteOn());
    talker.textHasChanged();
    list->count = 0;
    talker.generate(nullptr, list.get(), 64, 0, {});
    const int off = sdk::kNoteOff, cc = sdk::kController;
    expectStream(
        events(*list),
        {{off, 60, 0.5f, 0}, {cc, 1203, 0.0f, 0}, {cc, 1200, 0.0f, 0}, {cc, 1201, 0.0f, 0}},
        "text change");

    // Two places left: the chunk's note-on and position fit, its level and pitch do not.
    talker.key(true);
    list->count = sdk::HDMIDIEvents::kCapacity - 2;
    talker.generate(nullptr, list.get(), 64, 7, {});
    EXPECT_EQ(list->count, sdk::HDMIDIEvents::kCapacity);
    expectStream(events(*list, sdk::HDMIDIEvents::kCapacity - 2),
                 {{sdk::kNoteOn, 60, 0.5f, 7}, {cc, 1203, 0.0f, 7}}, "full list");
}

} // namespace
