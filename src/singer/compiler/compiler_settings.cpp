/*
 * Fills the voice and the compile-only settings from a map of text keys. A field first gets its
 * default, check_config then replaces it when the key holds a usable text and logs both values,
 * and for some keys a range test follows that puts a fallback in place. Order matters in two
 * places: fadeScaler is read before the margins whose defaults it scales, and both folder lists
 * are read before buildPitchGroups splits the keys by them.
 */
#include "singer/compiler/compiler_settings.h"

#include "base/number_parse.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace acme {

namespace {

// Returns null for a missing key, which callers can tell apart from a key with empty text. The
// pointer leads into the map and stays good only while that entry does.
const std::string* lookUp(const SettingsMap& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <typename T> void logLine(std::ostream* log, const std::string& key, T now, T old) {
    if (log == nullptr)
        return;
    *log << key << "=" << now << " (default " << old << ")\n";
    log->flush();
}

void refuse(std::ostream* log, const std::string& key, const std::string& reason) {
    if (log == nullptr)
        return;
    *log << "Refused " << key << ": " << reason << "\n";
    log->flush();
}

// Reads an int key into an unsigned field of the voice.
void readUnsigned(std::ostream* log, const SettingsMap& map, const char* key, uint32_t& field,
                  int def) {
    int v = def;
    check_config(log, map, key, v);
    field = static_cast<uint32_t>(v);
}

// Reads pairs numbered from 1 and stops at the first number where either key is missing, so with
// pairs 1, 2 and 4 given the fourth is not reached. Both lists grow together, which keeps a
// folder's name and low key at the same position. The pair that ends the loop is logged too.
void readFolderList(std::ostream* log, const SettingsMap& map, const char* lowKeyName,
                    const char* folderName, std::vector<int32_t>& lowKeys,
                    std::vector<std::string>& folders) {
    lowKeys.clear();
    folders.clear();
    for (int n = 1;; ++n) {
        int low = -1;
        std::string folder;
        check_config(log, map, lowKeyName + std::to_string(n), low);
        check_config(log, map, folderName + std::to_string(n), folder);
        if (low == -1 || folder.empty())
            break;
        lowKeys.push_back(low);
        folders.push_back(folder);
    }
}

// Position of the entry with the greatest low key not above key (earliest among equals); 0 when
// none qualifies.
int folderForKey(const std::vector<int32_t>& lowKeys, int key) {
    // With low keys 0, 60 and 48, key 50 picks position 2 and key 65 picks position 1, so the list
    // need not be sorted.
    int best = -1;
    for (size_t i = 0; i < lowKeys.size(); ++i) {
        const int low = lowKeys[i];
        if (low < 0 || low > key)
            continue;
        if (best < 0 || low > lowKeys[static_cast<size_t>(best)])
            best = static_cast<int>(i);
    }
    // Position 0 is returned for an empty list too, so a result does not prove that the list has
    // such an entry.
    return best < 0 ? 0 : best;
}

} // namespace

void check_config(std::ostream* log, const SettingsMap& map, const std::string& key, int& value) {
    const int old = value;
    if (const std::string* text = lookUp(map, key)) {
        // The leading integer of the text, as "%d" reads it; a value beyond int keeps the default.
        const char* s = text->c_str();
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it, so an old error would otherwise
        // reject a good value.
        errno = 0;
        const long v = std::strtol(s, &end, 10);
        // "12abc" gives 12, while "abc" leaves end at s and keeps the default. The int bounds
        // matter where long is wider than int.
        if (end != s && errno == 0 && v >= INT_MIN && v <= INT_MAX)
            value = static_cast<int>(v);
    }
    logLine(log, key, value, old);
}

void check_config(std::ostream* log, const SettingsMap& map, const std::string& key, float& value) {
    const float old = value;
    if (const std::string* text = lookUp(map, key)) {
        double v = 0.0;
        zelvar::PStringToDouble(text->c_str(), v);
        value = static_cast<float>(v);
    }
    logLine(log, key, static_cast<double>(value), static_cast<double>(old));
}

void check_config(std::ostream* log, const SettingsMap& map, const std::string& key,
                  double& value) {
    const double old = value;
    if (const std::string* text = lookUp(map, key))
        zelvar::PStringToDouble(text->c_str(), value);
    logLine(log, key, value, old);
}

void check_config(std::ostream* log, const SettingsMap& map, const std::string& key,
                  std::string& value) {
    const std::string old = value;
    if (const std::string* text = lookUp(map, key))
        value = *text;
    logLine(log, key, value, old);
}

const char* compilerBuildDate() {
    return __DATE__;
}

// Starts a group at each key where the chosen diphone or loop folder changes. Diphone low keys 0
// and 60 with loop low keys 0 and 48 give groups at keys 0, 48 and 60, holding the folder
// positions (0, 0), (0, 1) and (1, 1).
void buildPitchGroups(PitchSelectorCv2& selector) {
    selector.groups.clear();
    // folderForKey does not return -1, so key 0 opens a group in every case; with both lists empty
    // it is the only one.
    int lastD = -1, lastL = -1;
    for (int k = 0; k < 128; ++k) {
        const int d = folderForKey(selector.diphoneFolderLowKeys, k);
        const int l = folderForKey(selector.loopFolderLowKeys, k);
        if (d != lastD || l != lastL)
            selector.groups.push_back(PitchGroupCv2{d, l, k});
        lastD = d;
        lastL = l;
    }
}

void readCompilerSettings(std::ostream* log, const SettingsMap& map, SpectralAnalysisCv2& v,
                          CompilerSettingsCv2& s) {
    if (log != nullptr) {
        *log << "Zelvar Cantovox voice compiler built " << compilerBuildDate() << "\n"
             << std::string(78, '/') << "\n";
        log->flush();
    }
    int floatingPointMode = 0;
    check_config(log, map, "floatingPointMode", floatingPointMode);
    v.floatFrames = floatingPointMode != 0;

    s = CompilerSettingsCv2{};
    check_config(log, map, "fadeScaler", s.fadeScaler);
    // The default follows the fadeScaler just read: 0.18 gives 0.0036 here, 0.0072 for startFade
    // and 0.0216 for formantFade. Their own keys still override them, while the loop margin and
    // fade have fixed defaults.
    v.startMargin = s.fadeScaler * 0.02;
    check_config(log, map, "startMargin", v.startMargin);
    v.startFade = s.fadeScaler * 0.04;
    check_config(log, map, "startFade", v.startFade);
    v.loopMargin = 0.02;
    check_config(log, map, "loopMargin", v.loopMargin);
    v.loopFade = 0.04;
    check_config(log, map, "loopFade", v.loopFade);
    v.formantFade = s.fadeScaler * 0.12;
    check_config(log, map, "formantFade", v.formantFade);
    readUnsigned(log, map, "noiseCalcMode", v.noiseCalcMode, 3);
    readUnsigned(log, map, "lowestNoiseHarmonic", v.lowestNoiseHarmonic, 4);
    check_config(log, map, "fftWindowType", s.fftWindowType);
    if (s.fftWindowType < 1 || s.fftWindowType > 3) {
        // Any other type analyses through a window of zeros: a voice that sings nothing.
        refuse(log, "fftWindowType", "must be 1, 2 or 3; using 2");
        s.fftWindowType = 2;
    }
    check_config(log, map, "fftWindowAdjust", s.fftWindowAdjust);
    // The negated test also refuses a NaN, for which >= is false.
    if (!(s.fftWindowAdjust >= 1.0)) {
        // Window type 3 divides by it, and below 1 its fade would be longer than the window half.
        refuse(log, "fftWindowAdjust", "must be at least 1; using 8");
        s.fftWindowAdjust = 8.0;
    }
    check_config(log, map, "useBlur", s.useBlur);
    check_config(log, map, "blurBaseLevel", s.blurBaseLevel);
    check_config(log, map, "blurSlope", s.blurSlope);
    check_config(log, map, "sharpenBaseLevel", s.sharpenBaseLevel);
    check_config(log, map, "sharpenSlope", s.sharpenSlope);
    check_config(log, map, "harmonicAlignmentPhase", s.harmonicAlignmentPhase);
    check_config(log, map, "harmonicAlignmentPartial", s.harmonicAlignmentPartial);
    if (s.harmonicAlignmentPartial < 1 || s.harmonicAlignmentPartial > 255) {
        // The alignment divides by the partial number and reads its bin from a 256-bin spectrum.
        refuse(log, "harmonicAlignmentPartial", "must lie between 1 and 255; using 1");
        s.harmonicAlignmentPartial = 1;
    }
    check_config(log, map, "harmonicAlignmentDiffPhaseOffset", s.harmonicAlignmentDiffPhaseOffset);
    check_config(log, map, "muteDC", s.muteDC);
    check_config(log, map, "usePowerGain", s.usePowerGain);
    check_config(log, map, "powerGain", s.powerGain);
    check_config(log, map, "powerGainMax", s.powerGainMax);
    v.windowSquarify = 2.0f;
    check_config(log, map, "windowSquarify", v.windowSquarify);
    v.windowKeytrack = 1.0f;
    check_config(log, map, "windowKeytrack", v.windowKeytrack);
    readUnsigned(log, map, "spliceMode", v.spliceMode, 1);
    v.spliceGainMax = 10.0f;
    check_config(log, map, "spliceGainMax", v.spliceGainMax);
    v.spliceGainMin = 0.1f;
    check_config(log, map, "spliceGainMin", v.spliceGainMin);
    readUnsigned(log, map, "lenghtMode", v.lenghtMode, 1);
    v.noiseAngleGain = 1.0f;
    check_config(log, map, "noiseAngleGain", v.noiseAngleGain);
    v.noiseThresholdTestGain = 4.0f;
    check_config(log, map, "noiseThresholdTestGain", v.noiseThresholdTestGain);
    check_config(log, map, "noiseMedianCutWidth", s.noiseMedianCutWidth);
    if (s.noiseMedianCutWidth > kMaxMedianCutWidth) {
        refuse(log, "noiseMedianCutWidth",
               "must not exceed " + std::to_string(kMaxMedianCutWidth) + "; using 0");
        s.noiseMedianCutWidth = 0;
    }
    check_config(log, map, "noiseMedianCutBias", s.noiseMedianCutBias);
    check_config(log, map, "pitchTrackMinPitch", s.pitchTrackMinPitch);
    check_config(log, map, "pitchTrackMaxPitch", s.pitchTrackMaxPitch);
    // A NaN fails the first comparison and an infinity the second, so neither is accepted as a
    // pitch.
    const auto usablePitch = [](double hz) { return hz > 0.0 && hz <= kMaxTrackedPitch; };
    // Both bounds are replaced even if one is good, since a default beside a kept value could
    // cross it: a minimum of 0 with a maximum of 50 would turn into 60 over 50.
    if (!usablePitch(s.pitchTrackMinPitch) || !usablePitch(s.pitchTrackMaxPitch)) {
        // The tracker divides the rate by them, and where it finds no pitch the lower one gives
        // the period the analysis steps by.
        refuse(log, "pitchTrackMinPitch/pitchTrackMaxPitch",
               "must lie above 0 and at most " +
                   std::to_string(static_cast<int>(kMaxTrackedPitch)) + " Hz; using 60 and 300");
        s.pitchTrackMinPitch = 60.0;
        s.pitchTrackMaxPitch = 300.0;
    }
    check_config(log, map, "octaveCheckFactor", s.octaveCheckFactor);
    int xsampa = 1;
    check_config(log, map, "useXsampaIds", xsampa);
    v.useXsampaIds = xsampa != 0;
    check_config(log, map, "logPitch", s.logPitch);
    readUnsigned(log, map, "lpcNoise", v.lpcNoise, 0);
    // Keys are numbered 1 to 4 and fill slots 0 to 3; each slot is reset first so that nothing
    // stays from an earlier read.
    for (int n = 1; n <= 4; ++n) {
        SpectralAnalysisCv2::NoiseSeparationFilter& f = v.lpcNoiseSep[n - 1];
        f = SpectralAnalysisCv2::NoiseSeparationFilter{};
        const std::string num = std::to_string(n);
        check_config(log, map, "lpcNoiseSepType" + num, f.type);
        check_config(log, map, "lpcNoiseSepFreq" + num, f.frequency);
        check_config(log, map, "lpcNoiseSepQ" + num, f.q);
        check_config(log, map, "lpcNoiseSepGain" + num, f.gain);
        // Type 0 needs no further test. For the others an infinite Q or frequency is above 0, so
        // isfinite has to be asked as well. A refusal clears the type alone and leaves the other
        // numbers as read.
        if (f.type < 0 || f.type > 9) {
            refuse(log, "lpcNoiseSepType" + num, "unknown filter type; the filter passes");
            f.type = 0;
        } else if (f.type != 0 && !(f.q > 0.0f && f.frequency > 0.0f && std::isfinite(f.q) &&
                                    std::isfinite(f.frequency) && std::isfinite(f.gain))) {
            refuse(log, "lpcNoiseSep" + num,
                   "needs a Q and a frequency above 0; the filter passes");
            f.type = 0;
        }
    }
    v.lpcNoiseGain = 1.0f;
    check_config(log, map, "lpcNoiseGain", s.lpcNoiseGain);
    v.lpcNoiseGain = s.lpcNoiseGain;
    readUnsigned(log, map, "formantMode", v.formantMode, 1);
    // Held as an int so that a negative text falls into the below-32 case instead of becoming a
    // huge unsigned size.
    int size = 512;
    check_config(log, map, "waveDataSize", size);
    if (size > kMaxWaveDataSize) {
        refuse(log, "waveDataSize",
               "must not exceed " + std::to_string(kMaxWaveDataSize) + "; using 512");
        size = 512;
    }
    // Rounds up to whole blocks of 32: 500 gives 512, 513 gives 544 and anything below 32 gives
    // 32. The limit test comes first, so adding 31 cannot overflow, and 8192 is itself a multiple
    // of 32, so rounding cannot pass it.
    v.waveDataSize = size < 32 ? 32u : static_cast<uint32_t>((size + 31) / 32 * 32);

    PitchSelectorCv2& sel = v.segmenter.pitchSelector;
    readFolderList(log, map, "diphonePitchLowKey", "diphonePitchFolder", sel.diphoneFolderLowKeys,
                   sel.diphoneFolderNames);
    readFolderList(log, map, "loopPitchLowKey", "loopPitchFolder", sel.loopFolderLowKeys,
                   sel.loopFolderNames);
    buildPitchGroups(sel);

    // Fixed by the compiler.
    v.interpolationMode = 2;
    v.noiseInterpolationMode = 2;
    v.crossfadeShape = 1.0f;
    v.reserved88 = 0.08;
}

} // namespace acme
