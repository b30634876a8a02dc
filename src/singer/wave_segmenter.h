#pragma once
// The inventory of a voice: its phonemes (formants, loop points, sound keys) and its playable
// segments (diphones and loops with their recorded context and pitch folder), the stand-ins for
// phonemes the voice lacks, and the segment lookup of the player.

#include "singer/phoneme_keys.h"
#include "singer/pitch_selector.h"
#include "singer/riff_writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace acme {

struct PhonemeInfoCv2 {
    SFormants formants;
    PhonemeKey soundKey;    // the phoneme whose recorded material is played for this one
    double loopStart = 0.0; // seconds on the frame timeline
    double loopEnd = 0.0;
    uint8_t labelFlags[4] = {}; // r, i, p, b
    uint32_t loopFolder = 0;    // set only in the copies getDiphone hands out
};

struct SegmentInfoCv2 {
    PhonemeKey leftContext{-1, 0}; // id -1: any phoneme
    PhonemeKey rightContext{-1, 0};
    PhonemeKey secondRightContext{-1, 0};
    int32_t pitchFolderIndex = 0;
    SegmentKey sourceKey; // whose recorded frames this record plays
    double startTime = 0.0;
    double endTime = 0.0;
    // Gain curves (512 values) per pitch group, owned by the voice's equalisation slices.
    std::vector<const float*> endEqualisers;
    std::vector<const float*> startEqualisers;
};

struct SpectrumEqSliceCv2 {
    double segmentStart = 0.0, segmentEnd = 0.0;
    double secondLoopStart = 0.0, secondLoopEnd = 0.0;
    double firstLoopStart = 0.0, firstLoopEnd = 0.0;
    PhonemeKey first, second;
    std::vector<float> startGains;
    std::vector<float> endGains;
};

struct PlayableSegmenttCv2 {
    const SegmentInfoCv2* source = nullptr;
    SFormants sourceFirstFormants;
    SFormants sourceSecondFormants;
    PhonemeInfoCv2 current;
    PhonemeInfoCv2 previous;
    SFormants currentFormants;
    SFormants previousFormants;
    uint8_t found = 0;
    int32_t pitchGroup = 0;
};

class WaveSegmenterCv2 {
public:
    using PhonemeMap = std::map<PhonemeKey, PhonemeInfoCv2>;
    using SegmentMap = std::multimap<SegmentKey, SegmentInfoCv2>; // equal keys keep insertion order

    // Lookups.
    void createFallbackMap();
    bool getFallbackPhoneme(const PhonemeKey* key, PhonemeMap::const_iterator& found) const;
    bool getPhonemeSub(PhonemeKey* key, SFormants* formants, PhonemeInfoCv2* info) const;
    bool getDiphone(const ContextKey& context, PlayableSegmenttCv2& segment, bool unused,
                    float pitch) const;
    bool getLoopForPitch(PhonemeKey key, int loopFolder, SegmentInfoCv2& out) const;
    // The record getLoopForPitch copies out, or null.
    const SegmentInfoCv2* findLoopForPitch(PhonemeKey key, int loopFolder) const;
    // How the equalisation slices find a phoneme's loop in a loop folder: findLoopForPitch, or a
    // caller's stand-in for it (one that watches the lookups).
    using LoopLookup = std::function<const SegmentInfoCv2*(PhonemeKey key, int loopFolder)>;
    void fillSpectrumEqSliceCv2Vec(std::vector<SpectrumEqSliceCv2>& slices) const;
    void fillSpectrumEqSliceCv2Vec(std::vector<SpectrumEqSliceCv2>& slices,
                                   const LoopLookup& lookUp) const;
    void applySpectrumEqSliceCv2Vec(std::vector<SpectrumEqSliceCv2>& slices);

    // Voice file records ("phon" 60 bytes, "diph" 76 bytes).
    bool addPhoneme(const unsigned char* chunk, int size, bool useXsampaIds);
    bool addDiphone(const unsigned char* chunk, int size, bool useXsampaIds);
    void writePhonemes(std::vector<zelvar::RiffWriter>& out, bool useXsampaIds) const;
    void writeDiphones(std::vector<zelvar::RiffWriter>& out, bool useXsampaIds) const;

    PhonemeMap phonemes;
    SegmentMap segments;
    PitchSelectorCv2 pitchSelector;
    bool pitchGroupSwitch = false;
    std::array<PhonemeKey, 36> fallbackMap{};
};

} // namespace acme
