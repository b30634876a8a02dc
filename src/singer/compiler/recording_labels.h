#pragma once
// The label language of recording regions and the scan that turns every recording's regions
// into the voice's inventory: phoneme entries, diphone and loop segments, pitch overrides and the
// spans the analysis must cover.

#include "singer/compiler/recording_handle.h"
#include "singer/wave_segmenter.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace acme {

struct SegmentTagsCv2 {
    double frequency = 100.0;
    bool frequencyGiven = false;
    bool u = false, r = false, i = false, p = false, b = true;
};

struct SegmentContextInfoCv2 {
    PhonemeKey left{-1, 0};
    PhonemeKey right{-1, 0};
    PhonemeKey secondRight{-1, 0};
};

struct PitchTrackOverrideCv2 {
    double start = 0.0, end = 0.0; // seconds on the frame timeline
    double pitch = 0.0;            // Hz
};

struct UsedSegmentCv2 {
    double start = 0.0, end = 0.0;
};

struct PhonemeStatsCv2 {
    int count[36] = {};
    bool hasFormants[36] = {};
};

// One phoneme at the cursor; the cursor moves past it on success and stays on failure.
bool parsePhoneme(const char*& text, PhonemeKey& key, bool xsampa);
// The key part of a label: first phoneme, context, second phoneme and right context.
bool parseSegmentDiphone(const char*& text, SegmentKey& key, SegmentContextInfoCv2& context,
                         bool& diphone, bool xsampa);
// The property tokens after the key part; aliases ("/d") go straight into the segmenter.
void parseSegmentProperties(const char* text, const SegmentKey& key, PhonemeInfoCv2& phoneme,
                            SegmentTagsCv2& tags, bool xsampa, WaveSegmenterCv2& segmenter);
// Adds the phoneme when its key is new ("NEW  phoneme" in the log), else logs "DUPE phoneme".
bool insertPhoneme(WaveSegmenterCv2& segmenter, const std::pair<PhonemeKey, PhonemeInfoCv2>& entry,
                   const std::string& label, std::ostream* log);
// Counts per base phoneme and the "Need phoneme"/"Need formants for" lines.
void getPhonemeStatsCv2(const WaveSegmenterCv2& segmenter, PhonemeStatsCv2& stats,
                        std::string& text);

// Scans every recording's regions in list order. False when a recording cannot be opened (the
// ones before it keep their entries). Pitch overrides that are not a usable pitch for their
// recording are refused with an error line. Both lists come back sorted by start time. open, when
// given, opens recording i in place of its handle's own open (the compiler's workers open them
// ahead); the scan closes each recording itself.
bool parseWaveSections(WaveSegmenterCv2& segmenter, std::vector<PseudoHaf>& recordings,
                       std::vector<PitchTrackOverrideCv2>& overrides,
                       std::vector<UsedSegmentCv2>& used, std::ostream* log, bool xsampa,
                       const std::function<bool(size_t)>& open = {});

// The inventory report of the compile log: counts, missing phonemes and the diphone matrix.
void writeInventoryReport(std::ostream& log, const WaveSegmenterCv2& segmenter,
                          size_t overrideCount, size_t usedCount);

} // namespace acme
