/*
 * Fills two destinations from one key/value map: the fields the voice keeps in its
 * SpectralAnalysis, and the compile-only VoiceCompilerSettings. Each value gets its default first
 * and is then handed to check_config together with its key, so the sequence of calls is also the
 * sequence of the log lines. The window type and the wave data size are checked after their lookup
 * and replaced when out of range, with a log line if there is a log.
 */
#include "cantovox/compiler/compiler_settings.h"

#include "cantovox/spectral_analysis.h"
#include "singer/compiler/compiler_settings.h"

#include <cstdio>

namespace acme {

namespace {

// A key read as an int into a field of another integer type.
template <typename Field>
void readInt(std::ostream* log, const SettingsMap& map, const char* key, Field& field, int def) {
    // The default must be in the local before the lookup, because check_config takes no separate
    // default argument.
    int value = def;
    check_config(log, map, key, value);
    field = static_cast<Field>(value);
}

} // namespace

const char* voiceCompilerBuildDate() {
    // The preprocessor fixes this date when this source file is compiled, so a build that reuses
    // its object file keeps the earlier date.
    return __DATE__;
}

void readVoiceCompilerSettings(std::ostream* log, const SettingsMap& map, SpectralAnalysis& v,
                               VoiceCompilerSettings& s) {
    // Resetting first keeps values of an earlier compile out and makes the member initialisers the
    // defaults for the keys read into s.
    s = VoiceCompilerSettings{};
    int floatingPointMode = 0;
    check_config(log, map, "floatingPointMode", floatingPointMode);
    // Any non-zero number, negative ones included, is stored as 1.
    v.floatFrames = floatingPointMode != 0 ? 1 : 0;
    check_config(log, map, "fadeScaler", s.fadeScaler);
    // These three follow the fadeScaler lookup because they scale with it: the default 0.18 gives
    // 0.0036, 0.0072 and 0.0216.
    v.startMargin = 0.02 * s.fadeScaler;
    v.startFade = 0.04 * s.fadeScaler;
    v.formantFade = 0.12 * s.fadeScaler;
    readInt(log, map, "noiseCalcMode", v.noiseCalcMode, 3);
    readInt(log, map, "lowestNoiseHarmonic", v.lowestNoiseHarmonic, 4);
    check_config(log, map, "fftWindowType", s.fftWindowType);
    if (s.fftWindowType != 1 && s.fftWindowType != 2) {
        // Any other type analyses through a window of zeros: a voice that sings nothing.
        if (log != nullptr)
            *log << "Refused fftWindowType " << s.fftWindowType << ": must be 1 or 2; using 2\n";
        s.fftWindowType = 2;
    }
    check_config(log, map, "useBlur", s.useBlur);
    check_config(log, map, "muteDC", s.muteDC);
    check_config(log, map, "usePowerGain", s.usePowerGain);
    check_config(log, map, "powerGain", s.powerGain);
    check_config(log, map, "powerGainMax", s.powerGainMax);
    v.windowSquarify = 8.0f;
    check_config(log, map, "windowSquarify", v.windowSquarify);
    readInt(log, map, "spliceMode", v.spliceMode, 1);
    v.spliceGainMax = 10.0f;
    check_config(log, map, "spliceGainMax", v.spliceGainMax);
    v.spliceGainMin = 0.1f;
    check_config(log, map, "spliceGainMin", v.spliceGainMin);
    readInt(log, map, "lenghtMode", v.lenghtMode, 1);
    v.noiseAngleGain = 1.0f;
    check_config(log, map, "noiseAngleGain", v.noiseAngleGain);
    v.noiseThresholdTestGain = 4.0f;
    check_config(log, map, "noiseThresholdTestGain", v.noiseThresholdTestGain);
    check_config(log, map, "pitchTrackMinPitch", s.pitchTrackMinPitch);
    check_config(log, map, "pitchTrackMaxPitch", s.pitchTrackMaxPitch);
    int useXsampaIds = 1;
    check_config(log, map, "useXsampaIds", useXsampaIds);
    v.useXsampaIds = useXsampaIds != 0 ? 1 : 0;
    readInt(log, map, "usePresetFormants", v.usePresetFormants, 0);
    check_config(log, map, "logPitch", s.logPitch);
    readInt(log, map, "lpcNoise", v.lpcNoise, 0);
    // Keys count from 1 and array slots from 0, so "lpcNoiseSepType1" fills slot 0. Each slot is
    // zeroed before its lookups, as those zeros are the defaults.
    for (int n = 0; n < 4; ++n) {
        char key[32];
        v.lpcNoiseSepType[n] = 0;
        v.lpcNoiseSepFreq[n] = 0.0f;
        v.lpcNoiseSepQ[n] = 0.0f;
        v.lpcNoiseSepGain[n] = 0.0f;
        std::snprintf(key, sizeof key, "lpcNoiseSepType%d", n + 1);
        check_config(log, map, key, v.lpcNoiseSepType[n]);
        std::snprintf(key, sizeof key, "lpcNoiseSepFreq%d", n + 1);
        check_config(log, map, key, v.lpcNoiseSepFreq[n]);
        std::snprintf(key, sizeof key, "lpcNoiseSepQ%d", n + 1);
        check_config(log, map, key, v.lpcNoiseSepQ[n]);
        std::snprintf(key, sizeof key, "lpcNoiseSepGain%d", n + 1);
        check_config(log, map, key, v.lpcNoiseSepGain[n]);
    }
    v.lpcNoiseGain = 1.0f;
    check_config(log, map, "lpcNoiseGain", v.lpcNoiseGain);
    int size = 512;
    check_config(log, map, "waveDataSize", size);
    // The cap is tested before rounding. It is itself a multiple of 32, so rounding up an accepted
    // size cannot exceed it.
    if (size > kMaxVoiceWaveDataSize) {
        if (log != nullptr)
            *log << "Refused waveDataSize " << size << ": at most " << kMaxVoiceWaveDataSize
                 << " values; using 512\n";
        size = 512;
    }
    // Zero, negative and small sizes become 32 here, so the remainder is only taken of positive
    // numbers: 100 leaves 4 and grows by 28 to 128, while 512 stays.
    if (size < 32)
        size = 32;
    else if (size % 32 != 0)
        size += 32 - size % 32;
    v.waveDataSize = size;
}

} // namespace acme
