/*
 * Synthesises speech from 8-byte frames, using three table-driven formant oscillators and a noise
 * source. setInitialState must run before init, which resets the state, loads the first frame and
 * starts the first pitch period. After that each renderLoop call returns one sample: a queued one
 * if there is any, otherwise the first of a newly computed tick. Two countdowns steer the sound:
 * frameTicks brings in the next frame, and periodTicks restarts the waves and takes up the current
 * frame's pitch and amplitudes. Where both run out in one tick the frame is loaded first, so the
 * new period uses the new frame.
 */
#include "talker/mac/render_loop.h"

#include <cmath>

#include "talker/mac/macintalk_talker.h"

namespace acme {

void MacintalkRenderLoop::setInitialState(const MacintalkTalkerData* line) {
    // A null pointer is how initInternal recognises a line without frames and ends it at once.
    setInitialState(line->frameList.empty() ? nullptr : line->frameList.data(), line->keptValue,
                    line->frameDivisor, line->decaySelect);
}

void MacintalkRenderLoop::setInitialState(const MacintalkFormantFrame* first, uint16_t kept,
                                          uint16_t divisor, uint16_t decay) {
    frameStart = first;
    keptValue = kept;
    // Clamped before the narrowing cast: 65535 becomes 500, where a bare cast would make it -1.
    frameDivisor = static_cast<int16_t>(divisor > 500 ? 500 : divisor);
    decaySelect = decay;
}

void MacintalkRenderLoop::init() {
    prevSample = 128;
    initInternal();
    // initInternal leaves periodTicks at 0, so this call takes it to -1 and starts the first
    // period. Without it the amplitudes would still be zero on the first tick.
    periodCheck();
}

int MacintalkRenderLoop::computeDecayPeriod() const {
    int d = decaySelect == 0 ? 11 : 8;
    // Rounds to the nearest whole tick: a decayFactor of 0.5 turns 11 into 6. The result can be 0
    // for small factors, which periodCheck raises to 1.
    if (decayFactor != 1.0f)
        d = static_cast<int>(std::floor(decayFactor * static_cast<float>(d) + 0.5f));
    return d;
}

void MacintalkRenderLoop::initInternal() {
    // Set before anything else here, because waveStart and the table choices below depend on it.
    v0Active = v0Tables;
    sinePage = waveStart();
    mulTable = v0Active ? cV0MulTbl : cMulTbl;
    f1Table = v0Active ? cV0F1Tbl : nullptr;
    const uint8_t* noise = v0Active ? cV0NoiTbl : cNoiTbl;
    for (int k = 0; k < 8; ++k)
        noiseTables[k] = noise + 480 * k;
    noiseTable = noiseTables[0];
    frameGen.useTables(v0Active);
    frame = frameStart;
    increment[0] = increment[1] = increment[2] = 0;
    pitchByte = 0;
    noiseByte = 0;
    savedNoiseIndex = 0;
    noiseStep = 1;
    if (frameDivisor > 500)
        frameDivisor = 500;
    if (frameDivisor < 40)
        frameDivisor = 40;
    // With the divisor held to 40..500 this gives 343 down to 27 ticks; the default of 352 gives
    // 39.
    ticksPerFrame = static_cast<uint16_t>(13750 / frameDivisor);
    decayPeriod = static_cast<int16_t>(computeDecayPeriod());
    frameTicks = periodTicks = 0;
    for (int k = 0; k < 3; ++k)
        phase[k] = amp[k] = phaseB[k] = ampB[k] = restartB[k] = 0;
    noiseIndex = noiseAmp = 0;
    mixNoise = noiseRun = ended = false;
    pendingCount = 0;
    pending[0] = pending[1] = pending[2] = 128;
    if (generatorMode) {
        frameGen.generate(generatedFrame);
        frame = &generatedFrame;
    }
    if (frame == nullptr) {
        noiseByte = 0;
        ended = true;
    } else {
        loadFrameValues();
    }
    frameSetup();
}

// Frame load steps 2 to 4: increments, the end mark, the noise byte.
void MacintalkRenderLoop::loadFrameValues() {
    const uint8_t* b = frame->b;
    if (formantFactor == 1.0f && upperFormantFactor == 1.0f) {
        increment[0] = b[0];
        increment[1] = b[1];
        increment[2] = static_cast<uint16_t>(b[2] * 2);
    } else {
        increment[0] = static_cast<uint16_t>(static_cast<float>(b[0]) * formantFactor);
        increment[1] =
            static_cast<uint16_t>(static_cast<float>(b[1]) * formantFactor * upperFormantFactor);
        increment[2] = static_cast<uint16_t>(static_cast<float>(b[2]) * 2.0f * formantFactor *
                                             upperFormantFactor);
    }
    // The increments and noise byte of an end frame are still loaded, but renderLoop returns
    // silence once the queued samples are out.
    if (b[0] & 0x80)
        ended = true;
    noiseByte = b[6];
}

// Frame load steps 5 to 7: noise set-up, pitch byte, frame length.
void MacintalkRenderLoop::frameSetup() {
    // Bit 7 keeps formant 1 sounding under the noise, bits 4 to 6 pick one of the eight tables and
    // the low four bits are the level. For example 0xA5 means mixed, table 2, level 5, so noiseAmp
    // is 160, the start of row 5 in mulTable. The cap of 31 keeps a scaled level inside the 32
    // rows.
    if (noiseByte != 0) {
        if (noiseByte & 0x80)
            mixNoise = true;
        else
            amp[0] = 0;
        int level = noiseByte & 15;
        if (noiseFactor != 1.0f) {
            level = static_cast<int>(std::floor(noiseFactor * static_cast<float>(level) + 0.5f));
            if (level > 31)
                level = 31;
        }
        noiseAmp = static_cast<uint16_t>(level * 32);
        noiseTable = noiseTables[(noiseByte >> 4) & 7];
    }
    pitchByte = frame != nullptr ? frame->b[7] : 128;
    int ticks = ticksPerFrame;
    if (lengthFactor != 1.0f)
        ticks =
            static_cast<int>(std::floor(static_cast<float>(ticksPerFrame) * lengthFactor + 0.5f));
    if (generatorMode && frameGen.isInLateTransition())
        ticks = static_cast<int>(std::floor(static_cast<float>(ticks) * lateLengthFactor + 0.5f));
    // frameTicks is a signed 16-bit countdown, so the length is held to 1..32767; a larger value
    // would turn negative in the cast and end the frame at once.
    if (ticks <= 0)
        ticks = 1;
    if (ticks > 32767)
        ticks = 32767;
    frameTicks = static_cast<int16_t>(ticks);
}

void MacintalkRenderLoop::frameLoad() {
    if (generatorMode) {
        frameGen.generate(generatedFrame);
        frame = &generatedFrame;
        loadFrameValues();
    } else if (frame == nullptr) {
        increment[0] = increment[1] = increment[2] = 0;
        noiseByte = 0;
        ended = true;
    } else {
        // No length is checked here: the list must close with a frame whose first byte has its top
        // bit set. That sets ended, and renderLoop then makes no further loads.
        ++frame;
        loadFrameValues();
    }
    frameSetup();
}

// Counts one tick of the pitch period and starts a new one when the count falls below zero. Zero
// still belongs to the old period, so a count of N lasts N + 1 calls; the scaled branches below
// subtract one for this.
void MacintalkRenderLoop::periodCheck() {
    --periodTicks;
    if (periodTicks >= 0) {
        if (restartMode >= 1 && restartMode <= 10 && periodTicks == restartTick)
            restartWithinPeriod();
        if (secondSet)
            restartSecondSet();
        return;
    }
    startPhases();
    sinePage = waveStart();
    int d = computeDecayPeriod();
    decayPeriod = static_cast<int16_t>(d < 1 ? 1 : d);
    decayCount = decayPeriod;
    int ticks;
    if (generatorMode) {
        // A byte times a 64-bit scale can exceed 64 bits, hence the wide type. Adding half of 2^32
        // rounds to nearest: pitch byte 100 at the default scale gives 100, less one is 99.
        const unsigned __int128 scaled =
            (static_cast<unsigned __int128>(pitchByte) * generatorPitchScale) >> 7;
        const unsigned __int128 rounded = (scaled + (1ull << 31)) >> 32;
        ticks = static_cast<int>(rounded > 32766 ? 32766 : rounded) - 1;
    } else if (pitchFactor == 1.0f && intonationDepth == 1.0f) {
        ticks = pitchByte;
    } else {
        // Stretches the pitch byte's distance from a fixed centre, so a depth of 0 gives a
        // monotone. Byte 100 with depth 2 and pitchFactor 0.5: x is 57.86, twice is 115.72, y is
        // 56.86 and ticks becomes 57.
        const float x =
            (static_cast<float>(pitchByte) * 0.5f - 42.140377f) * intonationDepth + 42.140377f;
        const float twice = 2.0f * x;
        const float y = (twice > 2.0f ? twice : 2.0f) * pitchFactor - 1.0f;
        // Written as a negated test so that a NaN also ends up as 2 and does not reach the integer
        // cast.
        if (!(y >= 2.0f))
            ticks = 2;
        else if (y > 32000.0f)
            ticks = 32000;
        else
            ticks = static_cast<int>(std::floor(y + 0.5f));
    }
    periodTicks = static_cast<int16_t>(ticks < 1 ? 1 : ticks);
    // Multiplying by 32 makes each amplitude a row offset into mulTable, so wave can OR the column
    // in.
    for (int k = 0; k < 3; ++k)
        amp[k] = frame != nullptr ? static_cast<uint16_t>((frame->b[3 + k] & 31) * 32) : 0;
    // The point is given in ticks left, not ticks gone: modes 1 to 3 restart with a quarter of the
    // period left, 4 to 7 with half, 8 to 10 with three quarters. With 80 ticks, mode 5 restarts
    // at 40.
    if (restartMode != 0)
        restartTick = static_cast<uint16_t>((((restartMode >> 2) + 1) * periodTicks) >> 2);
    if (secondSet)
        startSecondSetPeriod();
}

// Moves each formant's restart point of the second set by its own rate, so the three restarts
// drift through the period at different speeds.
void MacintalkRenderLoop::startSecondSetPeriod() {
    static constexpr float kRates[3] = {0.011f, -0.02532f, -0.01754f};
    for (int k = 0; k < 3; ++k) {
        float s = sweepPhase[k] + sweepRate * kRates[k];
        // Wraps into 0..1 for negative rates too: -0.02532 becomes 0.97468.
        s -= std::floor(s);
        if (!(s >= 0.0f && s < 1.0f)) // rounding at the wrap, or a rate that is not finite
            s = 0.0f;
        sweepPhase[k] = s;
        const float into = static_cast<float>(periodTicks) * s;
        const int offset = static_cast<int>(into) & 0xFFFF;
        // periodTicks counts down and is first compared at one below its starting value. In a
        // period of 100, a sweep of 0.97468 gives offset 97 and a restart with 2 ticks left.
        const int at = periodTicks - 1 - offset;
        restartB[k] = static_cast<uint16_t>(at < 0 ? 0 : at);
    }
}

void MacintalkRenderLoop::restartSecondSet() {
    for (int k = 0; k < 3; ++k)
        if (periodTicks == restartB[k]) {
            phaseB[k] = 0;
            // Until its first restart a formant of this set has zero amplitude, and each restart
            // takes the amplitude of the frame playing at that moment.
            ampB[k] = frame != nullptr ? static_cast<uint16_t>((frame->b[3 + k] & 31) * 32) : 0;
        }
}

void MacintalkRenderLoop::startPhases() {
    if (jitterOffset == 0.0f && jitterSpread == 0.0f) {
        phase[0] = phase[1] = phase[2] = 0;
        return;
    }
    const int offset = static_cast<int>(std::floor(0.5f + jitterOffset * 256.0f));
    for (int k = 0; k < 3; ++k) {
        // The top ten bits of the seed give 0..1023, centred by taking off 512. With r 768,
        // jitterSpread 0.5 and jitterOffset 0.25, the phase is 128 + 64 = 192. The seed steps once
        // per formant, so each gets its own value and the same seed repeats the same sequence.
        const auto r = static_cast<float>(randomSeed >> 22);
        const int spread = static_cast<int>(std::floor((r - 512.0f) * jitterSpread + 0.5f));
        phase[k] = static_cast<uint16_t>((spread + offset) & 1023);
        randomSeed = randomSeed * 1103515245u + 12345u;
    }
}

void MacintalkRenderLoop::restartWithinPeriod() {
    switch (restartMode) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
        // These modes also go back to the first wave page and a full decay count; the others move
        // only the phases.
        sinePage = waveStart();
        decayCount = decayPeriod;
        break;
    default:
        break;
    }
    static constexpr uint16_t kMiddle[3] = {512, 512, 512};
    static constexpr uint16_t kFirst[3] = {78, 881, 122};
    static constexpr uint16_t kSecond[3] = {635, 127, 207};
    const uint16_t* set = kFirst;
    if (restartMode == 7 || restartMode == 8)
        set = kMiddle;
    else if (restartMode == 3 || restartMode == 5)
        set = kSecond;
    for (int k = 0; k < 3; ++k)
        phase[k] = set[k];
}

