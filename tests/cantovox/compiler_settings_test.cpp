// The first-generation compiler's "voice_cfg.txt" keys: their order in the log, their defaults
// (several differ from the second generation's) and the frame size rounding.
#include "cantovox/compiler/compiler_settings.h"
#include "cantovox/spectral_analysis.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace acme {
namespace {

// Feeds key and value pairs to readVoiceCompilerSettings and checks both of its outputs: the log,
// which has one line per known key in a fixed order, and the values spread over the voice and the
// settings struct. The log is split into lines so that position, key name and printed default can
// be checked separately. Separate tests cover an empty set of pairs, values that override or
// cannot be read, and the rounding of the frame size.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline yields no extra empty string after a final newline, so the number of lines equals
    // the number of logged keys.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(Gen1CompilerSettings, DefaultsAreLoggedInTableOrder) {
    SpectralAnalysis voice;
    VoiceCompilerSettings settings;
    std::ostringstream log;
    // With no pairs given, what follows is purely defaults, so each value in the log is also its
    // printed default.
    readVoiceCompilerSettings(&log, {}, voice, settings);
    const std::vector<std::string> got = lines(log.str());
    const std::vector<std::string> keys = {"floatingPointMode",
                                           "fadeScaler",
                                           "noiseCalcMode",
                                           "lowestNoiseHarmonic",
                                           "fftWindowType",
                                           "useBlur",
                                           "muteDC",
                                           "usePowerGain",
                                           "powerGain",
                                           "powerGainMax",
                                           "windowSquarify",
                                           "spliceMode",
                                           "spliceGainMax",
                                           "spliceGainMin",
                                           "lenghtMode",
                                           "noiseAngleGain",
                                           "noiseThresholdTestGain",
                                           "pitchTrackMinPitch",
                                           "pitchTrackMaxPitch",
                                           "useXsampaIds",
                                           "usePresetFormants",
                                           "logPitch",
                                           "lpcNoise"};
    // 23 named keys, four filters of four keys and two closing keys: 23 + 16 + 2 = 41. It is an
    // assertion because the indexing below would run past the end of a shorter log.
    ASSERT_EQ(got.size(), 41u) << log.str();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(got[i].substr(0, got[i].find('=')), keys[i]) << i;
    for (int n = 1; n <= 4; ++n) {
        const size_t at = keys.size() + 4 * static_cast<size_t>(n - 1);
        EXPECT_EQ(got[at], "lpcNoiseSepType" + std::to_string(n) + "=0 (default 0)");
        EXPECT_EQ(got[at + 1], "lpcNoiseSepFreq" + std::to_string(n) + "=0 (default 0)");
        EXPECT_EQ(got[at + 2], "lpcNoiseSepQ" + std::to_string(n) + "=0 (default 0)");
        EXPECT_EQ(got[at + 3], "lpcNoiseSepGain" + std::to_string(n) + "=0 (default 0)");
    }
    EXPECT_EQ(got[0], "floatingPointMode=0 (default 0)");
    EXPECT_EQ(got[1], "fadeScaler=0.18 (default 0.18)");
    EXPECT_EQ(got[10], "windowSquarify=8 (default 8)");
    EXPECT_EQ(got[39], "lpcNoiseGain=1 (default 1)");
    EXPECT_EQ(got[40], "waveDataSize=512 (default 512)");

