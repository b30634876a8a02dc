// A line of the MIDI talker: its speaking rhythm and its intonation.
#include <cmath>

#include "phonetics/phoneme.h"
#include "talker/midi/midi_talker.h"
#include "talker/midi/prosody_pattern.h"

namespace acme {

namespace {

using zelvar::makePhonemeCode;

constexpr int32_t kPause = makePhonemeCode("#");
// A pause with a subtype of 8 or more ends a phrase; bits 3 to 5 give its kind.
constexpr uint8_t kPhraseEndSubtype = 8;
// The same values as row 0, so a line that convertEx closes itself sounds like one closed by an
// end mark of kind 0.
constexpr int kEndOfLine = 7;

// Contour values c1 to c4 by phrase kind (c0 is always 100 cents); kind 0 is an end of line.
constexpr float kContours[8][4] = {
    {-100, 100, -100, -200}, // 0: end of line
    {-100, 100, -300, -500}, // 1: full stop
    {-100, 100, 200, 300},   // 2: comma
    {-100, 200, 300, 400},   // 3: colon
    {-100, 0, -100, -300},   // 4: semicolon
    {-100, 0, 100, -400},    // 5: exclamation mark
    {0, -300, 0, 400},       // 6: question mark
    {-100, 100, -100, -200}, // 7: end of line
};

// Accents 2 and 3 are strong. The phrase end's -1 is weak, so a stressed syllable right before it
// is not lengthened as if a strong one followed.
bool isStrong(int accent) {
    return accent >= 2;
}

// 2 for long vowels and diphthongs, 1 for open back vowels, 0 for short vowels.
int vowelKind(const std::vector<zelvar::phoneme_t>& syllable) {
    static const int32_t kLong[] = {makePhonemeCode("i"), makePhonemeCode("e"),
                                    makePhonemeCode("u"), makePhonemeCode("o"),
                                    makePhonemeCode("@`")};
    static const int32_t kOpen[] = {makePhonemeCode("A"), makePhonemeCode("O")};
    static const int32_t kShort[] = {makePhonemeCode("I"), makePhonemeCode("E"),
                                     makePhonemeCode("{"), makePhonemeCode("V"),
                                     makePhonemeCode("U"), makePhonemeCode("@")};
    static const int32_t kGlides[] = {makePhonemeCode("I"), makePhonemeCode("U"),
                                      makePhonemeCode("r\\")};
    auto in = [](int32_t code, const auto& set) {
        for (int32_t c : set)
            if (c == code)
                return true;
        return false;
    };
    // The first phoneme found in a set decides, and consonants before it are passed over. Only the
    // very next phoneme can be a glide: "A" then "I" gives 2, "A" alone gives 1. A syllable
    // without a listed vowel counts as short.
    for (size_t i = 0; i < syllable.size(); ++i) {
        const int32_t code = syllable[i].code;
        const bool glide = i + 1 < syllable.size() && in(syllable[i + 1].code, kGlides);
        if (in(code, kLong))
            return 2;
        if (in(code, kOpen))
            return glide ? 2 : 1;
        if (in(code, kShort))
            return glide ? 2 : 0;
    }
    return 0;
}

} // namespace

void MidiTalkerData::convert(const std::string& /*text*/) {}

int MidiTalkerData::getNbChars() {
    return static_cast<int>(convertedText.size());
}

void MidiTalkerData::convertEx(const std::string& text,
                               std::vector<std::vector<zelvar::phoneme_t>>& syllables, int first,
                               int count) {
    // Only the text is compared: the same text with other syllables or another range keeps the old
    // timing.
    if (text == convertedText)
        return;
    convertedText = text;
    syllableTimes.clear();
    pitchPoints.clear();
    accents_.clear();
    vowelKinds_.clear();
    time_ = 0;
    // The old line is already cleared here, so a bad range leaves no syllables and getSylAtTime
    // answers 0 with kNoBoundary.
    if (first < 0 || count <= 0)
        return;
    const size_t end = static_cast<size_t>(first) + static_cast<size_t>(count);
    bool phraseEnded = false;
    for (size_t s = static_cast<size_t>(first); s < end && s < syllables.size(); ++s) {
        const std::vector<zelvar::phoneme_t>& syllable = syllables[s];
        if (syllable.empty())
            continue;
        const zelvar::phoneme_t& head = syllable[0];
        // Subtype 16 gives (16 >> 3) & 7 = 2, a comma, and 64 gives 0, an end of line. A pause
        // with a subtype below 8 takes the other branch and is timed like a syllable.
        if (head.code == kPause && head.subtype >= kPhraseEndSubtype) {
            endPhrase((head.subtype >> 3) & 7);
            phraseEnded = true;
        } else {
            accents_.push_back(head.subtype >> 6);
            vowelKinds_.push_back(vowelKind(syllable));
        }
    }
    // The French and Japanese readers mark no phrase ends: a line without any is spoken as one
    // phrase that ends with the line (its closing pause in the phoneme table), rather than not
    // at all.
    if (!phraseEnded && !accents_.empty())
        endPhrase(kEndOfLine);
}

void MidiTalkerData::endPhrase(int kind) {
    // The phrase end takes a place of its own in syllableTimes, so n is at least 1 in timePhrase.
    // Vowel kind 1 leaves its pitch unshifted.
    accents_.push_back(-1);
    vowelKinds_.push_back(1);
    timePhrase(kind);
    accents_.clear();
    vowelKinds_.clear();
}

void MidiTalkerData::timePhrase(int kind) {
    const int n = static_cast<int>(accents_.size());
    const std::vector<int>& a = accents_;
    const size_t firstSyllable = syllableTimes.size();

    // The nucleus: the last stressed syllable before the phrase end.
    int nucleus = n - 1;
    // Without a stressed syllable the nucleus stays on the phrase end, which then alone gets the
    // lengthening from the nucleus on.
    for (int j = 0; j < n - 1; ++j)
        if (a[j] == 2 || a[j] == 3)
            nucleus = j;

    // If the nucleus is the first syllable, nothing precedes it and tPre stays at the phrase's
    // start.
    double t = time_;
    double tPre = t, tNuc = t;
    for (int j = 0; j < n; ++j) {
        if (j == nucleus - 1)
            tPre = t;
        if (j == nucleus)
            tNuc = t;
        // Example: a lone syllable with accent 2 and a long vowel gets 0.125 + 0.03 + 0.01 + 0.02
        // + 0.06 + 0.06 + 0.01 = 0.315 s. Scaled by 0.9 and lengthened by 0.05 as the nucleus, it
        // lasts 0.3335 s and sounds for the first 0.25 s.
        double d = j == 0 ? 0.125 : 0.165;
        if (a[j] == 2 || a[j] == 3) {
            const bool nextStrong = j + 1 >= n || isStrong(a[j + 1]);
            const bool afterNextStrong = j + 2 >= n || isStrong(a[j + 2]);
            const bool previousStrong = j > 0 && isStrong(a[j - 1]);
            d += 0.03;
            d += vowelKinds_[static_cast<size_t>(j)] == 0   ? -0.03
                 : vowelKinds_[static_cast<size_t>(j)] == 1 ? -0.01
                                                            : 0.01;
            if (j == 0)
                d += 0.02;
            if (nextStrong)
                d += 0.12;
            else if (afterNextStrong)
                d += 0.06;
            if (previousStrong)
                d += 0.04;
            if (a[j] == 2) {
                d += 0.06;
                if (nextStrong)
                    d += 0.03;
                else if (afterNextStrong)
                    d += 0.01;
                if (previousStrong)
                    d += 0.01;
            }
        }
        // The phrase starts quickly: factors 0.90 to 0.98 for the first five syllables, then full
        // length. The 0.05 from the nucleus on is added afterwards, so it is not scaled.
        if (j < 5)
            d *= 0.9 + 0.02 * j;
        if (j >= nucleus)
            d += 0.05;
        syllableTimes.push_back({static_cast<float>(t), static_cast<float>(t + 0.75 * d)});
        t += d;
    }
    time_ = t;

    // The contour: a base line through the phrase kind's values, bumps on the syllables, smoothed,
    // and every finished syllable fitted to recorded intonation.
    const int m = static_cast<int>(pitchPoints.size());
    // Points continue the grid of earlier phrases. A first phrase of 0.5353 s gets trunc(18.13) =
    // 18 points, the last at 17 / 32 s; the next phrase begins with point 18.
    const int total = static_cast<int>(std::trunc(32.0 * t + 1.0)) - m;
    if (total <= 0)
        return;
    const int E = m + total;
    const int b[5] = {m, static_cast<int>(std::trunc(32.0 * tPre + 1.0)),
                      static_cast<int>(std::trunc(32.0 * tNuc + 2.0)), 0, E};
    const int breaks[5] = {b[0], b[1], b[2], b[2] + (E - b[2]) / 3, E};
    const float* c4 = kContours[kind & 7];
    const float c[5] = {100.0f, c4[0], c4[1], c4[2], c4[3]};
    // Interpolates between the values at the breaks. With breaks 0, 1, 2, 7, 18 and a full stop,
    // point 7 is at -300 and point 17 at about -482; -500 belongs to point 18, just past the
    // phrase.
    auto baseLine = [&](int i) {
        int s = 3;
        if (i < breaks[1])
            s = 0;
        else if (i < breaks[2])
            s = 1;
        else if (i < breaks[3])
            s = 2;
        const int from = breaks[s], to = breaks[s + 1];
        const double f =
            from == to ? 1.0 : static_cast<double>(i - from) / static_cast<double>(to - from);
        return c[s] + (c[s + 1] - c[s]) * f;
    };

    int k = 0;             // the phrase's syllable the point belongs to
    int w = 0;             // the point's place within it
    int syllableStart = m; // the point at which syllable k began
    bool raised = false;   // the register flag
    double p = 100.0;
    for (int i = m; i < E; ++i) {
        const double pointTime = static_cast<double>(i) / kPointsPerSecond;
        // The test on k keeps the index k + 1 within this phrase's entries.
        while (k != n - 1 &&
               pointTime >= syllableTimes[firstSyllable + static_cast<size_t>(k) + 1].start) {
            // Must run before syllableStart moves on. The fit rewrites stored points but not p, so
            // smoothing continues from the rule-made value. The phrase end is never left by this
            // loop and keeps its rule-made contour.
            MidiTalkerProsodyPattern::matchToRecIntonation(pitchPoints, syllableStart,
                                                           i - syllableStart);
            ++k;
            w = 0;
            syllableStart = i;
        }
        const int accent = a[static_cast<size_t>(k)];
        const int vowel = vowelKinds_[static_cast<size_t>(k)];
        double offset = 0;
        if (accent == 2) {
            offset = 100;
            // Flips once per syllable with accent 2, at its first point, so the extra 100 cents
            // last from one such syllable until the next. Each phrase starts unraised.
            if (w == 0)
                raised = !raised;
        } else if (accent == 3) {
            offset = 50;
        }
        if (raised)
            offset += 100;
        if (vowel == 0)
            offset -= 50;
        else if (vowel == 2)
            offset += 50;
        // The bump climbs one slope per point up to the peak, then falls to the floor and stays
        // there. With accent 2 that is 400 cents at w = 5, 0 at w = 10 and -400 from w = 15 on.
        int peak = 5, slope = 60, floor = -5;
        if (accent == 1) {
            peak = 4;
            slope = 30;
        } else if (accent == 2) {
            slope = 80;
        }
        if (k == n - 1) {
            // A peak of 0 makes the bump fall from the first point on, by 120 cents each. The
            // phrase end lasts at most 0.215 s, about 7 points, so with a peak of 12 its bump is
            // still rising when the phrase stops.
            if (kind == 1 || kind == 5) {
                peak = 0;
                slope = 120;
                floor = -20;
                offset += 50;
            } else if (kind == 2 || kind == 6) {
                peak = 12;
            }
        }
        int bump = w <= peak ? w : 2 * peak - w;
        if (bump < floor)
            bump = floor;
        const double target = bump * slope + offset + baseLine(i);
        // Each point covers 30% of the way to its target, which rounds off jumps between
        // syllables: from 100 towards 400 it goes 190, 253 and so on.
        p += 0.3 * (target - p);
        pitchPoints.push_back(static_cast<float>(p));
        ++w;
    }
}

int MidiTalkerData::getSylAtTime(float t, float& toNext) const {
    const size_t n = syllableTimes.size();
    if (n == 0) {
        toNext = kNoBoundary;
        return 0;
    }
    size_t i = 0;
    // Relies on ascending starts, which hold across phrases because each one begins at time_. A
    // time before the first start still falls to syllable 0.
    for (size_t j = 0; j < n; ++j) {
        if (syllableTimes[j].start <= t)
            i = j;
        else
            break;
    }
    if (t < syllableTimes[i].end) {
        toNext = syllableTimes[i].end - t;
        return static_cast<int>(2 * i);
    }
    // With syllable 0 sounding until 0.25 s and syllable 1 starting at 0.3335 s, t = 0.3 gives
    // position 1 and 0.0335 s to go. The last release has no end.
    toNext = i + 1 < n ? syllableTimes[i + 1].start - t : kNoBoundary;
    return static_cast<int>(2 * i + 1);
}

} // namespace acme
