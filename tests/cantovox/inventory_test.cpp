// The first-generation inventory: stand-ins for missing phonemes, diphone scoring, aliases, the
// statistics of the compile log and the "phon"/"diph" records.
#include "cantovox/wave_segmenter.h"

#include "phonetics/phoneme.h"
#include "singer/riff_writer.h"
#include "singer/voice_db_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using acme::ContextKey;
using acme::PhonemeInfo;
using acme::PhonemeKey;
using acme::PlayableSegment;
using acme::SegmentContextInfo;
using acme::SegmentInfo;
using acme::SegmentKey;
using acme::WaveSegmenter;

namespace {

int32_t code(const char* s) {
    return zelvar::makePhonemeCode(s);
}
PhonemeKey key(const char* s, int subtype = 0) {
    return {code(s), subtype};
}
const PhonemeKey kAny{-1, 0};

// A phoneme that stands for itself, with a loop at [start, start + 0.1) and F1 = f1.
void addPhoneme(WaveSegmenter& inv, PhonemeKey k, double start = 0.0, float f1 = 0.5f) {
    PhonemeInfo info;
    info.substitute = k;
    info.loopStart = start;
    info.loopEnd = start + 0.1;
    info.formants.formants[0] = f1;
    info.formants.given = 1;
    ASSERT_TRUE(inv.insertPhoneme(k, info, "test", nullptr));
}

SegmentInfo diphone(SegmentKey k, double start, SegmentContextInfo context = {}) {
    SegmentInfo info;
    info.context = context;
    info.source = k;
    info.start = start;
    info.end = start + 0.05;
    return info;
}

ContextKey contextOf(PhonemeKey beforePrevious, PhonemeKey previous, PhonemeKey current,
                     PhonemeKey next, PhonemeKey afterNext) {
    ContextKey c;
    c.keys[ContextKey::kBeforePrevious] = beforePrevious;
    c.keys[ContextKey::kPrevious] = previous;
    c.keys[ContextKey::kCurrent] = current;
    c.keys[ContextKey::kNext] = next;
    c.keys[ContextKey::kAfterNext] = afterNext;
    return c;
}

// ---- stand-ins ----

TEST(FirstGenerationFallbacks, NearestRecordedPhonemeStandsIn) {
    WaveSegmenter inv;
    addPhoneme(inv, key("p"));
    addPhoneme(inv, key("A"));
    addPhoneme(inv, key("t"));
    inv.createFallbackMap();
    // Rows of the proximity table: b finds p in row 1 of its column, # finds t in row 1, e finds
    // A in row 8, ahead of every consonant; a phoneme the voice has stands for itself.
    const struct {
        const char* missing;
        const char* standIn;
    } cases[] = {{"b", "p"}, {"#", "t"}, {"e", "A"},  {"p", "p"}, {"t", "t"},
                 {"A", "A"}, {"k", "t"}, {"@`", "A"}, {"s", "t"}, {"m", "p"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        const unsigned base = zelvar::xsampa2ID(code(c.missing));
        EXPECT_EQ(inv.fallbackMap[base], key(c.standIn));
        WaveSegmenter::PhonemeMap::const_iterator found;
        EXPECT_TRUE(inv.getFallbackPhoneme(key(c.missing), found));
        ASSERT_NE(found, inv.phonemes.end());
        EXPECT_EQ(found->first, key(c.standIn));
    }
}

TEST(FirstGenerationFallbacks, SubtypeOnlyPhonemeStandsForItsBase) {
    WaveSegmenter inv;
    addPhoneme(inv, key("A", 2));
    addPhoneme(inv, key("p"));
    inv.createFallbackMap();
    EXPECT_EQ(inv.fallbackMap[zelvar::xsampa2ID(code("A"))], key("A", 2));
    PhonemeKey k = key("A");
    ASSERT_TRUE(inv.getPhonemeSub(&k, nullptr, nullptr));
    EXPECT_EQ(k, key("A", 2));
}

TEST(FirstGenerationFallbacks, EqualRowsKeepTheEarlierPhonemeInMapOrder) {
    // Column "#" holds t and p in row 1 and 2; with k and g (row 3 and 6) only, k wins; with two
    // subtypes of k, the lower subtype (earlier in map order) wins.
    WaveSegmenter inv;
    addPhoneme(inv, key("k", 3));
    addPhoneme(inv, key("k", 1));
    addPhoneme(inv, key("g"));
    inv.createFallbackMap();
    EXPECT_EQ(inv.fallbackMap[0], key("k", 1));
}

TEST(FirstGenerationFallbacks, EmptyInventoryResolvesNothing) {
    WaveSegmenter inv;
    inv.createFallbackMap();
    PhonemeKey k = key("A");
    EXPECT_FALSE(inv.getPhonemeSub(&k, nullptr, nullptr));
    PlayableSegment out;
    EXPECT_FALSE(
        inv.getDiphone(contextOf(key("#"), key("#"), key("A"), key("#"), key("#")), out, false));
}

TEST(FirstGenerationFallbacks, SubstituteGivesItsKeyAndInfoButTheFoundFormants) {
    WaveSegmenter inv;
    addPhoneme(inv, key("S"), 1.0, 0.3f);
    PhonemeInfo z;
    z.substitute = key("S");
    z.formants.formants[0] = 0.25f;
    ASSERT_TRUE(inv.insertPhoneme(key("Z"), z, "ZS /u", nullptr));
    addPhoneme(inv, key("#"), 2.0, 0.7f);
    inv.createFallbackMap();

    PhonemeKey k = key("Z");
    acme::SFormants formants;
    PhonemeInfo info;
    ASSERT_TRUE(inv.getPhonemeSub(&k, &formants, &info));
    EXPECT_EQ(k, key("S"));
    EXPECT_EQ(formants.formants[0], 0.25f);
    EXPECT_EQ(info.loopStart, 1.0);

    PhonemeKey zero{0, 0}; // no phoneme: the pause
    ASSERT_TRUE(inv.getPhonemeSub(&zero, &formants, nullptr));
    EXPECT_EQ(zero, key("#"));

    // A substitute the inventory does not hold.
    PhonemeInfo broken;
    broken.substitute = key("x");
    ASSERT_TRUE(inv.insertPhoneme(key("v"), broken, "v", nullptr));
    PhonemeKey v = key("v");
    EXPECT_FALSE(inv.getPhonemeSub(&v, nullptr, nullptr));
}

// ---- the log lines of insertPhoneme ----

TEST(FirstGenerationInventory, NewAndDuplicatePhonemesAreLogged) {
    WaveSegmenter inv;
    std::ostringstream log;
    PhonemeInfo info;
    EXPECT_TRUE(inv.insertPhoneme(key("A", 3), info, "A*3 /r", &log));
    info.loopStart = 9.0;
    EXPECT_FALSE(inv.insertPhoneme(key("A", 3), info, "A*3 again", &log));
    EXPECT_TRUE(inv.insertPhoneme(key("r\\"), info, "r\\", &log));
    EXPECT_EQ(log.str(), "NEW  phoneme A    var:3 label: A*3 /r\n"
                         "DUPE phoneme A    var:3 label: A*3 again\n"
                         "NEW  phoneme r\\   var:0 label: r\\\n");
    EXPECT_EQ(inv.phonemes.at(key("A", 3)).loopStart, 0.0); // the first one stays
}

// ---- diphone scoring ----

struct ScoringCase {
    const char* name;
    std::vector<SegmentContextInfo> candidates; // all of the diphone m-A, in insertion order
    int winner;                                 // index of the candidate that must win
};

// The context sung: s before m, then m-A, then l and i after.
class FirstGenerationScoring : public ::testing::TestWithParam<ScoringCase> {};

TEST_P(FirstGenerationScoring, BestContextWinsAndTheFirstKeepsATie) {
    WaveSegmenter inv;
    for (const char* p : {"s", "m", "A", "l", "i", "#"})
        addPhoneme(inv, key(p));
    inv.createFallbackMap();
    const SegmentKey mA{key("m"), key("A")};
    const auto& candidates = GetParam().candidates;
    for (size_t i = 0; i < candidates.size(); ++i)
        inv.diphones.emplace(mA, diphone(mA, 10.0 + static_cast<double>(i), candidates[i]));
    PlayableSegment out;
    ASSERT_TRUE(
        inv.getDiphone(contextOf(key("s"), key("m"), key("A"), key("l"), key("i")), out, false));
    EXPECT_EQ(out.isDiphone, 1);
    EXPECT_EQ(out.segment.start, 10.0 + GetParam().winner);
}

const PhonemeKey s = key("s"), l = key("l"), i_ = key("i"), other = key("#");

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstGenerationScoring,
    ::testing::Values(
        // 90 + 180 = 270 against 100 + 180 = 280.
        ScoringCase{"firstContextMatch", {{kAny, kAny, kAny}, {s, kAny, kAny}}, 1},
        // 270 twice: the one inserted first.
        ScoringCase{"tieKeepsFirst", {{kAny, kAny, kAny}, {kAny, kAny, kAny}}, 0},
        // A first context that names another phoneme scores 0: 0 + 180 < 90 + 180.
        ScoringCase{"wrongFirstContext", {{other, kAny, kAny}, {kAny, kAny, kAny}}, 1},
        // Second matches, third names another phoneme: 90 + 200 = 290 beats 100 + 180 = 280.
        ScoringCase{"secondWithoutThird", {{s, kAny, kAny}, {kAny, l, other}}, 1},
        // 90 + 200 + 1 = 291 beats 290; 90 + 200 + 2 = 292 beats 291.
        ScoringCase{"thirdAny", {{kAny, l, other}, {kAny, l, kAny}}, 1},
        ScoringCase{"thirdMatch", {{kAny, l, kAny}, {kAny, l, i_}, {kAny, l, kAny}}, 1},
        // A wrong second context adds nothing (90 + 0 = 90 < 0 + 180).
        ScoringCase{"wrongSecond", {{kAny, other, i_}, {other, kAny, kAny}}, 1},
        // Everything matching: 100 + 200 + 2 = 302, the best there is.
        ScoringCase{"allMatch", {{kAny, l, i_}, {s, l, kAny}, {s, l, i_}}, 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FirstGenerationLookup, NoDiphoneOfThePairPlaysThePhonemeAlone) {
    WaveSegmenter inv;
    for (const char* p : {"#", "m", "A"})
        addPhoneme(inv, key(p), 0.0, 0.6f);
    inv.createFallbackMap();
    PlayableSegment out;
    out.isDiphone = 1;
    out.segment.start = 5.0;
    ASSERT_TRUE(
        inv.getDiphone(contextOf(key("#"), key("m"), key("A"), key("#"), key("#")), out, false));
    EXPECT_EQ(out.isDiphone, 0);
    EXPECT_EQ(out.segment.start, 0.0);
    EXPECT_EQ(out.segment.context.left, kAny);
    EXPECT_EQ(out.segment.source, SegmentKey{});
    EXPECT_EQ(out.current.loopEnd, 0.1);
    EXPECT_EQ(out.currentFormants.formants[0], 0.6f);
    EXPECT_EQ(out.sourceFirstFormants.given, 0); // reset to the default set
}

TEST(FirstGenerationLookup, AliasPlaysItsSourceAndFailsWithoutIt) {
    WaveSegmenter inv;
    for (const char* p : {"#", "a", "b", "c"})
        addPhoneme(inv, key(p));
    inv.phonemes.at(key("a")).formants.formants[0] = 0.71f;
    inv.phonemes.at(key("b")).formants.formants[0] = 0.72f;
    inv.createFallbackMap();
    const SegmentKey ab{key("a"), key("b")}, ac{key("a"), key("c")};
    inv.diphones.emplace(ab, diphone(ab, 3.0));
    SegmentInfo alias = diphone(ac, 0.0);
    alias.source = ab;
    alias.end = 0.0;
    inv.diphones.emplace(ac, alias);

    PlayableSegment out;
    const ContextKey sungAc = contextOf(key("#"), key("a"), key("c"), key("#"), key("#"));
    ASSERT_TRUE(inv.getDiphone(sungAc, out, false));
    EXPECT_EQ(out.isDiphone, 1);
    EXPECT_EQ(out.segment.source, ab);
    EXPECT_EQ(out.segment.start, 3.0);
    EXPECT_EQ(out.sourceFirstFormants.formants[0], 0.71f);
    EXPECT_EQ(out.sourceSecondFormants.formants[0], 0.72f);

    inv.diphones.erase(ab);
    EXPECT_FALSE(inv.getDiphone(sungAc, out, false));
    EXPECT_EQ(out.isDiphone, 1);
}

TEST(FirstGenerationLookup, SourcePhonemeMissingFromTheInventoryFails) {
    WaveSegmenter inv;
    for (const char* p : {"#", "a", "b"})
        addPhoneme(inv, key(p));
    inv.createFallbackMap();
    const SegmentKey ab{key("a"), key("b")};
    SegmentInfo record = diphone(ab, 1.0);
    inv.diphones.emplace(ab, record);
    PlayableSegment out;
    const ContextKey sung = contextOf(key("#"), key("a"), key("b"), key("#"), key("#"));
    ASSERT_TRUE(inv.getDiphone(sung, out, false));
    inv.phonemes.erase(key("b"));
    inv.createFallbackMap();
    // b now stands in through the pause (row 6 of its column, before any vowel): the pair a-#
    // has no diphone of its own.
    ASSERT_TRUE(inv.getDiphone(sung, out, false));
    EXPECT_EQ(out.isDiphone, 0);
    // An alias a-# of a-b, whose second phoneme is gone.
    const SegmentKey aPause{key("a"), key("#")};
    SegmentInfo alias = diphone(aPause, 2.0);
    alias.source = ab;
    inv.diphones.emplace(aPause, alias);
    EXPECT_FALSE(inv.getDiphone(sung, out, false));
    EXPECT_EQ(out.isDiphone, 1);
}

// Without a diphone of the pair itself, a lower-ranked search tries a stand-in pair.
TEST(FirstGenerationLookup, ApproximateSearchTriesAStandInPair) {
    const struct {
        const char *previous, *current; // sung
        const char *first, *second;     // recorded
        bool found;
    } cases[] = {
        {"t", "N", "t", "n", true},    // N after a consonant is looked up as n
        {"h", "N", "T", "n", true},    // ... and its previous phoneme rewritten as well
        {"#", "N", "#", "n", false},   // not after a pause
        {"e", "N", "I", "N", true},    // nor after a vowel: only e becomes I
        {"i", "U", "j", "U", true},    // before U: i, I, e become j
        {"V", "U", "{", "U", true},    //   E, A, V become {
        {"@`", "U", "r\\", "U", true}, //   and @` becomes r-backslash
        {"h", "U", "T", "U", false},   //   the other rewrites do not apply before U
        {"w", "A", "u", "A", true},    // elsewhere w becomes u, j i, h T, o U
        {"o", "m", "U", "m", true},    {"m", "A", "n", "A", false}, // m has no stand-in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + c.current);
        WaveSegmenter inv;
        for (const char* p : {"#", c.previous, c.current, c.first, c.second})
            if (inv.phonemes.count(key(p)) == 0)
                addPhoneme(inv, key(p));
        inv.createFallbackMap();
        const SegmentKey recorded{key(c.first), key(c.second)};
        inv.diphones.emplace(recorded, diphone(recorded, 4.0));
        PlayableSegment out;
        ASSERT_TRUE(inv.getDiphone(
            contextOf(key("#"), key(c.previous), key(c.current), key("#"), key("#")), out, false));
        EXPECT_EQ(out.isDiphone, c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(out.segment.start, 4.0);
            // The pair itself, when recorded, wins whatever its context: its worst score is 0.
            const SegmentKey own{key(c.previous), key(c.current)};
            inv.diphones.emplace(own, diphone(own, 6.0, {key("m"), key("m"), key("m")}));
            ASSERT_TRUE(inv.getDiphone(
                contextOf(key("#"), key(c.previous), key(c.current), key("#"), key("#")), out,
                false));
            EXPECT_EQ(out.segment.start, 6.0);
        }
    }
}

// ---- statistics ----

TEST(FirstGenerationInventory, StatisticsNameWhatIsMissing) {
    WaveSegmenter inv;
    addPhoneme(inv, key("A"));
    addPhoneme(inv, key("A", 1));
    PhonemeInfo noFormants;
    noFormants.formants.formants[0] = 0.0f;
    ASSERT_TRUE(inv.insertPhoneme(key("m"), noFormants, "m", nullptr));
    addPhoneme(inv, key("@`"));
    inv.diphones.emplace(SegmentKey{key("m"), key("A")}, SegmentInfo{});
    acme::PhonemeStats stats;
    std::string errors;
    inv.getPhonemeStats(stats, errors);
    const unsigned A = zelvar::xsampa2ID(code("A")), m = zelvar::xsampa2ID(code("m"));
    EXPECT_EQ(stats.count[A], 2);
    EXPECT_EQ(stats.matrix[A][A], 1);
    EXPECT_EQ(stats.matrix[m][A], 1);
    EXPECT_EQ(stats.matrix[A][m], 0);
    EXPECT_EQ(stats.count[35], 1);
    EXPECT_EQ(stats.hasFormants[m], 0);
    // 36 base phonemes, 3 present: 33 "Need phoneme" lines and one "Need formants for".
    EXPECT_NE(errors.find("Need phoneme #\nNeed phoneme p\n"), std::string::npos);
    EXPECT_NE(errors.find("Need formants for m\n"), std::string::npos);
    EXPECT_EQ(errors.find("Need phoneme A"), std::string::npos);
    EXPECT_NE(errors.find("Need phoneme @\n"), std::string::npos); // 34; 35 is present
    size_t lines = 0;
    for (char c : errors)
        lines += c == '\n';
    EXPECT_EQ(lines, 34u);
}

TEST(FirstGenerationInventory, EqualisationSlicesFollowTheDiphoneMap) {
    WaveSegmenter inv;
    addPhoneme(inv, key("m"), 1.0);
    addPhoneme(inv, key("A"), 2.0);
    const SegmentKey mA{key("m"), key("A")}, Ax{key("A"), key("x")};
    inv.diphones.emplace(mA, diphone(mA, 5.0));
    inv.diphones.emplace(Ax, diphone(Ax, 7.0));
    std::vector<acme::SpectrumEqSlice> slices;
    inv.fillSpectrumEqSliceVec(slices);
    ASSERT_EQ(slices.size(), 2u);
    // Map order: by second phoneme first (A before x).
    EXPECT_EQ(slices[0].start, 5.0);
    EXPECT_EQ(slices[0].end, 5.05);
    EXPECT_EQ(slices[0].secondLoopStart, 2.0);
    EXPECT_EQ(slices[0].firstLoopEnd, 1.1);
    EXPECT_EQ(slices[1].secondLoopStart, 0.0); // x is not in the inventory
    EXPECT_EQ(slices[1].secondLoopEnd, 0.0);
    EXPECT_EQ(slices[1].firstLoopStart, 2.0);
    for (auto& slice : slices) {
        slice.loopEq.assign(512, 0.7f);
        slice.startEq.assign(512, 0.8f);
    }
    inv.applySpectrumEqSliceVec(slices);
    EXPECT_EQ(inv.diphones.find(mA)->second.loopEq, slices[0].loopEq.data());
    EXPECT_EQ(inv.diphones.find(Ax)->second.startEq, slices[1].startEq.data());
    slices.pop_back(); // fewer slices than diphones: the walk stops at the end of either
    inv.diphones.find(Ax)->second.startEq = nullptr;
    inv.applySpectrumEqSliceVec(slices);
    EXPECT_EQ(inv.diphones.find(Ax)->second.startEq, nullptr);
}

// ---- records ----

std::vector<unsigned char> phonChunk(uint32_t id, int32_t subtype, uint32_t flags, float noise,
                                     int size) {
    acme::VoiceDbPhoneme record{};
    record.id = id;
    record.alt = subtype;
    record.flags = flags;
    for (int i = 0; i < 4; ++i)
        record.formants[i] = 1.0f + static_cast<float>(i);
    record.soundId = id;
    record.soundAlt = subtype;
    record.loopStart = 1.5;
    record.loopEnd = 2.5;
    record.noise = noise;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    std::memcpy(bytes.data(), &record, std::min(bytes.size(), sizeof record));
    return bytes;
}

TEST(FirstGenerationRecords, PhonemeRecordsOfEveryLength) {
    const struct {
        int size;
        uint32_t flags;
        bool accepted, given;
        float noise, f1;
    } cases[] = {
        {55, 1, false, false, 0, 0},         {56, 1, true, true, 0.0f, 1.0f},
        {59, 1, true, true, 0.0f, 1.0f},     {60, 1, true, true, 1.0f, 1.0f},
        {60, 0x1E, true, false, 1.0f, 0.4f}, // formants without bit 0 are ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WaveSegmenter inv;
        const auto chunk = phonChunk(static_cast<uint32_t>(code("A")), 2, c.flags, 1.0f, c.size);
        ASSERT_EQ(inv.addPhoneme(chunk.data(), c.size, true), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(inv.phonemes.empty());
            continue;
        }
        const PhonemeInfo& info = inv.phonemes.at(key("A", 2));
        EXPECT_EQ(info.formants.given, c.given ? 1 : 0);
        EXPECT_EQ(info.formants.formants[0], c.f1);
        EXPECT_EQ(info.formants.noise, c.noise);
        EXPECT_EQ(info.substitute, key("A", 2));
        EXPECT_EQ(info.loopEnd, 2.5);
        const bool flags = c.flags & 0x1E;
        EXPECT_EQ(info.randomLoopStart + info.noLoopFades + info.fadeOut + info.pingPong,
                  flags ? 4 : 0);
        // A second record of the same key is refused.
        EXPECT_FALSE(inv.addPhoneme(chunk.data(), c.size, true));
    }
}

TEST(FirstGenerationRecords, DiphoneRecordsOfEveryLength) {
    acme::VoiceDbDiphone record{};
    record.firstId = 16;  // m, as a base identifier
    record.secondId = 23; // A
    record.sourceFirstId = 16;
    record.sourceSecondId = 23;
    record.startTime = 1.0;
    record.endTime = 1.25;
    record.context[0] = {9, 0};                   // s
    record.context[1] = {acme::kAnyPhonemeId, 0}; // any
    record.context[2] = {0, 1};                   // the pause, subtype 1
    for (int size : {47, 48, 71, 72, 76}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        std::memcpy(bytes.data(), &record, std::min(bytes.size(), sizeof record));
        WaveSegmenter inv;
        ASSERT_EQ(inv.addDiphone(bytes.data(), size, false), size >= 48);
        if (size < 48)
            continue;
        ASSERT_EQ(inv.diphones.size(), 1u);
        const auto& [k, info] = *inv.diphones.begin();
        EXPECT_EQ(k, (SegmentKey{key("m"), key("A")}));
        EXPECT_EQ(info.source, k);
        EXPECT_EQ(info.end, 1.25);
        EXPECT_EQ(info.loopEq, nullptr);
        if (size < 72) {
            EXPECT_EQ(info.context.left, kAny);
            EXPECT_EQ(info.context.secondRight, kAny);
        } else {
            EXPECT_EQ(info.context.left, key("s"));
            EXPECT_EQ(info.context.right, kAny);
            EXPECT_EQ(info.context.secondRight, key("#", 1));
        }
    }
}

// Written with base identifiers and read back: codes stay, "any" stays "any" (it used to come
// back as the pause, so a diphone recorded in any context matched only after a pause), and the
// equal keys keep their order.
TEST(FirstGenerationRecords, BaseIdentifierRoundTripKeepsCodesAndAnyContexts) {
    for (bool xsampa : {false, true}) {
        SCOPED_TRACE(xsampa);
        WaveSegmenter inv;
        addPhoneme(inv, key("@`", 2));
        addPhoneme(inv, key("r\\"));
        addPhoneme(inv, key("#"));
        const SegmentKey k{key("r\\"), key("@`", 2)};
        inv.diphones.emplace(k, diphone(k, 1.0, {kAny, key("#"), kAny}));
        inv.diphones.emplace(k, diphone(k, 2.0, {key("#"), kAny, key("r\\")}));

        std::vector<zelvar::RiffWriter> chunks;
        inv.writePhonemes(chunks, xsampa);
        inv.writeDiphones(chunks, xsampa);
        ASSERT_EQ(chunks.size(), 5u);
        WaveSegmenter back;
        for (const auto& c : chunks) {
            const int size = static_cast<int>(c.data.size());
            if (std::string(c.id, 4) == "phon") {
                EXPECT_EQ(size, 60);
                ASSERT_TRUE(back.addPhoneme(c.data.data(), size, xsampa));
            } else {
                EXPECT_EQ(size, 72);
                ASSERT_TRUE(back.addDiphone(c.data.data(), size, xsampa));
            }
        }
        ASSERT_EQ(back.phonemes.size(), 3u);
        EXPECT_EQ(back.phonemes.count(key("@`", 2)), 1u);
        EXPECT_EQ(back.phonemes.at(key("@`", 2)).substitute, key("@`", 2));
        auto range = back.diphones.equal_range(k);
        ASSERT_EQ(std::distance(range.first, range.second), 2);
        const SegmentContextInfo& first = range.first->second.context;
        const SegmentContextInfo& second = std::next(range.first)->second.context;
        EXPECT_EQ(first.left, kAny);
        EXPECT_EQ(first.right, key("#"));
        EXPECT_EQ(first.secondRight, kAny);
        EXPECT_EQ(second.left, key("#"));
        EXPECT_EQ(second.right, kAny);
        EXPECT_EQ(second.secondRight, key("r\\"));

        // And the lookup scores as before the save: any context 90, not 0 after a non-pause.
        back.createFallbackMap();
        PlayableSegment out;
        ASSERT_TRUE(back.getDiphone(
            contextOf(key("r\\"), key("r\\"), key("@`", 2), key("#"), key("r\\")), out, false));
        EXPECT_EQ(out.segment.start, 1.0); // 90 + 200 + 1 against 0 + 180
    }
}

// Files saved before "any" was kept hold identifier 0 there: they still read as the pause.
TEST(FirstGenerationRecords, OlderBaseIdentifierFilesReadZeroAsThePause) {
    acme::VoiceDbDiphone record{};
    record.firstId = record.sourceFirstId = 16;
    record.secondId = record.sourceSecondId = 23;
    WaveSegmenter inv;
    ASSERT_TRUE(inv.addDiphone(reinterpret_cast<const unsigned char*>(&record), 72, false));
    EXPECT_EQ(inv.diphones.begin()->second.context.left, key("#"));
}

} // namespace
