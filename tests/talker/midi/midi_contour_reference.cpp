/*
 * Turns a list of syllables into timed syllables and a pitch contour in cents, with 32 points per
 * second. speak() collects syllables into a phrase until an end marker, then speakPhrase() sets
 * their durations and runs a smoothed target curve over them. Whenever a syllable is complete,
 * fitToPatterns() replaces its points with the closest curve that pulsePitch() derives from the
 * given pulse patterns. Time and points run on from phrase to phrase, so phrases must be spoken in
 * order.
 */
#include "midi_contour_reference.h"

#include <cmath>
#include <limits>

namespace midi_reference {

namespace {

bool oneOf(const std::string& s, std::initializer_list<const char*> set) {
    for (const char* x : set)
        if (s == x)
            return true;
    return false;
}

// 2 long, 1 open back, 0 short or none: the first vowel of the syllable decides; A, O and the
// short vowels count as long before I, U or r\.
int vowelKind(const std::vector<std::string>& symbols) {
    for (size_t i = 0; i < symbols.size(); ++i) {
        const std::string& s = symbols[i];
        // Only the symbol directly after the vowel counts: "A", "I" gives 2, while "A", "t" gives
        // 1.
        const bool beforeGlide = i + 1 < symbols.size() && oneOf(symbols[i + 1], {"I", "U", "r\\"});
        if (oneOf(s, {"i", "e", "u", "o", "@`"}))
            return 2;
        if (oneOf(s, {"A", "O"}))
            return beforeGlide ? 2 : 1;
        if (oneOf(s, {"I", "E", "{", "V", "U", "@"}))
            return beforeGlide ? 2 : 0;
    }
    return 0;
}

// c0 .. c4 of each phrase kind (index 0 and 7: end of line).
const double kShape[8][5] = {
    {100, -100, 100, -100, -200}, {100, -100, 100, -300, -500}, {100, -100, 100, 200, 300},
    {100, -100, 200, 300, 400},   {100, -100, 0, -100, -300},   {100, -100, 0, 100, -400},
    {100, 0, -300, 0, 400},       {100, -100, 100, -100, -200},
};

// The two lists run in parallel. speak() closes both with an end entry before speakPhrase() sees
// them, so they are never empty there; the end's vowel kind of 1 adds no pitch offset.
struct Phrase {
    std::vector<int> accent; // -1 for the phrase end
    std::vector<int> vowel;
};

// Past the end counts as strong, but the end entry (-1) does not. The last syllable before the end
// therefore has a weak neighbour and a strong one after it.
bool strongOrMissing(const std::vector<int>& a, size_t j) {
    return j >= a.size() || a[j] >= 2;
}

// Times one phrase from `t` on and appends its points; returns the time after it.
double speakPhrase(const Phrase& ph, int kind, double t, Line& line,
                   const std::vector<Pulses>& patterns) {
    const std::vector<int>& a = ph.accent;
    const size_t n = a.size();
    size_t nucleus = n - 1;
    // Searches backwards from the entry before the end for the last strong accent; without one,
    // the end itself stays the nucleus.
    for (size_t j = n - 1; j-- > 0;) {
        if (a[j] == 2 || a[j] == 3) {
            nucleus = j;
            break;
        }
    }
    const size_t first = line.times.size();
    double tPre = t, tNuc = t;
    for (size_t j = 0; j < n; ++j) {
        if (j + 1 == nucleus)
            tPre = t;
        if (j == nucleus)
            tNuc = t;
        double d = (j == 0) ? 0.125 : 0.165;
        if (a[j] == 2 || a[j] == 3) {
            const double vowelStep[3] = {-0.03, -0.01, 0.01};
            d += 0.03 + vowelStep[ph.vowel[j]];
            if (j == 0)
                d += 0.02;
            const bool next = strongOrMissing(a, j + 1);
            const bool afterNext = strongOrMissing(a, j + 2);
            const bool before = j > 0 && a[j - 1] >= 2;
            d += next ? 0.12 : (afterNext ? 0.06 : 0.0);
            d += before ? 0.04 : 0.0;
            if (a[j] == 2)
                d += 0.06 + (next ? 0.03 : (afterNext ? 0.01 : 0.0)) + (before ? 0.01 : 0.0);
        }
        // The first five syllables are shortened, by 10% down to 2%. This comes before the 0.05
        // added from the nucleus on, so that addition stays whole. A lone accent 2 with vowel kind
        // 1 gets 0.295 x 0.9 + 0.05 = 0.3155 s.
        if (j < 5)
            d *= 0.9 + 0.02 * static_cast<double>(j);
        if (j >= nucleus)
            d += 0.05;
        line.times.push_back({static_cast<float>(t), static_cast<float>(t + 0.75 * d)});
        t += d;
    }

    const int m = static_cast<int>(line.points.size());
    // The total is taken from the absolute time, with point i at i / 32 s, so rounding does not
    // build up over phrases.
    const int count = static_cast<int>(std::trunc(32.0 * t + 1.0)) - m;
    if (count <= 0)
        return t;
    const int end = m + count;
    const int b2 = static_cast<int>(std::trunc(32.0 * tNuc + 2.0));
    // Places c0 to c4 at the phrase start, the syllable before the nucleus, the nucleus, a third
    // of the way from there to the end, and the end.
    const int at[5] = {m, static_cast<int>(std::trunc(32.0 * tPre + 1.0)), b2, b2 + (end - b2) / 3,
                       end};
    const double* c = kShape[kind];

    size_t k = 0;
    int w = 0;
    int kStart = m;
    bool flip = false;
    double p = 100.0;
    for (int i = m; i < end; ++i) {
        // The points before i are already stored, so the finished syllable can be fitted here. The
        // end entry has no successor and keeps its unfitted points.
        while (k + 1 < n && static_cast<double>(i) / 32.0 >= line.times[first + k + 1].start) {
            fitToPatterns(line.points, kStart, i - kStart, patterns);
            ++k;
            w = 0;
            kStart = i;
        }
        int seg = 3;
        for (int s = 2; s >= 0; --s)
            if (i < at[s + 1])
                seg = s;
        const double span = at[seg + 1] - at[seg];
        const double f = span == 0 ? 1.0 : (i - at[seg]) / span;
        const double base = c[seg] + (c[seg + 1] - c[seg]) * f;

        double offset = 0;
        if (a[k] == 2) {
            offset = 100;
            // Toggles once per accent 2, at its first point, and holds until the next one: the
            // first such syllable gets 100 + 100, the second only 100.
            if (w == 0)
                flip = !flip;
        } else if (a[k] == 3) {
            offset = 50;
        }
        if (flip)
            offset += 100;
        offset += ph.vowel[k] == 0 ? -50 : (ph.vowel[k] == 2 ? 50 : 0);
        int peak = 5, slope = 60, floor = -5;
        if (a[k] == 1) {
            peak = 4;
            slope = 30;
        } else if (a[k] == 2) {
            slope = 80;
        }
        if (k + 1 == n) {
            if (kind == 1 || kind == 5) {
                peak = 0;
                slope = 120;
                floor = -20;
                offset += 50;
            } else if (kind == 2 || kind == 6) {
                peak = 12;
            }
        }
        // Climbs one step per point up to the peak, then falls at the same rate to the floor. With
        // peak 5 and slope 60 that is 300 at w = 5, 0 at w = 10 and -300 from w = 15.
        const int bump = std::max(floor, w <= peak ? w : 2 * peak - w);
        // Closes 30% of the gap to the target at each point: from 100 towards 300 gives 160. p
        // never takes up the fitted values, so fitting one syllable does not disturb the next.
        p += 0.3 * (bump * slope + offset + base - p);
        line.points.push_back(static_cast<float>(p));
        ++w;
    }
    return t;
}

} // namespace

// Needs at least three pulses. Each gap is taken as the period at its midpoint, and x from 0 to 1
// runs from the first midpoint to the last. Pulses at 0, 0.01 and 0.022 with x = 0.5 give a period
// of 0.011, about -165 cents against 100.
double pulsePitch(const Pulses& q, double reference, double x) {
    const size_t n = q.size();
    std::vector<double> mid(n - 1);
    for (size_t k = 0; k + 1 < n; ++k)
        mid[k] = (q[k] + q[k + 1]) / 2;
    const double when = mid[0] + x * (mid[n - 2] - mid[0]);
    size_t i = 0;
    // Stops at the last pair of midpoints, which keeps q[i + 2] in range.
    while (i + 3 < n && when > mid[i + 1])
        ++i;
    const double before = q[i + 1] - q[i];
    const double after = q[i + 2] - q[i + 1];
    const double period = before + (after - before) * (when - mid[i]) / (mid[i + 1] - mid[i]);
    return 1200.0 * std::log2(1.0 / (period * reference));
}

// Tries each pattern at four reference pitches and keeps the least squared error, so at least one
// pattern is needed. The reference only shifts the curve: 70 lies about 617 cents above 100.
void fitToPatterns(std::vector<float>& points, int start, int count,
                   const std::vector<Pulses>& patterns) {
    if (count < 1)
        return;
    const double refs[4] = {70, 80, 90, 100};
    size_t bestPattern = 0;
    double bestRef = 100;
    double bestError = std::numeric_limits<double>::infinity();
    for (size_t pi = 0; pi < patterns.size(); ++pi) {
        for (double ref : refs) {
            double e = 0;
            for (int k = 0; k < count; ++k) {
                const double diff = points[static_cast<size_t>(start + k)] -
                                    pulsePitch(patterns[pi], ref, static_cast<double>(k) / count);
                e += diff * diff;
            }
            // The strict comparison lets the earlier pattern and the lower reference win a tie.
            if (e < bestError) {
                bestError = e;
                bestPattern = pi;
                bestRef = ref;
            }
        }
    }
    for (int k = 0; k < count; ++k)
        points[static_cast<size_t>(start + k)] = static_cast<float>(
            pulsePitch(patterns[bestPattern], bestRef, static_cast<double>(k) / count));
}

Line speak(const std::vector<Syllable>& syllables, const std::vector<Pulses>& patterns,
           bool closeOpenLine) {
    Line line;
    Phrase phrase;
    double t = 0;
    bool anyEnd = false;
    for (const Syllable& s : syllables) {
        if (s.symbols.empty())
            continue;
        // A "#" with a smaller subtype is timed as an ordinary unaccented syllable. From 8 on,
        // bits 3 to 5 choose the shape: 8 gives kind 1, 16 gives kind 2.
        if (s.symbols[0] == "#" && s.subtype >= 8) {
            phrase.accent.push_back(-1);
            phrase.vowel.push_back(1);
            t = speakPhrase(phrase, (s.subtype >> 3) & 7, t, line, patterns);
            phrase = Phrase{};
            anyEnd = true;
        } else {
            phrase.accent.push_back(s.subtype >> 6);
            phrase.vowel.push_back(vowelKind(s.symbols));
        }
    }
    // Applies only when the line had no end marker at all; syllables left after a marker yield no
    // times or points.
    if (closeOpenLine && !anyEnd && !phrase.accent.empty()) {
        phrase.accent.push_back(-1);
        phrase.vowel.push_back(1);
        speakPhrase(phrase, 7, t, line, patterns);
    }
    return line;
}

} // namespace midi_reference
