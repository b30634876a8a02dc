#include "phonetics/phoneme.h"
#include "singer/phoneme_tables.h"
#include "singer/wave_segmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using acme::ContextKey;
using acme::PhonemeInfoCv2;
using acme::PhonemeKey;
using acme::PlayableSegmenttCv2;
using acme::SegmentInfoCv2;
using acme::SegmentKey;
using acme::WaveSegmenterCv2;

namespace {

int32_t code(const char* s) {
    return zelvar::makePhonemeCode(s);
}
PhonemeKey key(const char* s, int alt = 0) {
    return {code(s), alt};
}

// The substitution order, nearest first, per base identifier.
const int kSubstitutes[36][36] = {
#include "proximity_ids.inc"
};

TEST(PhonemeTables, ProximityTableReadsAsItsIdentifierTable) {
    const char* row0 = acme::fallbackProximityArray[0];
    EXPECT_STREQ(row0, "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@`");
    for (int b = 0; b < 36; ++b) {
        std::vector<int> column;
        for (int r = 0; r < 36; ++r) {
            ASSERT_EQ(std::strlen(acme::fallbackProximityArray[r]), 36u);
            column.push_back(
                static_cast<int>(std::strchr(row0, acme::fallbackProximityArray[r][b]) - row0));
        }
        EXPECT_EQ(column, std::vector<int>(kSubstitutes[b], kSubstitutes[b] + 36)) << b;
        std::vector<int> sorted = column;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(sorted[i], i);
        EXPECT_EQ(column[0], b);
    }
}

TEST(PhonemeTables, DefaultFormants) {
    const struct {
        int id;
        float f1, f4, noise;
        bool given;
    } cases[] = {{0, 0.4f, 4.4f, 0, false}, {1, 0.2f, 3.6f, 1, true},   {14, 0.2f, 4.0f, 0, true},
                 {28, 0.2f, 3.8f, 0, true}, {35, 0.54f, 3.6f, 0, true}, {36, 0.4f, 4.4f, 0, false},
                 {-3, 0.4f, 4.4f, 0, false}};
    for (const auto& c : cases) {
        acme::SFormants f;
        f.formants[0] = 9.0f;
        acme::getDefaultFormantsParsec(c.id, f);
        EXPECT_EQ(f.formants[0], c.f1) << c.id;
        EXPECT_EQ(f.formants[3], c.f4) << c.id;
        EXPECT_EQ(f.noise, c.noise) << c.id;
        EXPECT_EQ(f.given != 0, c.given) << c.id;
    }
}

// A small inventory built by hand.
struct Inventory {
    WaveSegmenterCv2 w;

