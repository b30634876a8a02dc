#pragma once
// The first-generation singer's voice database in memory: one analysed spectrum per pitch
// period of the recordings (with its time, pitch and noise limit), optional LPC noise filters
// per frame, the phoneme and diphone inventory, the splice equalisation and the synthesis
// settings. Loaded from and saved to the voice database file (RIFF form "ZSWT", shared with the
// second generation: each reads the other's files); filled by the voice compiler.

#include "cantovox/wave_segmenter.h"
#include "singer/phoneme_keys.h"
#include "singer/wave_bytes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace acme {

// One analysed pitch period.
struct SpectralWave {
    double time = 0.0;      // seconds on the recordings' common timeline, ascending
    int32_t dataOffset = 0; // into the wave data: floats for float frames, bytes for 8-bit ones
    float pitch = 0.0f;     // Hz
    float noiseLimit = 0.0f;
};

// The LPC noise filter of one frame.
struct SpectralLpcData {
    float gain = 0.0f;
    int8_t coefficients[32] = {}; // reflection coefficients times 128
};

class SpectralAnalysis {
public:
    // Load results.
    enum { kLoaded = 1, kBadFormat = 6, kBadRecord = 7, kUnreadable = 8, kNoFile = 11 };

    // Look-ups while rendering; hints are per-voice frame positions kept between calls, and
    // none of these allocates.
    void getSliceIndex(double time, int& hint, float& fraction) const;
    float getPitch(double time, int& hint) const;
    float getNoiseLimit(double time, int& hint) const;
    // The frame spectrum at a time as n bins (2n values).
    void getWave(double time, int n, float* out, int& hint, bool noisy) const;
    // 33 values: the LPC gain, then the 32 reflection coefficients.
    void getFilterLadder(double time, int& hint, float* out) const;
    bool getContextDiphone(const ContextKey& context, PlayableSegment& out, bool flag) const {
        return segmenter.getDiphone(context, out, flag);
    }
    // The lookup with only the key's two phonemes as previous and current.
    bool getDiphone(const SegmentKey& key, PlayableSegment& out) const;

    // Appends one frame from a "pfrm" (or "wave") chunk; false for a short chunk or a frame
    // size other than the first frame's.
    bool addWave(const unsigned char* chunk, int length);

    // 1 loaded; 6 not a voice database of this form; 7 a record refused, no "data", a frame
    // outside the wave data or a value the voice reads that is not a finite number (named in
    // refusedValue); 8 unreadable; 11 no file.
    int loadSpectrumFile(const std::string& path);
    // False when the file could not be written completely (the old file then stays as it was).
    bool saveSpectrumFile(const std::string& path) const;

    // The splice equalisation of every diphone (when spliceMode is 1).
    void generateSpectrumEq();

    // The voice compiler: analyses the labelled recordings into this database. False when the
    // compile did not finish (labels refused, a recording unreadable): the database then holds
    // only part of a voice and must not be saved.
    bool calcWaves(std::vector<PseudoHaf>& recordings, std::ostream* log,
                   const std::map<std::string, std::string>& settings);

    double getEqFade() const { return eqFade; }
    // Bytes of one frame in the wave data.
    size_t frameBytes() const;

    std::vector<SpectralWave> frames;
    std::vector<SpectralLpcData> lpcData; // one per frame when lpcNoise is set
    WaveSegmenter segmenter;
    WaveBytes waveData;
    std::vector<SpectrumEqSlice> eqSlices;

    // Settings, with the values a database starts with.
    double startMargin = 0.02, startFade = 0.04, loopMargin = 0.02, loopFade = 0.04;
    double formantFade = 0.12;
    double eqFade = 0.08;
    uint32_t waveInterpolationMode = 1; // 0 nearest earlier frame, 1 linear, 2 cubic
    uint32_t noisyWaveInterpolationMode = 0;
    int32_t noiseCalcMode = 0;
    int32_t lowestNoiseHarmonic = 4;
    float crossfadeShape = 0.5f;
    float windowSquarify = 1.0f;
    uint32_t spliceMode = 0;
    float spliceGainMax = 10.0f;
    float spliceGainMin = 0.1f;
    uint32_t lenghtMode = 0;
    uint8_t useXsampaIds = 0;
    uint32_t usePresetFormants = 0;
    float noiseAngleGain = 1.0f;
    float noiseThresholdTestGain = 4.0f;
    uint32_t lpcNoise = 0;
    float lpcNoiseSepFreq[4] = {};
    float lpcNoiseSepQ[4] = {};
    float lpcNoiseSepGain[4] = {};
    int32_t lpcNoiseSepType[4] = {};
    float lpcNoiseGain = 1.0f;
    float voiceSampleRate = 44100.0f;
    int32_t waveDataSize = 512; // values per frame
    uint8_t floatFrames = 0;

    // Where the value is that the last load refused as not a finite number ("the pitch of frame
    // 12"); empty when it refused none.
    std::string refusedValue;

private:
    bool framesFitWaveData() const;
    // Where the first value the voice reads that is not a finite number is; "" when none is.
    std::string nonFiniteValue() const;
    const float* floatFrame(int index) const;
    const int8_t* byteFrame(int index) const;
};

} // namespace acme
