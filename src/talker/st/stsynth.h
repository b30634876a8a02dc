#pragma once

// The Atari ST voice's synthesiser: three formant sine oscillators restarted every pitch
// period and a 17-bit noise generator, run at a fixed internal clock; every change of the
// integer output is placed into the host-rate stream as a band-limited step.

#include <cstdint>

#include "talker/st/cspeech2.h"

namespace acme::tos {

inline constexpr float kInternalClock = 7979.2207f; // 614,400 / 77 Hz
// The same clock to the precision the tick step is derived with: in single precision the step
// at 48 kHz would come out one unit short.
inline constexpr double kInternalClockHz = 7979.2207;

// Row r: one cycle of a sine whose peak is the output amplitude of level r.
const std::int8_t (&sinetab())[16][256];
// Step kernel: 256 sub-sample phases of 8 taps, each phase summing to 1.
const float (&sinc_kernel())[256][8];

// True for an output rate the synthesiser can run at (finite, 1 kHz to 1 MHz).
bool usable_rate(double rate);

class stsynth {
public:
    stsynth();

    void reset();
    // Ignores a rate that usable_rate refuses.
    void set_outfs(float rate);
    void set_rate(int ticks);
    void setsp(const SP* first, const SP* end, bool);
    // Writes 16 samples. Call only while current() is before end() and done() is false.
    void synth16(float* out);

    const SP* current() const { return cur; }
    const SP* end_frame() const { return endp; }
    bool done() const { return doneFlag; }
    int frame_length() const { return frameLen; }
    std::uint32_t tick_step() const { return tickStep; }
    std::int32_t period() const { return periodTicks; }

    bool pitch_scale_on = false;
    float pitch_factor = 1.0f;
    float pitch_depth = 1.0f;

private:
    void load_frame();
    void derive_from_rates();

    const float (*kernel)[8];
    float acc[264];
    std::uint32_t outPos = 0;
    std::uint32_t tickPos = 0;
    std::uint32_t tickStep = 0;

    const SP* cur = nullptr;
    const SP* endp = nullptr;
    int countdown = 0;
    int frameLen = 79;
    int rate = 79;
    float rateMs = 0;
    bool doneFlag = false;

    std::int32_t periodTicks = 0; // 16.16 ticks
    std::int32_t periodPos = 0;
    std::int32_t pitchUnit = 65536;

    std::uint32_t phase[4] = {};
    std::uint32_t inc[4] = {};
    int row[4] = {};
    std::int32_t mult[4] = {};

    int noiseAmp = 0;
    int noisePeriod = 0;
    std::int32_t noisePhase = 0;
    std::int32_t noiseStep = 1 << 28;
    std::uint32_t lfsr = 3;
    float noiseGain = 0;
    float noiseValue = 0;
    float noiseConst = 0;

    int lastValue = 0;
    float y = 0;
    float outScale = 1.0f;
    float noiseScale = 1.0f;

    float clock = kInternalClock;
    float outRate = 44100.0f;
    float clockRatio = 1.0f;
};

} // namespace acme::tos