    void phoneme(PhonemeKey k, float f1 = 0.5f, PhonemeKey sound = {0, 0}, double loop = 0.0) {
        PhonemeInfoCv2 info;
        info.formants.formants[0] = f1;
        info.formants.given = 1;
        info.soundKey = sound.id == 0 ? k : sound;
        info.loopStart = loop;
        info.loopEnd = loop + 0.1;
        w.phonemes[k] = info;
    }
    SegmentInfoCv2& segment(PhonemeKey a, PhonemeKey b, double start, int folder = 0,
                            PhonemeKey left = {-1, 0}, PhonemeKey right = {-1, 0}) {
        SegmentInfoCv2 s;
        s.startTime = start;
        s.endTime = start + 0.05;
        s.pitchFolderIndex = folder;
        s.leftContext = left;
        s.rightContext = right;
        if (!(a == b))
            s.sourceKey = SegmentKey{a, b};
        return w.segments.emplace(SegmentKey{a, b}, s)->second;
    }
};

ContextKey context(PhonemeKey previous, PhonemeKey current, PhonemeKey before = key("#"),
                   PhonemeKey next = key("#"), PhonemeKey afterNext = key("#")) {
    ContextKey c;
    c.keys[0] = before;
    c.keys[1] = next;
    c.keys[2] = afterNext;
    c.keys[3] = previous;
    c.keys[4] = current;
    return c;
}

TEST(WaveSegmenter, FallbacksFollowTheProximityColumns) {
    Inventory inv;
    for (const char* s : {"#", "D", "s", "A", "i"})
        inv.phoneme(key(s));
    inv.phoneme(key("e", 3)); // an alternate entry only
    inv.w.createFallbackMap();
    const struct {
        const char* requested;
        int alt;
        PhonemeKey expected;
    } cases[] = {
        {"z", 0, key("D")},    // column z: z D s ... -> D first
        {"Z", 0, key("s")},    // Z S z s ... -> s
        {"A", 0, key("A")},    // present
        {"E", 0, key("e", 3)}, // column E: E e ... -> the only e entry, alternate 3
        {"p", 0, key("#")},    // p b t # -> #
        {"3`", 0, key("A")},   // "3`" folds into "@`": @` r\ @ V A -> A
        {"Q", 0, key("A")},    // subtype of base A (no alternate 1 recorded) -> fallback A
    };
    for (const auto& c : cases) {
        PhonemeKey k{code(c.requested), c.alt};
        acme::SFormants f;
        ASSERT_TRUE(inv.w.getPhonemeSub(&k, &f, nullptr)) << c.requested;
        EXPECT_EQ(k, c.expected) << c.requested;
    }
    // Identifier 0 is looked up as the pause.
    PhonemeKey none{0, 0};
    ASSERT_TRUE(inv.w.getPhonemeSub(&none, nullptr, nullptr));
    EXPECT_EQ(none, key("#"));
}

TEST(WaveSegmenter, AlternateOfBaseWinsOverProximity) {
    Inventory inv;
    inv.phoneme(key("A"));
    inv.phoneme(key("A", 1)); // "Q" recorded as alternate 1 of "A"
    inv.phoneme(key("O"));
    inv.w.createFallbackMap();
    PhonemeKey q = key("Q");
    ASSERT_TRUE(inv.w.getPhonemeSub(&q, nullptr, nullptr));
    EXPECT_EQ(q, key("A", 1));
}

TEST(WaveSegmenter, SoundKeysGiveMaterialWhileFormantsStayOwn) {
    Inventory inv;
    inv.phoneme(key("{"), 0.72f, {0, 0}, 1.0);
    inv.phoneme(key("i"), 0.2f, key("{"), 5.0); // "i" plays "{" material
    inv.phoneme(key("u"), 0.2f, key("o"));      // sound key missing from the voice
    inv.w.createFallbackMap();
    PhonemeKey k = key("i");
    acme::SFormants f;
    PhonemeInfoCv2 info;
    ASSERT_TRUE(inv.w.getPhonemeSub(&k, &f, &info));
    EXPECT_EQ(k, key("{"));
    EXPECT_EQ(f.formants[0], 0.2f);
    EXPECT_EQ(info.loopStart, 1.0);
    PhonemeKey u = key("u");
    EXPECT_FALSE(inv.w.getPhonemeSub(&u, &f, &info));
}

// The segment lookup's preference: exact in the note's folder, approximate in the folder,
// exact elsewhere, approximate elsewhere; context decides within a class.
TEST(WaveSegmenter, DiphoneScoring) {
    struct Case {
        const char* what;
        std::function<void(Inventory&)> build;
        ContextKey context;
        float pitch;
        double expectedStart; // -1: no segment found
    };
    auto base = [](Inventory& inv) {
        for (const char* s : {"#", "s", "n", "N", "e", "I", "p", "A", "a"})
            inv.phoneme(key(s));
        inv.w.pitchSelector.groups = {{0, 0, 0}, {1, 1, 60}};
    };
    const Case cases[] = {
        {"exact key in the folder",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 1);
         },
         context(key("s"), key("A")), 261.6256f, 1.0},
        {"folder beats better context",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 0, key("#"), key("#"));
             inv.segment(key("s"), key("A"), 2.0, 1);
         },
         context(key("s"), key("A")), 261.6256f, 2.0},
        {"equal scores keep the earlier record",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 1);
             inv.segment(key("s"), key("A"), 2.0, 1);
         },
         context(key("s"), key("A")), 300.0f, 1.0},
        {"approximate in the folder beats exact elsewhere",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("e"), key("p"), 1.0, 0);
             inv.segment(key("I"), key("p"), 2.0, 1);
         },
         context(key("e"), key("p")), 440.0f, 2.0},
        {"low note uses group 0",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("e"), key("p"), 1.0, 0);
             inv.segment(key("I"), key("p"), 2.0, 1);
         },
         context(key("e"), key("p")), 100.0f, 1.0},
        {"N after s looks for n",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("n"), 3.0, 0);
         },
         context(key("s"), key("N")), 100.0f, 3.0},
        {"N after a vowel stays N",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("A"), key("n"), 3.0, 0);
         },
         context(key("A"), key("N")), 100.0f, -1},
        {"subtype folds in the approximate pass",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 4.0, 0);
         },
         context(key("s"), key("Q")), 100.0f, 4.0},
        {"context: right with any second right beats any right",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 0, {-1, 0}, {-1, 0});
             inv.segment(key("s"), key("A"), 2.0, 0, {-1, 0}, key("p"));
         },
         context(key("s"), key("A"), key("#"), key("p")), 100.0f, 2.0},
        {"context: the second right phoneme as sung beats any",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 0, {-1, 0}, key("p"));
             inv.segment(key("s"), key("A"), 2.0, 0, {-1, 0}, key("p")).secondRightContext =
                 key("e");
         },
         context(key("s"), key("A"), key("#"), key("p"), key("e")), 100.0f, 2.0},
        {"context: any second right beats another one",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 0, {-1, 0}, key("p")).secondRightContext =
                 key("n");
             inv.segment(key("s"), key("A"), 2.0, 0, {-1, 0}, key("p"));
         },
         context(key("s"), key("A"), key("#"), key("p"), key("e")), 100.0f, 2.0},
        {"context: exact left beats any left",
         [&](Inventory& inv) {
             base(inv);
             inv.segment(key("s"), key("A"), 1.0, 0, {-1, 0});
             inv.segment(key("s"), key("A"), 2.0, 0, key("e"));
         },
         context(key("s"), key("A"), key("e")), 100.0f, 2.0},
        {"no record is not a failure", [&](Inventory& inv) { base(inv); },
         context(key("s"), key("A")), 100.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inventory inv;
        c.build(inv);
        inv.w.createFallbackMap();
        PlayableSegmenttCv2 segment;
        ASSERT_TRUE(inv.w.getDiphone(c.context, segment, false, c.pitch));
        if (c.expectedStart < 0) {
            EXPECT_FALSE(segment.found);
            EXPECT_EQ(segment.source, nullptr);
        } else {
            ASSERT_TRUE(segment.found);
            ASSERT_NE(segment.source, nullptr);
            EXPECT_EQ(segment.source->startTime, c.expectedStart);
        }
    }
}

