#pragma once
// The first-generation singer's inventory: which phonemes and diphones the recordings hold,
// where each lies on the recordings' common timeline (seconds, all recordings end to end in
// compile order), their formants and playing flags, the stand-in for a phoneme the voice lacks,
// and the choice of the recorded diphone that best fits a phoneme context.
//
// Keys and formant sets are the shared ones of the singer core; the records here are this
// generation's own (no pitch folders, one loop and start EQ per diphone).

#include "singer/phoneme_keys.h"
#include "singer/riff_writer.h"

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace acme {

struct PseudoHaf; // a recording lent by the engine (singer/compiler/recording_handle.h)

// One phoneme of the voice.
struct PhonemeInfo {
    SFormants formants;     // 0.4, 1.6, 2.4, 4.4 kHz, no noise, not given until a label gives them
    PhonemeKey substitute;  // whose recording and playing data stand in for this phoneme
    double loopStart = 0.0; // seconds: the phoneme's recorded region
    double loopEnd = 0.0;
    uint8_t randomLoopStart = 0;
    uint8_t noLoopFades = 0;
    uint8_t fadeOut = 0;
    uint8_t pingPong = 0;
};

// The phonemes a diphone was recorded between; id -1 is "any".
struct SegmentContextInfo {
    PhonemeKey left{-1, 0};        // before the diphone's first phoneme
    PhonemeKey right{-1, 0};       // after its second phoneme
    PhonemeKey secondRight{-1, 0}; // after that one
};

// One diphone of the voice.
struct SegmentInfo {
    SegmentContextInfo context;
    SegmentKey source;  // the diphone whose recording plays: itself unless it is an alias
    double start = 0.0; // seconds
    double end = 0.0;
    // 512 gains each, owned by the database's splice equalisation; null when not built.
    const float* loopEq = nullptr;
    const float* startEq = nullptr;
};

// What a segment player needs to play the segment into the current phoneme.
struct PlayableSegment {
    SegmentInfo segment;
    SFormants sourceFirstFormants;  // of the source diphone's first phoneme
    SFormants sourceSecondFormants; // of its second phoneme
    PhonemeInfo current;            // after substitution
    PhonemeInfo previous;
    SFormants currentFormants; // of the phoneme as found, before its substitute is taken
    SFormants previousFormants;
    uint8_t isDiphone = 0;
};

// Inventory statistics of the compile log.
struct PhonemeStats {
    uint8_t matrix[36][36] = {}; // [first][second] base identifiers; the diagonal marks phonemes
    int32_t count[36] = {};      // phonemes per base identifier
    int32_t hasFormants[36] = {};
};

// Splice equalisation of one diphone: where its joins lie and the gains that smooth them.
struct SpectrumEqSlice {
    double start = 0.0, end = 0.0;                     // the diphone
    double secondLoopStart = 0.0, secondLoopEnd = 0.0; // its second phoneme's loop (0: none)
    double firstLoopStart = 0.0, firstLoopEnd = 0.0;   // its first phoneme's loop (0: none)
    std::vector<float> startEq;                        // 512 gains once built
    std::vector<float> loopEq;
};

// Label reading (recording regions): the spans a pitch override covers, the spans the analysis
// must cover, and the flags of one label.
struct PitchTrackOverride {
    double start = 0.0, end = 0.0; // seconds
    double pitch = 0.0;            // Hz
};

struct UsedSegment {
    double start = 0.0, end = 0.0; // seconds
};

struct SegmentTags {
    double value = 100.0; // the number after "/f"
    uint8_t u = 0, r = 0, i = 0, p = 0, f = 0, b = 0;
};

class WaveSegmenter {
public:
    using PhonemeMap = std::map<PhonemeKey, PhonemeInfo>;
    using DiphoneMap = std::multimap<SegmentKey, SegmentInfo>; // equal keys keep insertion order

    // Adds a phoneme; false (and "DUPE phoneme" in the log) when its key is taken.
    bool insertPhoneme(const PhonemeKey& key, const PhonemeInfo& info, const std::string& label,
                       std::ostream* log);

    // Voice file records: "phon" (56 to 60 bytes read, 60 written) and "diph" (48 to 72 bytes
    // read, 72 written; longer ones of the second generation are read too).
    bool addPhoneme(const unsigned char* data, int size, bool useXsampaIds);
    bool addDiphone(const unsigned char* data, int size, bool useXsampaIds);
    void writePhonemes(std::vector<zelvar::RiffWriter>& out, bool useXsampaIds) const;
    void writeDiphones(std::vector<zelvar::RiffWriter>& out, bool useXsampaIds) const;

    // Stand-ins and the segment lookup.
    void createFallbackMap();
    bool getFallbackPhoneme(const PhonemeKey& key, PhonemeMap::const_iterator& found) const;
    bool getPhonemeSub(PhonemeKey* key, SFormants* formants, PhonemeInfo* info) const;
    bool getDiphone(const ContextKey& context, PlayableSegment& out, bool flag) const;

    void getPhonemeStats(PhonemeStats& stats, std::string& errors) const;
    void fillSpectrumEqSliceVec(std::vector<SpectrumEqSlice>& slices) const;
    void applySpectrumEqSliceVec(std::vector<SpectrumEqSlice>& slices);

    // Label reading, defined with the voice compiler (compiler/wave_sections.cpp).
    bool parsePhoneme(const char*& text, PhonemeKey& key, bool useXsampaIds) const;
    bool parseSegmentDiphone(const char*& text, SegmentKey& key, SegmentContextInfo& context,
                             bool& isDiphone, bool useXsampaIds) const;
    void parseSegmentProperties(const char* text, const SegmentKey& key, PhonemeInfo& info,
                                SegmentTags& tags, bool useXsampaIds);
    bool parseSegmentLabel(const char* label, SegmentKey& key, PhonemeInfo& info, SegmentTags& tags,
                           SegmentContextInfo& context, bool& isDiphone, bool useXsampaIds);
    bool parseWaveSections(std::vector<PseudoHaf>& recordings,
                           std::vector<PitchTrackOverride>& overrides,
                           std::vector<UsedSegment>& used, std::ostream* log, bool useXsampaIds,
                           uint32_t usePresetFormants);

    PhonemeMap phonemes;
    DiphoneMap diphones;
    // Per base identifier, the phoneme that stands in for it; keys of id 0 (never a phoneme)
    // until the map is built from a non-empty inventory.
    std::array<PhonemeKey, 36> fallbackMap{};
};

} // namespace acme
