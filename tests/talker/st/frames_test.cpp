// Phonemes to speech-parameter frames.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "talker/st/cspeech2.h"

using namespace acme::tos;

namespace {

struct Line {
    std::unique_ptr<stspdata> d = std::make_unique<stspdata>();
    const SP* sp = nullptr;
    explicit Line(const char* text) { sp = d->txt2sp(text); }
    int frames() const {
        int n = 0;
        while (sp[n].w[kSpPitch] != -1)
            ++n;
        return n;
    }
    std::vector<PPL> records() const {
        std::vector<PPL> v;
        for (const PPL* r = d->list; r->phoneme >= 0; ++r)
            v.push_back(*r);
        return v;
    }
    std::vector<int> phonemes() const {
        std::vector<int> v;
        for (const auto& r : records())
            v.push_back(r.phoneme);
        return v;
    }
};

} // namespace

TEST(Frames, EmptyTextIsOneGlottalStop) {
    Line l("");
    EXPECT_EQ(l.phonemes(), std::vector<int>{kPhonQ});
    ASSERT_EQ(l.frames(), 5);
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(l.sp[f].w[kSpPitch], 66);
        for (int w : {kSpA1, kSpA2, kSpA3, kSpNoiseAmp})
            EXPECT_EQ(l.sp[f].w[w], 0);
    }
    for (int f = 6; f < kFrameRoom; ++f)
        for (int w = 0; w < 10; ++w)
            ASSERT_EQ(l.sp[f].w[w], 0);
}

TEST(Frames, PhonemeListRewrites) {
    struct C {
        const char* text;
        std::vector<int> phonemes;
    };
    const C cases[] = {
        // S before P and a vowel: the P takes the phases of B.
        {"spin", {kPhonSpace, 62, 50, 51, 52, 20, 60, kPhonQ}},
        // A diphthong is followed by its glide.
        {"oh", {kPhonSpace, 4, kPhonWX, kPhonQ}},
        // R and L after a vowel; compound UL.
        {"are all", {kPhonSpace, 6, kPhonSpace, kPhonSpace, 12, kPhonLX, kPhonQ}},
        {"seven", {kPhonSpace, 62, 21, 32, 18, 60, kPhonQ}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Line(c.text).phonemes(), c.phonemes);
    }
}

TEST(Frames, SAfterGBecomesZ) {
    PPL list[kRecordRoom];
    convert(" EHGS", list);
    dotrans(list, &list[kMaxRecords]);
    EXPECT_EQ(list[3].phoneme, kPhonZ);
}

TEST(Frames, GlideTakesTheDiphthongsStressAndItsOwnLength) {
    Line l("oh");
    const auto r = l.records();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[1].stress, 2);
    EXPECT_EQ(r[2].stress, 2);
    EXPECT_EQ(r[2].length, PhonemeTable[kPhonWX].stressedLength);
}

