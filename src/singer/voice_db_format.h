#pragma once
// Records of the voice database file "voice_db.qvrfmt": a little-endian RIFF form "ZSWT" holding
// "info", "phon", "diph", "pgrp", "pfrm" and "data" chunks. Each record is read by copying the
// chunk's bytes over a zeroed record, so a shorter (older) record leaves its tail at 0.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace acme {

static_assert(std::endian::native == std::endian::little, "voice files are read in place");

inline constexpr char kMagicFloat[] = "ZelvarSpectralWT";
inline constexpr char kMagic8Bit[] = "ZelvarFormantVoi";
inline constexpr char kMagic8BitAlt[] = "ZelvarSpectralW8";
inline constexpr uint32_t kMaxWaveDataBytes = 0x3FFFFFFF;

#pragma pack(push, 4)

struct VoiceDbInfo {
    char magic[16];
    uint32_t reserved0;
    uint32_t phonemeCount;
    uint32_t diphoneCount;
    uint32_t frameCount;
    double startMargin;
    double startFade;
    double loopMargin;
    double loopFade;
    double formantFade;
    uint32_t interpolationMode;
    uint32_t noiseInterpolationMode;
    uint32_t noiseCalcMode;
    float crossfadeShape;
    double reserved88; // the first generation's EQ fade (s); the second generation ignores it
    uint32_t spliceMode;
    uint32_t lenghtMode;
    float windowSquarify;
    uint32_t useXsampaIds;
    float spliceGainMax;
    float spliceGainMin;
    uint32_t lpcNoise;
    float voiceSampleRate;
    uint32_t lowestNoiseHarmonic;
    uint32_t formantMode;
    float windowKeytrack;
    uint32_t pitchGroupSwitch;
};
static_assert(sizeof(VoiceDbInfo) == 144);
static_assert(offsetof(VoiceDbInfo, frameCount) == 28);
static_assert(offsetof(VoiceDbInfo, startMargin) == 32);
static_assert(offsetof(VoiceDbInfo, interpolationMode) == 72);
static_assert(offsetof(VoiceDbInfo, crossfadeShape) == 84);
static_assert(offsetof(VoiceDbInfo, reserved88) == 88);
static_assert(offsetof(VoiceDbInfo, spliceMode) == 96);
static_assert(offsetof(VoiceDbInfo, useXsampaIds) == 108);
static_assert(offsetof(VoiceDbInfo, spliceGainMax) == 112);
static_assert(offsetof(VoiceDbInfo, voiceSampleRate) == 124);
static_assert(offsetof(VoiceDbInfo, lowestNoiseHarmonic) == 128);
static_assert(offsetof(VoiceDbInfo, formantMode) == 132);
static_assert(offsetof(VoiceDbInfo, windowKeytrack) == 136);
static_assert(offsetof(VoiceDbInfo, pitchGroupSwitch) == 140);

struct VoiceDbPhoneme {
    uint32_t id;
    int32_t alt;
    uint32_t flags; // bit 0 formants given; bits 1-4 label flags r, i, p, b
    uint32_t reserved;
    float formants[4];
    uint32_t soundId;
    int32_t soundAlt;
    double loopStart;
    double loopEnd;
    float noise;
};
static_assert(sizeof(VoiceDbPhoneme) == 60);
static_assert(offsetof(VoiceDbPhoneme, formants) == 16);
static_assert(offsetof(VoiceDbPhoneme, soundId) == 32);
static_assert(offsetof(VoiceDbPhoneme, loopStart) == 40);
static_assert(offsetof(VoiceDbPhoneme, noise) == 56);

struct VoiceDbDiphone {
    uint32_t firstId;
    int32_t firstAlt;
    uint32_t secondId;
    int32_t secondAlt;
    uint32_t sourceFirstId;
    int32_t sourceFirstAlt;
    uint32_t sourceSecondId;
    int32_t sourceSecondAlt;
    double startTime;
    double endTime;
    struct {
        uint32_t id; // 0xFFFFFFFF with alternate 0: any phoneme
        int32_t alt;
    } context[3]; // left, right, second right
    uint32_t pitchFolderIndex;
};
static_assert(sizeof(VoiceDbDiphone) == 76);
static_assert(offsetof(VoiceDbDiphone, startTime) == 32);
static_assert(offsetof(VoiceDbDiphone, context) == 48);
static_assert(offsetof(VoiceDbDiphone, pitchFolderIndex) == 72);

struct VoiceDbFrame {
    double time;
    uint32_t dataOffset; // float elements for float frames, bytes for 8-bit frames
    uint32_t reserved12;
    uint32_t waveDataSize;
    float pitch;
    uint32_t reserved24;
    float noiseLimit;
    float lpcGain;
    uint32_t coefficientCount;
    int8_t coefficients[32]; // reflection coefficients times 128
};
static_assert(sizeof(VoiceDbFrame) == 72);
static_assert(offsetof(VoiceDbFrame, waveDataSize) == 16);
static_assert(offsetof(VoiceDbFrame, pitch) == 20);
static_assert(offsetof(VoiceDbFrame, noiseLimit) == 28);
static_assert(offsetof(VoiceDbFrame, lpcGain) == 32);
static_assert(offsetof(VoiceDbFrame, coefficients) == 40);

#pragma pack(pop)

inline constexpr int kInfoSize = 144;
inline constexpr int kPhonemeSize = 60, kPhonemeMinSize = 56;
inline constexpr int kDiphoneSize = 76, kDiphoneMinSize = 48, kDiphoneContextSize = 72;
inline constexpr int kPitchGroupSize = 12;
inline constexpr int kFrameSize = 32, kFrameLpcSize = 72;

// The id a context of "any" phoneme is stored as, with phoneme codes and base identifiers alike.
inline constexpr uint32_t kAnyPhonemeId = 0xFFFFFFFF;

// A stored phoneme id: a phoneme code, or a base identifier when the voice does not use codes.
// The "any" of a context (-1) is stored as itself in both forms: as a base identifier it would
// become 0, the pause, and a context recorded as "any" would match only after a pause once the
// voice was saved and loaded again. Files that already hold 0 there still read as the pause.
int32_t readVoiceDbId(uint32_t stored, bool useXsampaIds);
uint32_t writeVoiceDbId(int32_t code, bool useXsampaIds);

// The first-generation singer writes the same records shorter, and no "pgrp": its info record
// ends after lowestNoiseHarmonic and its diphone record after the contexts.
inline constexpr int kInfoSizeFirstGeneration = 132;
inline constexpr int kDiphoneSizeFirstGeneration = 72;
static_assert(offsetof(VoiceDbInfo, formantMode) == kInfoSizeFirstGeneration);
static_assert(offsetof(VoiceDbDiphone, pitchFolderIndex) == kDiphoneSizeFirstGeneration);

} // namespace acme