namespace {

// A V0 phase stops at the end of its wave: formant 1's wave has 512 entries, the others 1,024.
uint16_t stopAt(uint16_t phase, uint16_t increment, int k) {
    // wave drops the low four bits of a phase, so these limits read entries 511 and 1,023, the
    // last of each wave. The sum is made in int so that it cannot wrap before the comparison.
    const int limit = k == 0 ? 8191 : 16383;
    const int p = phase + increment;
    return static_cast<uint16_t>(p > limit ? limit : p);
}

} // namespace

void MacintalkRenderLoop::advanceOscillators() {
    if (v0Active) {
        for (int k = 0; k < 3; ++k)
            phase[k] = stopAt(phase[k], increment[k], k);
        if (secondSet)
            for (int k = 0; k < 3; ++k)
                phaseB[k] = stopAt(phaseB[k], increment[k], k);
        if (--decayCount == 0) // the wave itself decays: no page step
            decayCount = decayPeriod;
        return;
    }
    // Ten bits of phase, four of them a fraction, cycle through the 64 entries of one page.
    for (int k = 0; k < 3; ++k)
        phase[k] = static_cast<uint16_t>((phase[k] + increment[k]) & 1023);
    if (secondSet)
        for (int k = 0; k < 3; ++k)
            phaseB[k] = static_cast<uint16_t>((phaseB[k] + increment[k]) & 1023);
    if (--decayCount == 0) {
        // Steps on to the next page but stays on the last one. With a decayPeriod of 11, page 16
        // is reached after 176 ticks, unless a new period returns to page 0 sooner.
        if (sinePage + 64 < cSinTblEnd)
            sinePage += 64;
        decayCount = decayPeriod;
    }
}