TEST(Frames, WordFinalVoicedClusterIsLengthened) {
    struct C {
        const char* text;
        int phoneme;  // the record to look at (first occurrence)
        int expected; // its length
    };
    const C cases[] = {
        {"bend it", 60, 7 + 3 + 1}, // N
        {"bend it", 53, 5 + 2 + 1}, // D, first phase
        {"bend it", 54, 1 + 0 + 1},
        {"bend it", 55, 1 + 0 + 1},
        {"bend", 60, 7},     // last word of the line: not lengthened
        {"miss it", 62, 12}, // voiceless fricative: not lengthened
        {"see it", 10, 8},   // final vowel: not lengthened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " phoneme " + std::to_string(c.phoneme));
        bool found = false;
        for (const auto& r : Line(c.text).records()) {
            if (r.phoneme == c.phoneme) {
                EXPECT_EQ(r.length, c.expected);
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(Frames, StressedVowelPitchAndReturnTowards66) {
    Line l("b"); // " BIY2 ": B's phases and IY carry stress 2
    const auto r = l.records();
    int f = 0;
    for (const auto& rec : r) {
        if (rec.phoneme == kPhonQ)
            break;
        f += rec.length;
    }
    // The IY frames just before the glottal stop sound at 66 - 3 x 2.
    EXPECT_EQ(l.sp[f - 1].w[kSpPitch], 60);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(l.sp[f + k].w[kSpPitch], 60 + k) << k;
}

TEST(Frames, PauseRamps) {
    // The ramp is the pitch difference against the same word with no pause after it.
    auto ramp = [](const char* bare, const char* paused) {
        Line a(bare), b(paused);
        int n = 0;
        for (const auto& r : a.records()) {
            if (r.phoneme == kPhonQ)
                break;
            n += r.length;
        }
        std::vector<int> d;
        for (int f = 0; f < n; ++f)
            d.push_back(b.sp[f].w[kSpPitch] - a.sp[f].w[kSpPitch]);
        return d;
    };
    const auto q = ramp("seventy", "seventy?");
    const auto c = ramp("seventy", "seventy,");
    const auto p = ramp("seventy", "seventy.");
    ASSERT_GE(q.size(), 25u);
    const std::size_t n = q.size();
    for (std::size_t j = 1; j <= 20; ++j) {
        EXPECT_EQ(q[n - j], -static_cast<int>(21 - j)) << j;
        EXPECT_EQ(p[n - j], static_cast<int>(21 - j)) << j;
    }
    for (std::size_t j = 21; j <= n; ++j)
        EXPECT_EQ(q[n - j], 0);
    for (std::size_t j = 1; j <= 11; ++j)
        EXPECT_EQ(c[n - j], static_cast<int>(12 - j)) << j;
    for (std::size_t j = 12; j <= n; ++j)
        EXPECT_EQ(c[n - j], 0);
}

TEST(Frames, SteadyVowelsCarryTheTableFormants) {
    for (int v = 0; v <= kLastVowel; ++v) {
        SCOPED_TRACE(std::string(PhonemeTable[v].code, 2));
        auto d = std::make_unique<stspdata>();
        d->list[0] = PPL{static_cast<std::int16_t>(v), 1,
                         static_cast<std::int8_t>(PhonemeTable[v].stressedLength)};
        d->list[1] = PPL{kPhonQ, 0, 5};
        d->list[2] = d->list[3] = PPL{-1, 0, 0};
        d->buildlist();
        const Phoneme& e = PhonemeTable[v];
        EXPECT_EQ(d->sp[0].w[kSpF1], (e.f1 + 16) >> 5);
        EXPECT_EQ(d->sp[0].w[kSpF2], (e.f2 + 16) >> 5);
        EXPECT_EQ(d->sp[0].w[kSpF3], (e.f3 + 16) >> 5);
        EXPECT_EQ(d->sp[0].w[kSpA1], conv_amp(e.a1));
    }
}

TEST(Frames, TransitionArithmetic) {
    // Table amplitudes onto 0 to 15, worked out by hand: 50 -> 61 / 4, 31 -> 4 / 4, 30 -> 1 / 4.
    const struct {
        int amplitude, level;
    } amplitudes[] = {{50, 15}, {44, 10}, {33, 2}, {31, 1}, {30, 0}, {29, 0}, {-10, 0}};
    for (const auto& a : amplitudes)
        EXPECT_EQ(conv_amp(a.amplitude), a.level) << a.amplitude;
    EXPECT_EQ(set_prop(0, 40), 0);
    EXPECT_EQ(set_prop(1, 41), 20);
    EXPECT_EQ(set_prop(1, -7), -4);
    EXPECT_EQ(set_prop(2, 41), 41);
}

TEST(Frames, LongLinesAreCutAndTerminated) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "seventeen ";
    Line l(text.c_str());
    const int n = l.frames();
    EXPECT_LE(n, kMaxFrames);
    EXPECT_GT(n, 1900);
    for (int f = n + 1; f < kFrameRoom; ++f)
        ASSERT_EQ(l.sp[f].w[kSpPitch], 0);
    EXPECT_LE(l.records().size(), static_cast<std::size_t>(kRecordRoom));
}

TEST(Frames, InsertIntoAFullListDropsTheRecordAtTheLimit) {
    auto d = std::make_unique<stspdata>();
    std::string s(600, 'S'); // 600 S codes: 500 are taken
    convert(s.c_str(), d->list);
    ASSERT_EQ(d->list[kMaxRecords].phoneme, kPhonQ);
    insert(&d->list[10], &d->list[kMaxRecords], 20, 1, 0);
    EXPECT_EQ(d->list[10].phoneme, 20);
    EXPECT_EQ(d->list[kMaxRecords].phoneme, 62); // the Q was dropped
    EXPECT_LT(d->list[kMaxRecords + 1].phoneme, 0);
    // Inserting into a short list moves the end records along.
    convert("SAA", d->list);
    insert(&d->list[1], &d->list[kMaxRecords], 20, 0, 0);
    EXPECT_EQ(d->list[3].phoneme, kPhonQ);
    for (int i = 4; i < 6; ++i)
        EXPECT_LT(d->list[i].phoneme, 0);
}

TEST(Frames, HostileTextStillGivesATerminatedList) {
    std::string high;
    for (int c = 128; c < 256; ++c)
        high += static_cast<char>(c);
    for (const std::string& t :
         {std::string(10000, 'q'), high, std::string("?!.,;:"), std::string(3000, ',')}) {
        Line l(t.c_str());
        EXPECT_LE(l.frames(), kMaxFrames);
    }
}

namespace {

// Words of a frame that the frame builder sets, in the order of the tables below.
constexpr int kBuiltWords[7] = {kSpF1, kSpF2, kSpF3, kSpA1, kSpA2, kSpA3, kSpNoiseAmp};

std::unique_ptr<stspdata> build(const std::vector<PPL>& records) {
    auto d = std::make_unique<stspdata>();
    std::size_t i = 0;
    for (; i < records.size(); ++i)
        d->list[i] = records[i];
    for (int k = 0; k < 3; ++k)
        d->list[i + k] = PPL{-1, 0, 0};
    d->buildlist();
    return d;
}

} // namespace

TEST(Frames, TransitionsWorkedByHand) {
    struct Case {
        const char* name;
        std::vector<PPL> records;
        std::vector<std::array<int, 7>> frames; // F1 F2 F3 A1 A2 A3 noise, from frame 0
    };
    using F = std::array<int, 7>;
    const Case cases[] = {
        // N dominates AA: AA's formants leave over N's 2 outside frames towards N's loci plus
        // half of AA's values; N takes 1 frame in. Q dominates N: N's amplitudes fall over
        // Q's 3 outside frames towards Q's loci plus all of N's values.
        {"AA N",
         {PPL{16, 0, 11}, PPL{60, 0, 7}, PPL{kPhonQ, 0, 5}},
         {F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{19, 28, 78, 15, 13, 0, 0},
          F{18, 31, 80, 15, 13, 0, 0},
          F{15, 39, 82, 15, 13, 0, 0},
          F{9, 42, 83, 11, 0, 0, 0},
          F{6, 41, 82, 11, 0, 0, 0},
          F{6, 41, 82, 11, 0, 0, 0},
          F{6, 41, 82, 11, 0, 0, 0},
          F{6, 41, 82, 10, 0, 0, 0},
          F{6, 41, 82, 7, 0, 0, 0},
          F{6, 41, 82, 4, 0, 0, 0},
          F{},
          F{},
          F{},
          F{},
          F{}}},
        // Equal dominance: IY (the current record) sets both sides. AX is 2 frames long, so
        // its incoming and outgoing amplitude transitions overlap: a rising one keeps the
        // lower value, a falling one the higher.
        {"IY AX",
         {PPL{10, 0, 8}, PPL{18, 0, 2}, PPL{kPhonQ, 0, 5}},
         {F{8, 73, 101, 15, 2, 4, 0}, F{8, 73, 101, 15, 2, 4, 0}, F{8, 73, 101, 15, 2, 4, 0},
          F{8, 73, 101, 15, 2, 4, 0}, F{8, 71, 99, 14, 3, 4, 0}, F{9, 68, 96, 14, 4, 3, 0},
          F{10, 65, 93, 14, 6, 3, 0}, F{11, 62, 90, 14, 7, 2, 0}, F{12, 57, 86, 14, 13, 2, 0},
          F{14, 50, 81, 14, 13, 2, 0}, F{}, F{}, F{}, F{}, F{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = build(c.records);
        for (std::size_t f = 0; f < c.frames.size(); ++f)
            for (int w = 0; w < 7; ++w)
                EXPECT_EQ(d->sp[f].w[kBuiltWords[w]], c.frames[f][static_cast<std::size_t>(w)])
                    << "frame " << f << " word " << w;
        int frames = 0;
        for (const auto& r : c.records)
            frames += r.length;
        ASSERT_EQ(static_cast<int>(c.frames.size()), frames);
        // The last record's first frame carries the temporary end mark until the pitch pass.
        EXPECT_EQ(d->sp[frames - c.records.back().length].w[kSpPitch], -1);
    }
}

TEST(Frames, DominatedRTakesNoShareOfItsF1) {
    // DH dominates R: the boundary F1 is DH's locus alone (170), not 170 + 490 / 2.
    const auto d = build({PPL{kPhonR, 0, 11}, PPL{22, 0, 6}, PPL{kPhonQ, 0, 5}});
    EXPECT_EQ(d->sp[8].w[kSpF1], 14);
    EXPECT_EQ(d->sp[9].w[kSpF1], 10);
    EXPECT_EQ(d->sp[10].w[kSpF1], 7);
}

TEST(Frames, StressSpreadsToThePrecedingConsonant) {
    struct C {
        const char* phonemes;
        int stress_of_first; // after setpitch, of the record before the vowel
    };
    const C cases[] = {
        {"TIY2", 2},  // a consonant of the range takes the vowel's stress
        {"EHIY2", 2}, // the range starts at EH
        {"SIY2", 0},  // and ends before S
        {"NIY", 0},   // an unstressed vowel gives nothing
        {"NQIY2", 0}, // only the record right before the vowel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phonemes);
        PPL list[kRecordRoom];
        convert(c.phonemes, list);
        setpitch(list);
        EXPECT_EQ(list[0].stress, c.stress_of_first);
    }
}

TEST(Frames, NoisePeriodsFollowTheirRecords) {
    Line l("this is the fish shop, says Suzie.");
    const auto recs = l.records();
    int f = 0;
    int noisy = 0;
    for (std::size_t i = 0; i + 1 < recs.size(); ++i) {
        for (int k = 0; k < recs[i].length; ++k, ++f) {
            ASSERT_EQ(l.sp[f].w[kSpNoisePeriod], PhonemeTable[recs[i].phoneme].noisePeriod)
                << "frame " << f;
            noisy += PhonemeTable[recs[i].phoneme].noisePeriod != 0;
        }
    }
    EXPECT_GT(noisy, 20);
    // The closing Q and the end marker carry none.
    for (int k = 0; k <= recs.back().length; ++k)
        EXPECT_EQ(l.sp[f + k].w[kSpNoisePeriod], 0);
}

TEST(Frames, LongLineEndsExactlyAtTheCapacity) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "seventeen ";
    Line l(text.c_str());
    EXPECT_EQ(l.frames(), kMaxFrames);
    EXPECT_EQ(l.sp[kMaxFrames].w[kSpPitch], -1);
    // The last written frames still carry the contour.
    EXPECT_GT(l.sp[kMaxFrames - 1].w[kSpPitch], 0);
}
