#pragma once
// One compiled voice in memory: pitch-synchronous spectral frames, optional LPC noise data, the
// phoneme inventory, the splice equalisation slices and the synthesis settings; loaded from and
// saved to the voice database file.

#include "singer/phoneme_keys.h"
#include "singer/wave_bytes.h"
#include "singer/wave_segmenter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace acme {

struct SpectralWaveCv2 {
    double time = 0.0;       // seconds on the frame timeline
    uint32_t dataOffset = 0; // float elements for float frames, bytes for 8-bit frames
    float pitch = 0.0f;      // Hz
    float noiseLimit = 0.0f; // Hz
};

struct SpectralLpcDataCv2 {
    float gain = 0.0f;
    int8_t coefficients[32] = {}; // reflection coefficients times 128
};

class SpectralAnalysisCv2 {
public:
    // Load results.
    enum { kLoaded = 1, kBadFormat = 6, kBadRecord = 7, kUnreadable = 8, kNoFile = 11 };

    // Adds the voice file's contents to this voice: 1 loaded, 6 not a valid voice file (also
    // when a frame's data lies outside the "data" chunk, frame sizes are not a positive
    // multiple of 32, a pitch is not above 0, frame times descend or a value the voice reads is
    // not a finite number, named in refusedValue), 7 a record refused or no "data", 8
    // unreadable, 11 no file.
    int loadSpectrumFile(const std::string& path);
    // Writes the voice file; false when it could not be written completely.
    bool saveSpectrumFile(const std::string& path) const;
    // Appends one frame from a "pfrm" chunk; false for a short chunk or another frame size.
    bool addWave(const unsigned char* chunk, int size);

    // Getters used while rendering; none allocates. Hints are per-voice frame positions.
    void getSliceIndex(double time, int& hint, float& fraction) const;
    void getWave(double time, unsigned count, float* out, int& hint, bool noise) const;
    float getPitch(double time, int& hint) const;
    float getNoiseLimit(double time, int& hint) const;
    void getFilterLadder(double time, int& hint, float* out) const;
    bool getContextDiphone(const ContextKey& context, PlayableSegmenttCv2& segment, bool unused,
                           float pitch) const {
        return segmenter.getDiphone(context, segment, unused, pitch);
    }
    // Splice gain curves at every segment join (used when spliceMode is 1).
    void generateSpectrumEq();

    // Bytes of one frame in the wave data.
    size_t frameBytes() const;

    std::vector<SpectralWaveCv2> frames;
    std::vector<SpectralLpcDataCv2> lpcData;
    WaveSegmenterCv2 segmenter;
    WaveBytes waveData;
    std::vector<SpectrumEqSliceCv2> eqSlices;

    // Settings, with the values a new voice starts with.
    double startMargin = 0.02, startFade = 0.04, loopMargin = 0.02, loopFade = 0.04;
    double formantFade = 0.12;
    double reserved88 = 0.08; // stored in the file only
    uint32_t interpolationMode = 1;
    uint32_t noiseInterpolationMode = 0;
    uint32_t noiseCalcMode = 0;
    uint32_t lowestNoiseHarmonic = 4;
    float crossfadeShape = 0.5f; // stored in the file only
    float windowSquarify = 1.0f, windowKeytrack = 1.0f;
    uint32_t spliceMode = 0;
    float spliceGainMax = 10.0f, spliceGainMin = 0.1f;
    uint32_t lenghtMode = 0;
    bool useXsampaIds = false;
    // Compiler-only settings (start values are the compiler's defaults); never stored in the
    // voice file.
    float noiseAngleGain = 1.0f;
    float noiseThresholdTestGain = 4.0f;
    struct NoiseSeparationFilter {
        int32_t type = 0;       // 0: the filter passes the signal unchanged
        float frequency = 0.0f; // Hz
        float q = 0.0f;
        float gain = 0.0f; // dB
    };
    NoiseSeparationFilter lpcNoiseSep[4];
    float lpcNoiseGain = 1.0f;
    uint32_t compilerReserved = 0;
    uint32_t lpcNoise = 0;
    float voiceSampleRate = 44100.0f;
    uint32_t waveDataSize = 512;
    uint32_t formantMode = 0;
    bool floatFrames = false;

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
