#pragma once
// The first-generation voice compiler's settings: the "voice_cfg.txt" keys it reads, in their
// fixed order, each echoed into the compile log with its default. The ones the voice keeps go
// into the database; the others act only while compiling.

#include <map>
#include <ostream>
#include <string>

namespace acme {

class SpectralAnalysis;

struct VoiceCompilerSettings {
    double fadeScaler = 0.18;
    int fftWindowType = 2; // 1 Blackman-Harris, 2 looped period (others are refused)
    int useBlur = 0;
    int muteDC = 0;
    int usePowerGain = 1;
    float powerGain = 8.0f;
    float powerGainMax = 16.0f;
    double pitchTrackMinPitch = 60.0;
    double pitchTrackMaxPitch = 300.0;
    int logPitch = 0;
};

// Largest waveDataSize taken: a frame's values are kept per period of every recording.
constexpr int kMaxVoiceWaveDataSize = 8192;

// The build date of the banner, as "Jan 11 2017".
const char* voiceCompilerBuildDate();

// Reads every key in order (the log gets one "key=value (default d)" line each) into the voice
// and the compile-only settings. waveDataSize is rounded up to a multiple of 32 (at least
// 32); a size above kMaxVoiceWaveDataSize is refused with a log line and 512 kept.
void readVoiceCompilerSettings(std::ostream* log, const std::map<std::string, std::string>& map,
                               SpectralAnalysis& voice, VoiceCompilerSettings& settings);

} // namespace acme
