// The MIDI talker's timing and intonation against a second, plain reading of the rules
// (midi_contour_reference.cpp): golden tables of lines that cover every phrase kind, stress
// level and vowel kind (contour_golden.txt, written by the reference), and many random lines.
// ZV_WRITE_MIDI_GOLDEN=<file> writes the golden tables again from the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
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

// Lines for the golden tables: every phrase kind (kind 0 written with accent bits, the only way
// a "#" of kind 0 reaches 8), every accent code, every vowel kind, nuclei early and late, phrases
// one after another, pauses that end nothing, empty and trailing syllables, no phrase end.
std::vector<Named> goldenLines() {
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

std::string format(const midi_reference::Line& line) {
    std::ostringstream out;
    out.precision(9);
    out << "times";
    for (const auto& t : line.times)
        out << ' ' << t.start << ' ' << t.end;
    out << "\npoints";
    for (float p : line.points)
        out << ' ' << p;
    out << '\n';
    return out.str();
}

struct Golden {
    std::vector<float> times, points;
};

std::vector<float> numbers(const std::string& row, const char* head) {
    std::istringstream in(row);
    std::string word;
    in >> word;
    EXPECT_EQ(word, head);
    std::vector<float> v;
    float x;
    while (in >> x)
        v.push_back(x);
    return v;
}

std::vector<std::pair<std::string, Golden>> readGolden() {
    std::ifstream in(std::string(ZV_MIDI_GOLDEN));
    EXPECT_TRUE(in) << ZV_MIDI_GOLDEN;
    std::vector<std::pair<std::string, Golden>> out;
    std::string name, times, points;
    while (std::getline(in, name) && std::getline(in, times) && std::getline(in, points)) {
        Golden g;
        g.times = numbers(times, "times");
        g.points = numbers(points, "points");
        out.emplace_back(name.substr(5), g); // "line <name>"
    }
    return out;
}

// The talker's conversion of a line, flattened as in the golden tables.
Golden talker(const std::vector<Syllable>& line) {
    zelvar::PhonemeSyllables syllables = toPhonemes(line);
    acme::MidiTalkerData data;
    data.convertEx("line", syllables, 0, static_cast<int>(syllables.size()));
    Golden g;
    for (const auto& t : data.syllableTimes) {
        g.times.push_back(t.start);
        g.times.push_back(t.end);
    }
    g.points = data.pitchPoints;
    return g;
}

Golden flat(const midi_reference::Line& line) {
    Golden g;
    for (const auto& t : line.times) {
        g.times.push_back(t.start);
        g.times.push_back(t.end);
    }
    g.points = line.points;
    return g;
}

// Times to a microsecond, points to a hundredth of a cent.
void expectSame(const Golden& got, const Golden& want, const std::string& what) {
    ASSERT_EQ(got.times.size(), want.times.size()) << what;
    for (size_t i = 0; i < want.times.size(); ++i)
        ASSERT_NEAR(got.times[i], want.times[i], 1e-6) << what << ", time " << i;
    ASSERT_EQ(got.points.size(), want.points.size()) << what;
    for (size_t i = 0; i < want.points.size(); ++i)
        ASSERT_NEAR(got.points[i], want.points[i], 0.01) << what << ", point " << i;
}

TEST(MidiContourReference, GoldenTablesOfEveryPhraseKindAndStress) {
    const std::vector<Named> lines = goldenLines();
    if (const char* path = std::getenv("ZV_WRITE_MIDI_GOLDEN")) {
        std::ofstream out(path);
        for (const Named& l : lines)
            out << "line " << l.name << '\n'
                << format(midi_reference::speak(l.syllables, patterns(), true));
    }
    const auto golden = readGolden();
    ASSERT_EQ(golden.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(golden[i].first, lines[i].name);
        // The reference still gives its tables, and the talker gives the same.
        expectSame(flat(midi_reference::speak(lines[i].syllables, patterns(), true)),
                   golden[i].second, "reference: " + lines[i].name);
        expectSame(talker(lines[i].syllables), golden[i].second, "talker: " + lines[i].name);
    }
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
        const Golden want = flat(midi_reference::speak(line, patterns(), true));
        expectSame(talker(line), want, "random line " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

} // namespace
