// The MacinTalk voice's formant-wave synthesiser: a line's 8-byte frames become unsigned 8-bit
// samples at 22,050 Hz (128 is silence), computed in ticks of two samples.
#pragma once

#include <cstdint>

namespace acme {

class MacintalkTalkerData;

// One synthesis frame as the reader program leaves it.
struct MacintalkFormantFrame {
    uint8_t b[8]; // f1 inc, f2 inc, f3 inc / 2, a1, a2, a3 (0..31), noise, pitch period
};
static_assert(sizeof(MacintalkFormantFrame) == 8);

} // namespace acme

#include "talker/mac/macintalk_frame_gen.h"

namespace acme {

class MacintalkRenderLoop {
public:
    static constexpr int kSampleRate = 22050;

    static const uint8_t* const cMulTbl;    // 32 x 32
    static const uint8_t* const cSinTbl;    // 17 pages of 64
    static const uint8_t* const cSinTblEnd; // one past page 16
    static const uint8_t* const cNoiTbl;    // 8 tables of 480
    // The V0 set: whole decaying waves read once a period, formant 1 on a wave of its own.
    static const uint8_t* const cV0SinTbl; // 1,024 entries
    static const uint8_t* const cV0F1Tbl;  // 512 entries
    static const uint8_t* const cV0MulTbl; // 32 x 32
    static const uint8_t* const cV0NoiTbl; // 8 tables of 480

    // Takes the line's frames (null for none) and its three voice values.
    void setInitialState(const MacintalkTalkerData* line);
    void setInitialState(const MacintalkFormantFrame* first, uint16_t kept, uint16_t divisor,
                         uint16_t decay);
    void init();
    void initInternal();
    void periodCheck();
    uint8_t renderLoop();

    // Controls the engine sets before each block.
    float pitchFactor = 1.0f;
    float intonationDepth = 1.0f;
    float lengthFactor = 1.0f;

    bool hasEnded() const { return ended && pendingCount == 0; }
    int16_t periodTicksLeft() const { return periodTicks; }
    int16_t frameTicksLeft() const { return frameTicks; }
    int sinePageIndex() const { return static_cast<int>((sinePage - waveStart()) / 64); }
    uint16_t phaseOf(int k) const { return phase[k]; }
    uint16_t phaseBOf(int k) const { return phaseB[k]; }
    uint16_t ampBOf(int k) const { return ampB[k]; }
    uint16_t restartBOf(int k) const { return restartB[k]; }

private:
    void loadFrameValues();
    void frameSetup();
    void frameLoad();
    void advanceOscillators();
    void advanceFormantOne();
    const uint8_t* waveStart() const { return v0Active ? cV0SinTbl : cSinTbl; }
    // Formant k of an oscillator set; in the V0 mode formant 1 reads its own wave.
    uint8_t wave(const uint16_t* ph, const uint16_t* am, int k) const {
        const uint8_t* w = k == 0 && f1Table != nullptr ? f1Table : sinePage;
        return mulTable[am[k] | w[ph[k] >> 4]];
    }
    uint8_t wave(int k) const { return wave(phase, amp, k); }
    uint8_t voicedValue() const;
    void startSecondSetPeriod();
    void restartSecondSet();
    uint8_t renderNoiseV0();
    int computeDecayPeriod() const;
    void startPhases();
    void restartWithinPeriod();

    int16_t frameTicks = 0;
    int16_t periodTicks = 0;
    uint16_t phase[3] = {};
    uint16_t amp[3] = {};
    uint16_t noiseIndex = 0;
    uint16_t noiseAmp = 0;
    bool mixNoise = false;
    const uint8_t* sinePage = nullptr;
    const uint8_t* mulTable = nullptr;
    const uint8_t* noiseTable = nullptr;
    const MacintalkFormantFrame* frame = nullptr;
    uint16_t increment[3] = {};
    uint8_t pitchByte = 0;
    uint8_t noiseByte = 0;
    uint16_t savedNoiseIndex = 0;
    int16_t noiseStep = 1;
    uint16_t prevSample = 128;
    int16_t frameDivisor = 352;
    uint16_t ticksPerFrame = 39;
    uint16_t decaySelect = 0;
    int16_t decayPeriod = 11;
    int16_t decayCount = 11;
    const uint8_t* noiseTables[8] = {};
    bool noiseRun = false;
    bool ended = true;
    int32_t pendingCount = 0;
    uint8_t pending[3] = {128, 128, 128};
    uint16_t keptValue = 0;
    const MacintalkFormantFrame* frameStart = nullptr;
    const uint8_t* f1Table = nullptr;
    bool v0Active = false; // v0Tables as the line started: the tables and phase limits in use
    uint16_t phaseB[3] = {};
    uint16_t ampB[3] = {};
    uint16_t restartB[3] = {};

public:
    // Alternative modes, all off in this voice. restartMode 1 to 10 restarts the phases at a
    // point of every period; a non-zero jitter starts each period at pseudo-random phases.
    int32_t restartMode = 0;
    uint16_t restartTick = 0;
    float jitterOffset = 0.0f;
    float jitterSpread = 0.0f;
    uint32_t randomSeed = 1984;

    // Generator mode: frames come from frameGen instead of the line. The period is
    // (pitch byte x generatorPitchScale) >> 7 in 32.32 fixed point, less one; nothing else sets
    // the scale, so it starts at the value that keeps the pitch byte's meaning in ticks.
    bool generatorMode = false;
    MacintalkFrameGen frameGen;
    MacintalkFormantFrame generatedFrame{};
    uint64_t generatorPitchScale = 128ull << 32;
    float lateLengthFactor = 1.0f;

    // V0 tables, taken when a line starts: phases stop instead of wrapping (formant 1 at 8191,
    // formants 2 and 3 at 16383), the wave does not step, and a noise tick yields four samples of
    // the formant under the noise, counting twice against the frame.
    bool v0Tables = false;

    // Second oscillator set: it runs beside the first with the same increments and restarts
    // each formant at a point of the period that sweeps from period to period; crossfade
    // (65536 = all of it) mixes it into the voiced values.
    bool secondSet = false;
    float sweepRate = 0.0f;
    float sweepPhase[3] = {};
    int32_t crossfade = 0;

    // Fixed scales of the alternative modes; 1.0 in this system.
    float formantFactor = 1.0f;
    float upperFormantFactor = 1.0f;
    float noiseFactor = 1.0f;
    float decayFactor = 1.0f;
};

} // namespace acme