// Formant 1 alone, half-way through a V0 noise tick.
void MacintalkRenderLoop::advanceFormantOne() {
    phase[0] = stopAt(phase[0], increment[0], 0);
    if (secondSet)
        phaseB[0] = stopAt(phaseB[0], increment[0], 0);
}

uint8_t MacintalkRenderLoop::voicedValue() const {
    // The byte cast works modulo 256, where subtracting 128 equals adding it: three zero table
    // values give 128, which is silence.
    const auto v = static_cast<uint8_t>(wave(0) + wave(1) + wave(2) - 128);
    if (!secondSet)
        return v;
    const auto v2 = static_cast<uint8_t>(wave(phaseB, ampB, 0) + wave(phaseB, ampB, 1) +
                                         wave(phaseB, ampB, 2) - 128);
    // 64-bit: any crossfade value times a difference of up to 255 fits.
    const int64_t mixed = v + ((static_cast<int64_t>(v2 - v) * crossfade) >> 16);
    return static_cast<uint8_t>(mixed & 0xFF);
}

// A V0 noise tick takes no samples from the noise tables: it sounds formant 1 (with mixNoise)
// or silence at two points, half a tick apart, and glides to each, so one tick yields four
// samples and counts as two ticks of the frame (and of the period while formant 1 runs).
uint8_t MacintalkRenderLoop::renderNoiseV0() {
    if (!noiseRun) {
        amp[1] = amp[2] = 0;
        noiseIndex = savedNoiseIndex;
    }
    const auto first = static_cast<uint8_t>(mixNoise ? 128 + wave(0) : 128);
    if (mixNoise)
        advanceFormantOne();
    const auto second = static_cast<uint8_t>(mixNoise ? 128 + wave(0) : 128);
    // The averages are the glides: from prevSample 128 with first 140 and second 150, the four
    // samples are 134, 140, 145 and 150.
    const auto out = static_cast<uint8_t>((prevSample + first) >> 1);
    pending[0] = first;
    pending[1] = static_cast<uint8_t>((first + second) >> 1);
    pending[2] = second;
    pendingCount = 3;
    prevSample = second;
    amp[1] = amp[2] = 0;
    noiseIndex = static_cast<uint16_t>(noiseIndex + noiseStep);
    if (noiseIndex == 0 || noiseIndex == 479)
        noiseStep = static_cast<int16_t>(-noiseStep);
    frameTicks = static_cast<int16_t>(frameTicks - 2);
    if (mixNoise) {
        savedNoiseIndex = noiseIndex;
        advanceOscillators();
        if (frameTicks < 0)
            frameLoad();
        // Two calls, because the four samples span two ticks of the period.
        periodCheck();
        periodCheck();
        noiseRun = false;
    } else if (frameTicks >= 0) {
        noiseRun = true;
    } else {
        savedNoiseIndex = noiseIndex;
        frameLoad();
        periodCheck();
        noiseRun = false;
    }
    return out;
}