    // What the voice keeps: 8-bit frames, fades from fadeScaler 0.18, squarify 8 (the second
    // generation's default is 2), X-SAMPA labels.
    EXPECT_EQ(voice.floatFrames, 0);
    // fadeScaler is not compared as a field of its own; it appears as a factor in three times:
    // 0.0036, 0.0072 and 0.0216.
    EXPECT_DOUBLE_EQ(voice.startMargin, 0.02 * 0.18);
    EXPECT_DOUBLE_EQ(voice.startFade, 0.04 * 0.18);
    EXPECT_DOUBLE_EQ(voice.formantFade, 0.12 * 0.18);
    EXPECT_EQ(voice.noiseCalcMode, 3);
    EXPECT_EQ(voice.lowestNoiseHarmonic, 4);
    EXPECT_FLOAT_EQ(voice.windowSquarify, 8.0f);
    EXPECT_EQ(voice.spliceMode, 1u);
    EXPECT_FLOAT_EQ(voice.spliceGainMax, 10.0f);
    EXPECT_FLOAT_EQ(voice.spliceGainMin, 0.1f);
    EXPECT_EQ(voice.lenghtMode, 1u);
    EXPECT_EQ(voice.useXsampaIds, 1);
    EXPECT_EQ(voice.lpcNoise, 0u);
    EXPECT_EQ(voice.waveDataSize, 512);
    // These go to the settings struct, not to the voice, so a caller has to keep both objects to
    // see the whole configuration.
    EXPECT_EQ(settings.fftWindowType, 2);
    EXPECT_EQ(settings.usePowerGain, 1);
    EXPECT_FLOAT_EQ(settings.powerGain, 8.0f);
    EXPECT_FLOAT_EQ(settings.powerGainMax, 16.0f);
    EXPECT_DOUBLE_EQ(settings.pitchTrackMinPitch, 60.0);
    EXPECT_DOUBLE_EQ(settings.pitchTrackMaxPitch, 300.0);
}

TEST(Gen1CompilerSettings, ValuesFromTheFile) {
    SpectralAnalysis voice;
    VoiceCompilerSettings settings;
    std::ostringstream log;
    // The pairs are not in table order, and one of them is no known key.
    readVoiceCompilerSettings(&log,
                              {{"fadeScaler", "0.5"},
                               {"floatingPointMode", "1"},
                               {"useXsampaIds", "7"},
                               {"lpcNoiseSepFreq3", "1200"},
                               {"lpcNoiseSepType3", "2"},
                               {"windowSquarify", "x"},
                               {"startMargin", "0.3"}},
                              voice, settings);
    // 0.02 × 0.5 from fadeScaler, untouched by the 0.3 given under startMargin.
    EXPECT_DOUBLE_EQ(voice.startMargin, 0.01) << "startMargin is no key of this generation";
    EXPECT_DOUBLE_EQ(voice.startFade, 0.02);
    EXPECT_DOUBLE_EQ(voice.formantFade, 0.06);
    EXPECT_EQ(voice.floatFrames, 1);
    EXPECT_EQ(voice.useXsampaIds, 1) << "stored as a flag";
    // Key names count filters from 1 and the arrays from 0, so suffix 3 lands in element 2.
    EXPECT_EQ(voice.lpcNoiseSepType[2], 2);
    EXPECT_FLOAT_EQ(voice.lpcNoiseSepFreq[2], 1200.0f);
    // The default of 8 is not restored when the text is no number, unlike a key that is left out.
    EXPECT_FLOAT_EQ(voice.windowSquarify, 0.0f) << "an unreadable float reads as 0";
    // The log shows the value in use beside the default, so an override can be told from an
    // untouched key.
    EXPECT_NE(log.str().find("lpcNoiseSepFreq3=1200 (default 0)\n"), std::string::npos);
    // An unknown key is ignored without a trace in the log.
    EXPECT_EQ(log.str().find("startMargin"), std::string::npos);
}

TEST(Gen1CompilerSettings, WaveDataSizeRounding) {
    // Sizes round up, not to the nearest: 33 becomes 64. Anything below 32, even a negative
    // number, becomes 32. 8192 is kept, but 100000 falls back to the default 512 instead of being
    // cut to a maximum.
    const std::pair<const char*, int> cases[] = {
        {"20", 32},   {"-5", 32},     {"32", 32},     {"33", 64},
        {"512", 512}, {"1024", 1024}, {"8192", 8192}, {"100000", 512},
    };
    for (const auto& [text, size] : cases) {
        // A new voice for each case, so a size left by the case before cannot make this one pass.
        SpectralAnalysis voice;
        VoiceCompilerSettings settings;
        std::ostringstream log;
        readVoiceCompilerSettings(&log, {{"waveDataSize", text}}, voice, settings);
        EXPECT_EQ(voice.waveDataSize, size) << text;
    }
}

} // namespace
} // namespace acme
