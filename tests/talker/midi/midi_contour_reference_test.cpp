// The MIDI talker's timing and intonation against a second, plain reading of the rules
// (midi_contour_reference.cpp): a few lines worked out by hand, which both must give; lines that
// cover every phrase kind, stress level and vowel kind; and many random lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "midi_contour_reference.h"
#include "phonetics/phoneme.h"
#include "talker/midi/midi_talker.h"
#include "talker/midi/prosody_pattern.h"

namespace {

using midi_reference::Syllable;

const std::vector<midi_reference::Pulses>& patterns() {
    static const std::vector<midi_reference::Pulses> table = [] {
        std::vector<midi_reference::Pulses> t;
        for (const acme::ProsodyPatternRecord* r = acme::cProsodyPatterns; r->kind != -1; ++r) {
            midi_reference::Pulses p;
            for (const double* q = r->pulses; *q >= 0; ++q)
                p.push_back(*q);
            t.push_back(p);
        }
        return t;
    }();
    return table;
}

// The same syllables as the reader hands them to the talker: every phoneme of a syllable carries
// the syllable's subtype.
zelvar::PhonemeSyllables toPhonemes(const std::vector<Syllable>& line) {
    zelvar::PhonemeSyllables out;
    for (const Syllable& s : line) {
        std::vector<zelvar::phoneme_t> syllable;
        for (const std::string& symbol : s.symbols) {
            zelvar::phoneme_t p(zelvar::makePhonemeCode(symbol.c_str()));
            p.subtype = s.subtype;
            syllable.push_back(p);
        }
        out.push_back(syllable);
    }
    return out;
}

Syllable syl(int accent, std::vector<std::string> symbols) {
    return {std::move(symbols), static_cast<uint8_t>(accent << 6)};
}
Syllable end(int kind, int accentBits = 0) {
    return {{"#"}, static_cast<uint8_t>((kind << 3) | (accentBits << 6))};
}

struct Named {
    std::string name;
    std::vector<Syllable> syllables;
};

// Lines that reach every phrase kind (kind 0 written with accent bits, the only way a "#" of
// kind 0 reaches 8), every accent code, every vowel kind, nuclei early and late, phrases one
// after another, pauses that end nothing, empty and trailing syllables, no phrase end.
std::vector<Named> coverageLines() {
    std::vector<Named> lines;
    const std::vector<Syllable> body = {
        syl(1, {"D", "@"}), syl(2, {"k", "{", "t"}), syl(0, {"s", "A"}),  syl(3, {"t", "O", "I"}),
        syl(1, {"O", "n"}), syl(2, {"m", "i"}),      syl(1, {"m", "@`"}), syl(0, {"r\\"}),
    };
    for (int kind = 1; kind <= 7; ++kind) {
        std::vector<Syllable> s = body;
        s.push_back(end(kind));
        lines.push_back({"kind " + std::to_string(kind), s});
    }
    lines.push_back({"kind 0", {syl(2, {"h", "E"}), syl(1, {"l", "o", "U"}), end(0, 3)}});
    lines.push_back({"one unstressed", {syl(1, {"h", "@"}), end(1)}});
    lines.push_back({"no stress at all", {syl(0, {"t", "V"}), syl(1, {"b", "I"}), end(6)}});
    lines.push_back({"stressed only, question",
                     {syl(2, {"w", "A", "r\\"}), syl(2, {"j", "u"}), syl(3, {"s", "E", "I"}),
                      syl(2, {"I", "N"}), end(6)}});
    lines.push_back({"secondary nucleus, exclamation",
                     {syl(1, {"@"}), syl(1, {"@"}), syl(1, {"@"}), syl(3, {"O"}), syl(1, {"@"}),
                      syl(1, {"@"}), syl(1, {"@"}), end(5)}});
    lines.push_back(
        {"long phrase, comma",
         {syl(2, {"w", "V", "n"}), syl(1, {"t", "u"}), syl(2, {"T", "r\\", "i"}),
          syl(1, {"f", "O", "r\\"}), syl(2, {"f", "A", "I", "v"}), syl(1, {"s", "I", "k", "s"}),
          syl(3, {"s", "E"}), syl(1, {"v", "@", "n"}), syl(2, {"e", "I", "t"}),
          syl(1, {"n", "A", "I", "n"}), syl(2, {"t", "E", "n"}), end(2)}});
    lines.push_back({"three phrases",
                     {syl(2, {"j", "E", "s"}), end(2), syl(1, {"@"}), syl(2, {"n", "o", "U"}),
                      end(4), syl(2, {"m", "e", "I"}), syl(1, {"b", "i"}), end(6), end(7)}});
    lines.push_back({"pause inside, empty and trailing",
                     {{},
                      syl(2, {"s", "t", "A", "p"}),
                      {{"#"}, 3},
                      syl(1, {"n", "@"}),
                      {},
                      end(3),
                      syl(2, {"O", "f"})}});
    lines.push_back({"no phrase end", {syl(1, {"b", "O~"}), syl(2, {"Z", "u", "R"})}});
    return lines;
}

struct Contour {
    std::vector<float> times, points;
};

// The talker's conversion of a line, its times flattened as start, end, start, ...
Contour talker(const std::vector<Syllable>& line) {
    zelvar::PhonemeSyllables syllables = toPhonemes(line);
    acme::MidiTalkerData data;
    data.convertEx("line", syllables, 0, static_cast<int>(syllables.size()));
    Contour c;
    for (const auto& t : data.syllableTimes) {
        c.times.push_back(t.start);
        c.times.push_back(t.end);
    }
    c.points = data.pitchPoints;
    return c;
}

Contour reference(const std::vector<Syllable>& line) {
    const midi_reference::Line spoken = midi_reference::speak(line, patterns(), true);
    Contour c;
    for (const auto& t : spoken.times) {
        c.times.push_back(t.start);
        c.times.push_back(t.end);
    }
    c.points = spoken.points;
    return c;
}

// Times to a microsecond, points to a hundredth of a cent.
void expectSame(const Contour& got, const Contour& want, const std::string& what) {
    ASSERT_EQ(got.times.size(), want.times.size()) << what;
    for (size_t i = 0; i < want.times.size(); ++i)
        ASSERT_NEAR(got.times[i], want.times[i], 1e-6) << what << ", time " << i;
    ASSERT_EQ(got.points.size(), want.points.size()) << what;
    for (size_t i = 0; i < want.points.size(); ++i)
        ASSERT_NEAR(got.points[i], want.points[i], 0.01) << what << ", point " << i;
}

// Worked by hand from the duration and contour rules; the working is in the comments. Points of
// a finished syllable are fitted to the recorded patterns and are left to the comparison with the
// reference; the phrase end's points are never fitted, and the smoothed value runs on through the
// fitted points unchanged, so they follow from the rules alone.
struct HandWorked {
    const char* what;
    std::vector<Syllable> syllables;
    std::vector<double> times; // start, end of each timed syllable
    size_t pointCount;
    size_t firstEndPoint;          // the phrase end's first point
    std::vector<double> endPoints; // its points, from there on
};

std::vector<HandWorked> handWorkedLines() {
    return {
        // h@ (accent 1, short vowel): 0.125 x 0.9 = 0.1125 s, sounding 0.75 of it; the phrase
        // end 0.165 x 0.92 + 0.05 = 0.2018 s. t = 0.3143: trunc(32 t + 1) = 11 points. No
        // stressed syllable, so the nucleus is the end: tPre = 0, tNuc = 0.1125; b1 = 1, b2 =
        // trunc(32 x 0.1125 + 2) = 5, b3 = 5 + (11 - 5) / 3 = 7. The end starts at point 4
        // (4 / 32 >= 0.1125).
        // h@, offset -50 (short vowel), bump w x 30; base 100, -100, -50, 0:
        //   targets 50, -120, -40, 40; p = 85, 23.5, 4.45, 15.115.
        // Full stop: (0, 120, -20) and offset +50, bump max(-20, -w) x 120; base (c = 100, -100,
        // 100,
        // -300, -500) 50, 100, -100, -300, -350, -400, -450:
        //   targets 100, 30, -290, -610, -780, -950, -1120.
        {"full stop",
         {syl(1, {"h", "@"}), end(1)},
         {0, 0.084375, 0.1125, 0.26385},
         11,
         4,
         {40.5805, 37.40635, -60.815555, -225.5708885, -391.89962195, -559.329735365,
          -727.5308147555}},
        // The same syllable before a comma: the end's peak of 12 lets the bump rise through all
        // seven of its points (w x 60); base (c = 100, -100, 100, 200, 300) 50, 100, 150, 200,
        // 225, 250, 275: targets 50, 160, 270, 380, 465, 550, 635. (A peak of 5 would turn at
        // the last point: target 515, p 407.98.) A phrase end lasts at most 0.215 s, seven
        // points, so no line tells a peak of 12 from one of 6.
        {"comma",
         {syl(1, {"h", "@"}), end(2)},
         {0, 0.084375, 0.1125, 0.26385},
         11,
         4,
         {25.5805, 65.90635, 127.134445, 202.9941115, 281.59587805, 362.117114635, 443.9819802445}},
        // A question mark: c = 100, 0, -300, 0, 400. h@: base 100, 0, -75, -150; targets 50,
        // -20, -65, -110; p = 85, 53.5, 17.95, -20.435. The end, peak 12: base -225, -300,
        // -150, 0, 100, 200, 300; targets -225, -240, -30, 180, 340, 500, 660.
        {"question mark",
         {syl(1, {"h", "@"}), end(6)},
         {0, 0.084375, 0.1125, 0.26385},
         11,
         4,
         {-81.8045, -129.26315, -99.484205, -15.6389435, 91.05273955, 213.736917685,
          347.6158423795}},
        // hE (accent 2, short vowel) and an end of line. hE is the nucleus: 0.125 + 0.03 - 0.03
        // + 0.02 (first) + 0.06 (after next missing) + 0.06 + 0.01 = 0.265, x 0.9 + 0.05 =
        // 0.2975; the end 0.2018. 16 points; b1 = 1, b2 = 2, b3 = 2 + 14 / 3 = 6; the end starts
        // at point 10 (32 x 0.2975 = 9.52).
        // hE: offset 100, the register flag set at its first point (+100), -50 (short vowel);
        // bump (5, 80, -5) 0 1 2 3 4 5 4 3 2 1; base (c = 100, -100, 100, -100, -200) 100, -100,
        // 100, 50, 0, -50, -100, -110, -120, -130: targets 250, 130, 410, 440, 470, 500, 370,
        // 280, 190, 100; p = 145, 140.5, 221.35, 286.945, 341.8615, 389.30305, 383.512135,
        // 352.4584945, 303.72094615, 242.604662305.
        // The end keeps the register's +100; bump (5, 60, -5); base -140 ... -190: targets -40,
        // 10, 60, 110, 160, 210.
        {"register raised, end of line",
         {syl(2, {"h", "E"}), end(7)},
         {0, 0.223125, 0.2975, 0.44885},
         16,
         10,
         {157.8232636135, 113.47628452945, 97.433399170615, 101.2033794194305, 118.842365593601,
          146.1896559155207}},
        // Stressed syllables only: wAr\ (2, long before r\), ju (2, long), sEI (3, long before
        // I), IN (2, short), question mark. The nucleus is IN (J = 3).
        //   wAr\: 0.125 + 0.03 + 0.01 + 0.02 + 0.12 (next strong) + 0.06 + 0.03 = 0.395, x 0.9
        //   = 0.3555.
        //   ju: 0.165 + 0.03 + 0.01 + 0.12 + 0.04 (previous strong) + 0.06 + 0.03 + 0.01 = 0.465,
        //   x 0.92 = 0.4278.
        //   sEI: 0.165 + 0.03 + 0.01 + 0.12 + 0.04 = 0.365, x 0.94 = 0.3431.
        //   IN: 0.165 + 0.03 - 0.03 + 0.06 (after next missing) + 0.04 + 0.06 + 0.01 + 0.01 =
        //   0.345, x 0.96 + 0.05 = 0.3812.
        //   The end: 0.165 x 0.98 + 0.05 = 0.2117. 32 x 1.7193 + 1: 56 points, the end's from
        //   49 (32 x 1.5076 = 48.24) on.
        {"stressed only, question",
         {syl(2, {"w", "A", "r\\"}), syl(2, {"j", "u"}), syl(3, {"s", "E", "I"}),
          syl(2, {"I", "N"}), end(6)},
         {0, 0.266625, 0.3555, 0.67635, 0.7833, 1.040625, 1.1264, 1.4123, 1.5076, 1.666375},
         56,
         49,
         {}},
    };
}

TEST(MidiContourReference, HandWorkedLinesAgreeWithTheReferenceAndTheTalker) {
    for (const HandWorked& h : handWorkedLines()) {
        for (const bool fromTalker : {false, true}) {
            const Contour got = fromTalker ? talker(h.syllables) : reference(h.syllables);
            const std::string what = std::string(fromTalker ? "talker: " : "reference: ") + h.what;
            ASSERT_EQ(got.times.size(), h.times.size()) << what;
            for (size_t i = 0; i < h.times.size(); ++i)
                EXPECT_NEAR(got.times[i], h.times[i], 1e-6) << what << ", time " << i;
            ASSERT_EQ(got.points.size(), h.pointCount) << what;
            for (size_t i = 0; i < h.endPoints.size(); ++i)
                EXPECT_NEAR(got.points[h.firstEndPoint + i], h.endPoints[i], 1e-3)
                    << what << ", point " << h.firstEndPoint + i;
        }
    }
}

TEST(MidiContourReference, CoverageLinesMatchTheReference) {
    for (const Named& l : coverageLines())
        expectSame(talker(l.syllables), reference(l.syllables), l.name);
}

// Random lines: any syllables of any accent and vowels, phrase ends of every kind, pauses that
// end nothing, empty syllables, trailing syllables, lines without a phrase end.
TEST(MidiContourReference, RandomLinesMatchTheReference) {
    const char* const vowels[] = {"i", "e", "u", "o", "@`", "A", "O", "I", "E", "{", "V", "U", "@"};
    const char* const others[] = {"h", "l", "w", "d", "k", "s", "t", "n", "r\\", "m", "j", "Z"};
    std::mt19937 rng(20241217);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        std::vector<Syllable> line;
        const int count = 1 + pick(30);
        for (int s = 0; s < count; ++s) {
            const int roll = pick(20);
            if (roll == 0) {
                line.push_back({}); // empty
            } else if (roll == 1) {
                line.push_back({{"#"}, static_cast<uint8_t>(pick(8))}); // a pause, no end
            } else if (roll <= 4) {
                line.push_back(end(pick(8), pick(4)));
                if (line.back().subtype < 8)
                    line.back().subtype |= 0x40; // kind 0 needs accent bits to be an end
            } else {
                Syllable x;
                const int n = 1 + pick(4);
                for (int k = 0; k < n; ++k)
                    x.symbols.push_back(pick(3) == 0 ? vowels[pick(13)] : others[pick(12)]);
                x.subtype = static_cast<uint8_t>(pick(4) << 6);
                line.push_back(x);
            }
        }
        expectSame(talker(line), reference(line), "random line " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

} // namespace
