#pragma once
// The check a load makes that every value a voice takes from its database is a finite number. A
// value that is not (a damaged file, or one compiled from samples far past full scale) turns
// into NaN in the output, which a WAV writer turns into full scale. Each finder names where the
// first such value is, the way a user reads it ("the pitch of frame 12"), or gives "" when there
// is none. Both singers' loaders use them on what they loaded.

#include "singer/phoneme_keys.h"
#include "singer/wave_bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace acme {

struct NamedSetting {
    const char* name;
    double value;
};

// "the setting NAME".
std::string nonFiniteSetting(std::initializer_list<NamedSetting> settings);

// A phoneme's formants (only when given: others are the neutral set), noise value and loop.
std::string nonFinitePhonemeValue(const PhonemeKey& key, const SFormants& formants,
                                  double loopStart, double loopEnd);

// A diphone's start and end times.
std::string nonFiniteDiphoneValue(const SegmentKey& key, double start, double end);

// A frame's time, pitch and noise limit, and its LPC gain when lpcGain is given.
std::string nonFiniteFrameValue(size_t index, double time, float pitch, float noiseLimit,
                                const float* lpcGain);

// The floats the frames read from the wave data: frame i's run starts at byte startOf(i) and
// holds count floats, its spectrum for float frames, its block scales for 8-bit frames (whose
// bytes are always finite). A run that ends past the data is skipped: the frame checks refuse
// it. However the frames share or order their data, no byte is read more than four times.
std::string nonFiniteFrameData(const WaveBytes& data, size_t frameCount,
                               const std::function<uint64_t(size_t)>& startOf, uint64_t count,
                               bool floatFrames);

// The same for a voice's frames as stored: data offsets in floats for float frames, in bytes for
// 8-bit frames, whose block scales follow their waveDataSize bytes.
template <class Frame>
std::string nonFiniteFrameData(const WaveBytes& data, const std::vector<Frame>& frames,
                               bool floatFrames, uint64_t waveDataSize) {
    const auto startOf = [&](size_t i) -> uint64_t {
        const uint64_t offset = static_cast<uint32_t>(frames[i].dataOffset);
        return floatFrames ? offset * 4 : offset + waveDataSize;
    };
    return nonFiniteFrameData(data, frames.size(), startOf,
                              floatFrames ? waveDataSize : waveDataSize / 32, floatFrames);
}

} // namespace acme
