#pragma once
// The voice compiler's settings: the "voice_cfg.txt" keys, how each value is read and echoed into
// the compile log, and the pitch groups made from the pitch-folder keys.

#include "singer/spectral_analysis.h"

#include <map>
#include <ostream>
#include <string>

namespace acme {

using SettingsMap = std::map<std::string, std::string>;

// Each reads the key's value text into value (which holds the default on entry) and, with a log,
// writes "key=value (default old)".
void check_config(std::ostream* log, const SettingsMap& map, const std::string& key, int& value);
void check_config(std::ostream* log, const SettingsMap& map, const std::string& key, float& value);
void check_config(std::ostream* log, const SettingsMap& map, const std::string& key, double& value);
void check_config(std::ostream* log, const SettingsMap& map, const std::string& key,
                  std::string& value);

// Settings that act only while compiling; the voice keeps the others.
struct CompilerSettingsCv2 {
    double fadeScaler = 0.18;
    int fftWindowType = 2;
    double fftWindowAdjust = 8.0;
    int useBlur = 0;
    float blurBaseLevel = 1.5f, blurSlope = -0.25f; // logged only: the blur ramp is fixed
    float sharpenBaseLevel = -1.5f, sharpenSlope = 0.25f;
    double harmonicAlignmentPhase = 0.25;
    int harmonicAlignmentPartial = 1;
    double harmonicAlignmentDiffPhaseOffset = 0.5;
    int muteDC = 0;
    int usePowerGain = 1;
    float powerGain = 8.0f, powerGainMax = 16.0f;
    int noiseMedianCutWidth = 0, noiseMedianCutBias = 0;
    double pitchTrackMinPitch = 60.0, pitchTrackMaxPitch = 300.0;
    double octaveCheckFactor = 0.5;
    int logPitch = 0;
    float lpcNoiseGain = 1.0f;
};

// Largest values accepted for sizes that allocate per frame or per recording.
constexpr int kMaxWaveDataSize = 8192;
constexpr int kMaxMedianCutWidth = 1000;
// Highest pitch bound of the period tracker.
constexpr double kMaxTrackedPitch = 4000.0;

// The 11-character build date of the banner.
const char* compilerBuildDate();

// Writes the banner (with a log), reads every key in its fixed order into the voice and the
// compiler settings, rounds waveDataSize, reads the pitch-folder lists and builds the pitch
// groups. Values that would divide by zero or index outside a buffer are refused with a log line
// and the default kept.
void readCompilerSettings(std::ostream* log, const SettingsMap& map, SpectralAnalysisCv2& voice,
                          CompilerSettingsCv2& settings);

// The pitch groups of the folder lists in voice.segmenter.pitchSelector.
void buildPitchGroups(PitchSelectorCv2& selector);

} // namespace acme