TEST(WaveSegmenter, AliasesRepeatsAndLoops) {
    Inventory inv;
    for (const char* s : {"#", "s", "A", "i"})
        inv.phoneme(key(s), 0.3f, {0, 0}, 7.0);
    inv.w.phonemes[key("A")].formants.formants[0] = 0.71f;
    inv.w.phonemes[key("i")].formants.formants[0] = 0.2f;
    inv.segment(key("s"), key("A"), 1.0);
    SegmentInfoCv2& alias = inv.segment(key("s"), key("i"), 9.0);
    alias.sourceKey = SegmentKey{key("s"), key("A")};
    inv.segment(key("A"), key("A"), 20.0, 0);
    inv.segment(key("A"), key("A"), 30.0, 1);
    inv.w.pitchSelector.groups = {{0, 0, 0}, {0, 1, 60}};
    inv.w.createFallbackMap();

    PlayableSegmenttCv2 segment;
    ASSERT_TRUE(inv.w.getDiphone(context(key("s"), key("i")), segment, false, 100.0f));
    ASSERT_NE(segment.source, nullptr);
    EXPECT_EQ(segment.source->startTime, 1.0); // plays the labelled region
    EXPECT_EQ(segment.sourceSecondFormants.formants[0], 0.71f);
    EXPECT_EQ(segment.currentFormants.formants[0], 0.2f);

    // A repeated phoneme finds only loop records, whose zero source key names nothing.
    PlayableSegmenttCv2 repeat;
    EXPECT_FALSE(inv.w.getDiphone(context(key("A"), key("A")), repeat, false, 100.0f));
    EXPECT_TRUE(repeat.found);
    EXPECT_EQ(repeat.source, nullptr);

    // Switch off: the phoneme map's loop points; on: the loop of the note's loop folder.
    PlayableSegmenttCv2 off;
    ASSERT_TRUE(inv.w.getDiphone(context(key("s"), key("A")), off, false, 440.0f));
    EXPECT_EQ(off.current.loopStart, 7.0);
    EXPECT_EQ(off.current.loopFolder, 0u);
    inv.w.pitchGroupSwitch = true;
    PlayableSegmenttCv2 on;
    ASSERT_TRUE(inv.w.getDiphone(context(key("s"), key("A")), on, false, 440.0f));
    EXPECT_EQ(on.pitchGroup, 1);
    EXPECT_EQ(on.current.loopStart, 30.0);
    EXPECT_EQ(on.current.loopFolder, 1u);

    SegmentInfoCv2 loop;
    ASSERT_TRUE(inv.w.getLoopForPitch(key("A"), 5, loop)); // no such folder: the first loop
    EXPECT_EQ(loop.startTime, 20.0);
    EXPECT_FALSE(inv.w.getLoopForPitch(key("i"), 0, loop));

    // An alias plays the first record of its source key, even when the key was recorded again.
    inv.segment(key("s"), key("A"), 50.0);
    PlayableSegmenttCv2 again;
    ASSERT_TRUE(inv.w.getDiphone(context(key("s"), key("i")), again, false, 100.0f));
    ASSERT_NE(again.source, nullptr);
    EXPECT_EQ(again.source->startTime, 1.0);
}

