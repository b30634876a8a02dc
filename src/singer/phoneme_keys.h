#pragma once
// Keys and formant sets shared by both singer generations and the Talker's MIDI voice.

#include <cstdint>
#include <tuple>

namespace acme {

// A phoneme of a voice: its code and an alternate number that tells apart several entries of
// one phoneme (or, in the phoneme timer's context keys, its subtype).
struct PhonemeKey {
    int32_t id = 0;
    int32_t alt = 0;

    constexpr PhonemeKey() = default;
    constexpr PhonemeKey(int32_t phoneme, int32_t alternate) : id(phoneme), alt(alternate) {}
    constexpr bool operator==(const PhonemeKey&) const = default;
    constexpr bool operator<(const PhonemeKey& o) const {
        return id != o.id ? id < o.id : alt < o.alt;
    }
};

// A segment from its first phoneme to its second; equal halves name the phoneme's loop.
// Segments order by the second phoneme first.
struct SegmentKey {
    PhonemeKey first;
    PhonemeKey second;

    constexpr SegmentKey() = default;
    constexpr SegmentKey(PhonemeKey a, PhonemeKey b) : first(a), second(b) {}
    constexpr bool operator==(const SegmentKey&) const = default;
    constexpr bool operator<(const SegmentKey& o) const {
        return second != o.second ? second < o.second : first < o.first;
    }
};

// The phonemes around the one being sung; the segment sought runs from [3] to [4].
struct ContextKey {
    enum { kBeforePrevious = 0, kNext = 1, kAfterNext = 2, kPrevious = 3, kCurrent = 4 };
    PhonemeKey keys[5];
    bool operator==(const ContextKey&) const = default;
};

// Four formant frequencies in kHz, a noise value and whether the formants were given.
struct SFormants {
    float formants[4] = {0.4f, 1.6f, 2.4f, 4.4f};
    float noise = 0.0f;
    uint8_t given = 0;

    // The neutral set: 0.4, 1.6, 2.4, 4.4 kHz, no noise, not given.
    static constexpr SFormants neutral() { return SFormants{}; }
};

} // namespace acme
