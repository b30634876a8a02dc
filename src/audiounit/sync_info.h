// The transport record of one render block, as the engine and its plugins receive it. Its
// layout is the plugin frame's SyncInfo (checked below); the Audio Unit fills the host's
// fields and prepare derives the rest.
#pragma once

#include "sdk/events.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvar {

struct SyncInfo {
    double samplePos;
    double sampleRate;
    double unused16;
    double ppqPos;
    double tempo;
    double barStartPos;
    double loopStart;
    double loopEnd;
    int32_t numerator;
    int32_t denominator;
    uint8_t zero72[12];
    uint8_t playing;
    uint8_t unused85;
    uint8_t cycling;
    uint8_t transportChanged;
    uint8_t barInBlock;
    uint8_t loopEndInBlock;
    int16_t blockFrames;
    int32_t samplesToBar;
    double barLengthQuarters;
    double blockLengthQuarters;
    mutable double lastLoggedPpq;
    uint8_t zero120[8];

    // Zeros, 120 quarters per minute, 4/4, then prepare(256, 44100, none, quiet).
    SyncInfo();
    // All zeros, then 120 quarters per minute and 4/4 (no preparation).
    void clear();
    // Checks the record and derives the bar and block fields; false (with the derived fields
    // of the last valid block kept) when valid() is not 0. text: where a complaint is written
    // unless quiet.
    bool prepare(int16_t frames, double rate, std::string* text, bool quiet);
    // 0 when usable, else 1, 3, 5, 6, 7, 9 or 10; may clear cycling.
    int32_t valid();
    // One line describing the record; remembers the position. True when code is 0.
    bool log(int32_t code, std::string& text) const;
};

int64_t samplesToNextBar(double tempo, double ppqPos, double barStartPos, double numerator,
                         double denominator, double sampleRate);
int64_t samplesToNextBeat(double tempo, double ppqPos, double barStartPos, double numerator,
                          double denominator, double sampleRate);

static_assert(sizeof(SyncInfo) == 128);
static_assert(sizeof(SyncInfo) == sizeof(VIMOPluginSDK::SyncInfo));
static_assert(offsetof(SyncInfo, ppqPos) == offsetof(VIMOPluginSDK::SyncInfo, ppqPos));
static_assert(offsetof(SyncInfo, tempo) == offsetof(VIMOPluginSDK::SyncInfo, tempo));
static_assert(offsetof(SyncInfo, barStartPos) == 40);
static_assert(offsetof(SyncInfo, numerator) == 64);
static_assert(offsetof(SyncInfo, playing) == offsetof(VIMOPluginSDK::SyncInfo, playing));
static_assert(offsetof(SyncInfo, playing) == 84);
static_assert(offsetof(SyncInfo, blockFrames) == 90);
static_assert(offsetof(SyncInfo, samplesToBar) == 92);
static_assert(offsetof(SyncInfo, barLengthQuarters) == 96);
static_assert(offsetof(SyncInfo, blockLengthQuarters) == 104);
static_assert(offsetof(SyncInfo, lastLoggedPpq) == 112);

} // namespace zelvar