TEST(WaveSegmenter, NotesAndPitchGroups) {
    const struct {
        float hz;
        int note;
    } notes[] = {{8.0f, 0},    {1.0f, 0},    {261.6256f, 60}, {440.0f, 69},
                 {880.0f, 81}, {-440.0f, 0}, {NAN, 0},        {INFINITY, 1000000}};
    for (const auto& n : notes)
        EXPECT_EQ(acme::noteForPitch(n.hz), n.note) << n.hz;

    acme::PitchSelectorCv2 selector;
    int g = -1, d = -1, l = -1;
    EXPECT_EQ(selector.getPitchGroup(440.0f, g, d, l), 0);
    EXPECT_EQ(g + d + l, 0);
    selector.groups = {{0, 0, 48}, {1, 2, 60}, {3, 4, 72}};
    EXPECT_EQ(selector.getPitchGroup(100.0f, g, d, l), 0); // below every group: group 0
    EXPECT_EQ(g, 0);
    EXPECT_EQ(selector.getPitchGroup(440.0f, g, d, l), 2);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(selector.getPitchGroup(2000.0f, g, d, l), 4);
}

TEST(WaveSegmenter, EqualisationSlicesFollowSegmentsAndGroups) {
    Inventory inv;
    for (const char* s : {"s", "A"})
        inv.phoneme(key(s), 0.5f, {0, 0}, 2.0);
    inv.segment(key("s"), key("A"), 1.0, 0);
    inv.segment(key("s"), key("A"), 3.0, 1);
    inv.w.pitchSelector.groups = {{0, 0, 0}, {1, 0, 60}, {0, 0, 72}};
    std::vector<acme::SpectrumEqSliceCv2> slices;
    inv.w.fillSpectrumEqSliceCv2Vec(slices);
    ASSERT_EQ(slices.size(), 3u); // folder 0 in groups 0 and 2, folder 1 in group 1
    EXPECT_EQ(slices[0].segmentStart, 1.0);
    EXPECT_EQ(slices[2].segmentStart, 3.0);
    EXPECT_EQ(slices[0].secondLoopStart, 2.0);
    for (auto& s : slices) {
        s.startGains.assign(512, 1.0f);
        s.endGains.assign(512, 2.0f);
    }
    inv.w.applySpectrumEqSliceCv2Vec(slices);
    const auto& first = inv.w.segments.begin()->second;
    ASSERT_EQ(first.endEqualisers.size(), 3u);
    EXPECT_EQ(first.endEqualisers[0], slices[0].endGains.data());
    EXPECT_EQ(first.endEqualisers[1], nullptr);
    EXPECT_EQ(first.startEqualisers[2], slices[1].startGains.data());
}

// With the switch on, a slice's loop points are those of the group's loop folder, or the first
// loop when the folder has none, however many loop records a phoneme has.
TEST(WaveSegmenter, EqualisationSlicesTakeTheGroupsLoop) {
    Inventory inv;
    for (const char* s : {"s", "A"})
        inv.phoneme(key(s), 0.5f, {0, 0}, 2.0);
    for (int i = 0; i < 300; ++i)
        inv.segment(key("A"), key("A"), 100.0 + i, i < 100 ? 3 : 1 + i % 2);
    inv.segment(key("s"), key("A"), 1.0, 0);
    inv.segment(key("s"), key("A"), 1.5, 0);
    inv.w.pitchSelector.groups = {{0, 0, 0}, {0, 2, 60}, {0, 7, 72}};
    inv.w.pitchGroupSwitch = true;
    std::vector<acme::SpectrumEqSliceCv2> slices;
    inv.w.fillSpectrumEqSliceCv2Vec(slices);
    ASSERT_EQ(slices.size(), 6u); // the two diphones in three groups; loops are in no group
    const double expected[3] = {
        100.0, // folder 0 holds no loop: the first loop record
        201.0, // the first loop in folder 2 (from record 100 on, folders 1 and 2 alternate)
        100.0, // folder 7: none
    };
    for (size_t i = 0; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].segmentStart, i < 3 ? 1.0 : 1.5) << i;
        EXPECT_EQ(slices[i].secondLoopStart, expected[i % 3]) << i;
        EXPECT_EQ(slices[i].firstLoopStart, 2.0) << "s has no loop records: its phoneme loop";
    }
}

} // namespace
