// A native frame source for the MacinTalk render loop: phonemes in their X-SAMPA context become
// MacinTalk phoneme numbers, and frames move between per-phoneme formant targets. The voice
// itself takes its frames from the reader program; this source is an alternative mode.
#pragma once

#include "singer/phoneme_keys.h"

#include <cstdint>

namespace acme {

struct MacintalkFormantFrame;

// Smooths one frame parameter over its recent outputs. A zero input means "no value".
class MacintalkWeirdSmoother {
public:
    uint32_t interpolateF2(uint32_t x, uint32_t p, uint32_t q, uint32_t r);
    uint32_t interpolateF3(uint32_t x, uint32_t p, uint32_t q, uint32_t r);
    uint32_t interpolateF2NoLag(uint32_t x);
    uint32_t interpolateF3NoLag(uint32_t x);
    bool isFresh() const { return fresh; }

private:
    uint32_t takeInput(uint32_t x);
    void push(uint32_t out);

    uint32_t h[6] = {};
    bool fresh = true;
};

class MacintalkFrameGen {
public:
    static constexpr int kUnknownPhoneme = 47;
    static constexpr int kMaxAppended = 5;

    // Classic per-phoneme tables (128 rows; rows 96 and above are zero) and their V0 twins.
    static const uint32_t* const cPhonemeProperties;
    static const uint8_t* const cPhonemeFormants;   // F1 [n], F2 [128 + n], F3 [256 + n]
    static const uint8_t* const cPhonemeAmplitudes; // same layout, 0 to 31
    static const uint8_t* const cPhonemeLengthStandard;
    static const uint8_t* const cPhonemeLengthMin;
    static const uint8_t* const cPhonemeInterpLenUnder;
    static const uint8_t* const cPhonemeInterpLenSelec;
    static const uint8_t* const cPhonemeNoise;
    static const uint8_t* const cPhonemePriority;
    static const uint8_t* const cPhonemeInterpMidpoint;
    static const uint32_t* const cV0PhonemeProperties;
    static const uint8_t* const cV0PhonemeFormants;
    static const uint8_t* const cV0PhonemeAmplitudes;
    static const uint8_t* const cV0PhonemeLengthStandard;
    static const uint8_t* const cV0PhonemeLengthMin;
    static const uint8_t* const cV0PhonemeInterpLenUnder;
    static const uint8_t* const cV0PhonemeInterpLenSelec;
    static const uint8_t* const cV0PhonemeNoise;
    static const uint8_t* const cV0PhonemePriority;
    static const uint8_t* const cV0PhonemeInterpMidpoint;

    static constexpr int kRuleCount = 41;
    static const uint8_t (*const cSubstitutionRules)[24];
    static const uint8_t expTable[32];

    void init();
    // Switches to the V0 tables (true) or the classic ones.
    void useTables(bool v0);

    void startPhoneme(const ContextKey& key);
    void startPhonemeInternal(const ContextKey& key);
    void startPhonemeSegment(bool fromPending);
    void generate(MacintalkFormantFrame& frame);

    bool isInLateTransition() const;
    bool isVowel(int n) const { return (properties[n & 127] & 1u) != 0; }
    bool isNasal(int n) const { return (properties[n & 127] & (1u << 16)) != 0; }
    static uint8_t exponentAmp(int i) { return expTable[i & 31]; }
    static int interpolator(int a, int b, int length, int t);

    // The phoneme number chosen for a phoneme in context, before the substitution rules:
    // c the phoneme's own code, then the base codes before it (pp, p) and after it (n, nn).
    static int choosePhoneme(int32_t ownCode, int32_t pp, int32_t p, int32_t n, int32_t nn);
    // Whether class cls holds for the phoneme with base code code.
    static bool classHolds(int cls, int32_t code);

    struct Group {
        int32_t phoneme = 0;
        int32_t count = 0;
        int32_t extra[kMaxAppended] = {};
    };
    const Group& newestGroup() const { return newGroup; }
    int32_t currentTick() const { return tick; }
    int32_t fromPhonemeNumber() const { return fromPhoneme; }
    int32_t toPhonemeNumber() const { return toPhoneme; }
    int32_t currentSegmentLength() const { return segmentLength; }

private:
    bool conditionsHold(uint32_t word, int32_t code) const;
    bool isClosed(int n) const;
    void loadTarget(uint8_t* target, int n) const;

    const uint32_t* properties = nullptr;
    const uint8_t* formants = nullptr;
    const uint8_t* amplitudes = nullptr;
    const uint8_t* lengthStandard = nullptr;
    const uint8_t* lengthMin = nullptr;
    const uint8_t* lengthUnder = nullptr;
    const uint8_t* lengthSelec = nullptr;
    const uint8_t* noise = nullptr;
    const uint8_t* priority = nullptr;
    const uint8_t* midpoint = nullptr;
    uint8_t targetFrom[8] = {};
    uint8_t targetMid[8] = {};
    uint8_t targetTo[8] = {};
    bool hold[3] = {};
    int32_t pitchAccumulator = 128 * 65536;
    int32_t firstLength = 8;
    int32_t secondLength = 8;
    int32_t tick = 0;
    int32_t fromPhoneme = 0;
    int32_t toPhoneme = 0;
    int32_t segmentLength = 0;
    Group pendingGroup;
    Group newGroup;
    int32_t lastCode = -99999999;
    bool nasalNext = false;
    MacintalkWeirdSmoother smoothF2;
    MacintalkWeirdSmoother smoothF3;
    MacintalkWeirdSmoother smoothPitch;
};

} // namespace acme