uint8_t MacintalkRenderLoop::renderLoop() {
    // Queued samples go out before ended is looked at, so the last tick of a line is heard in
    // full.
    if (pendingCount > 0) {
        const uint8_t out = pending[0];
        pending[0] = pending[1];
        pending[1] = pending[2];
        --pendingCount;
        return out;
    }
    if (ended)
        return 128;
    if (noiseByte == 0) {
        const uint8_t v = voicedValue();
        mixNoise = false;
        // Each voiced tick gives the midpoint from the previous value, then the value itself: 128
        // followed by 140 yields 134 and 140.
        const uint8_t first = static_cast<uint8_t>((v + prevSample) >> 1);
        pending[0] = v;
        pendingCount = 1;
        prevSample = v;
        advanceOscillators();
        if (--frameTicks < 0)
            frameLoad();
        periodCheck();
        noiseRun = false;
        return first;
    }
    if (v0Active)
        return renderNoiseV0();
    if (!noiseRun) {
        // Formants 2 and 3 stay silent after the noise as well, until periodCheck refills their
        // amplitudes at a period start.
        amp[1] = amp[2] = 0;
        noiseIndex = savedNoiseIndex;
    }
    const int base = mixNoise ? 128 + wave(0) : 128;
    // One noise byte holds two 4-bit samples, low half first. Doubling picks an even column: 0x3A
    // with noiseAmp 160 reads mulTable entries 180 and 166.
    const uint8_t n = noiseTable[noiseIndex];
    const uint8_t first = static_cast<uint8_t>(mulTable[noiseAmp | ((n & 15) * 2)] + base);
    pending[0] = static_cast<uint8_t>(mulTable[noiseAmp | ((n >> 4) * 2)] + base);
    pendingCount = 1;
    amp[1] = amp[2] = 0;
    noiseIndex = static_cast<uint16_t>(noiseIndex + noiseStep);
    // Turns round at both ends, so the table is read forwards, then backwards, and the index stays
    // within its 480 entries.
    if (noiseIndex == 0 || noiseIndex == 479)
        noiseStep = static_cast<int16_t>(-noiseStep);
    if (mixNoise) {
        savedNoiseIndex = noiseIndex;
        advanceOscillators();
        if (--frameTicks < 0)
            frameLoad();
        periodCheck();
        noiseRun = false;
    } else if (--frameTicks >= 0) {
        // In pure noise the oscillators and the period countdown stand still until the frame is
        // used up; noiseRun lets the next tick skip the set-up and carry on from noiseIndex.
        noiseRun = true;
    } else {
        savedNoiseIndex = noiseIndex;
        frameLoad();
        periodCheck();
        noiseRun = false;
    }
    return first;
}

} // namespace acme
