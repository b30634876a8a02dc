// One voice of a source plugin: engine-owned, filled by the engine, the plugin's voice state from
// byte 1,024 on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zelvar::Vimo::effect_plugin {
class LyrebindPData;
}

namespace zelvar::VIMOPluginSDK {

inline constexpr size_t kRenderingSessionSize = 65536;
inline constexpr size_t kRenderingSessionAlign = 16;
inline constexpr size_t kSessionPluginStateOffset = 1024;
// What a source plugin may keep per voice; singers static_assert their state against it.
inline constexpr size_t kSessionPluginStateSize = kRenderingSessionSize - kSessionPluginStateOffset;

// Per-sample control streams, by index into RenderingSession::controls (byte 768 + 8 × index).
enum SessionControl : int {
    kCtlPhonemeRate = 0,
    kCtlFormantScale = 1,
    kCtlSegmentRate = 2,
    kCtlNoiseSlope = 3,
    kCtlFormantCorrection = 4,
    kCtlSourceStretch = 5,
    kCtlSpectralScale = 6,
    kCtlLyricPosition = 7,
    kCtlEnsemble = 8,
    kCtlEnsembleDrift = 9,
    kCtlGlottalSource = 10,
    kCtlSourceKeyTracking = 11,
    kCtlTimbreShift = 12,
    kCtlSourcePitchFollowing = 13,
    kCtlRateKeyTracking = 16,
    kCtlNoiseLevel = 18,
    kCtlBrightness = 20,
    kSessionControlSlots = 32,
};

// Stream values that leave the voice as recorded (the engine's start values); zero is not neutral
// for the rate, scale and correction streams.
struct SessionControlDefault {
    SessionControl control;
    float value;
};
inline constexpr SessionControlDefault kNeutralSessionControls[] = {
    {kCtlPhonemeRate, 2.0f},   {kCtlFormantScale, 2.0f},         {kCtlSegmentRate, 2.0f},
    {kCtlNoiseSlope, 0.0f},    {kCtlFormantCorrection, 0.25f},   {kCtlSourceStretch, 1.0f},
    {kCtlSpectralScale, 1.0f}, {kCtlLyricPosition, 0.0f},        {kCtlEnsemble, 0.0f},
    {kCtlEnsembleDrift, 0.0f}, {kCtlGlottalSource, 0.0f},        {kCtlSourceKeyTracking, 0.0f},
    {kCtlTimbreShift, 0.0f},   {kCtlSourcePitchFollowing, 0.0f}, {kCtlRateKeyTracking, 0.0f},
    {kCtlNoiseLevel, 1.0f},    {kCtlBrightness, 0.0f},
};
static_assert(std::size(kNeutralSessionControls) == 17);

struct alignas(kRenderingSessionAlign) RenderingSession {
    uint8_t engine0[64];
    float oddHarmonicFlip; // at 1.0 or above the odd harmonics' real parts are negated
    uint8_t engine68[60];
    double sampleRate;
    double frequencyFactor1; // note frequency = factor1 × factor2
    double engine144;
    double frequencyFactor2;
    uint8_t engine160[33];
    uint8_t started; // written 1 by session start
    uint8_t engine194[318];
    const uint32_t* keyState; // never null; a value below 2 means a key still holds the voice
    uint8_t engine520[32];
    Vimo::effect_plugin::LyrebindPData* phonemeTable; // the 36981 block, or null
    uint8_t engine560[80];
    float* output; // mono, at least `frames` values per render call
    uint8_t engine648[120];
    float* controls[kSessionControlSlots]; // per-sample streams, at least `frames` values each
    alignas(16) uint8_t pluginState[kSessionPluginStateSize];
};
static_assert(sizeof(RenderingSession) == kRenderingSessionSize);
static_assert(offsetof(RenderingSession, oddHarmonicFlip) == 64);
static_assert(offsetof(RenderingSession, sampleRate) == 128);
static_assert(offsetof(RenderingSession, frequencyFactor1) == 136);
static_assert(offsetof(RenderingSession, frequencyFactor2) == 152);
static_assert(offsetof(RenderingSession, started) == 193);
static_assert(offsetof(RenderingSession, keyState) == 512);
static_assert(offsetof(RenderingSession, phonemeTable) == 552);
static_assert(offsetof(RenderingSession, output) == 640);
static_assert(offsetof(RenderingSession, controls) == 768);
static_assert(offsetof(RenderingSession, controls) + 8 * kCtlBrightness == 928);
static_assert(offsetof(RenderingSession, pluginState) == kSessionPluginStateOffset);

} // namespace zelvar::VIMOPluginSDK
