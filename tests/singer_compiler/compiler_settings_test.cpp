// The compiler's settings: value parsing, the settings block of the compile log, pitch groups
// and the refusal of values the analysis cannot use.
#include "singer/compiler/compiler_settings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace acme {
namespace {

// Feeds settings maps to readCompilerSettings and checks both the log text it writes and the
// fields it fills in the voice and settings structs. settingsLog runs one read with a string
// stream as the log and returns the text, while the results stay in the two references; tests that
// need no text pass nullptr as the log instead. Each case starts from freshly constructed structs,
// so no value carries over between reads. Log and struct can differ for the same key: waveDataSize
// 100 is logged as 100 but stored as 128.
std::string settingsLog(const SettingsMap& map, SpectralAnalysisCv2& voice,
                        CompilerSettingsCv2& settings) {
    std::ostringstream log;
    readCompilerSettings(&log, map, voice, settings);
    return log.str();
}

// Every key of an empty settings file, in reading order, with value and default equal.
constexpr char kDefaultBlock[] = R"(Zelvar Cantovox voice compiler built DATE_MASKED
//////////////////////////////////////////////////////////////////////////////
floatingPointMode=0 (default 0)
fadeScaler=0.18 (default 0.18)
startMargin=0.0036 (default 0.0036)
startFade=0.0072 (default 0.0072)
loopMargin=0.02 (default 0.02)
loopFade=0.04 (default 0.04)
formantFade=0.0216 (default 0.0216)
noiseCalcMode=3 (default 3)
lowestNoiseHarmonic=4 (default 4)
fftWindowType=2 (default 2)
fftWindowAdjust=8 (default 8)
useBlur=0 (default 0)
blurBaseLevel=1.5 (default 1.5)
blurSlope=-0.25 (default -0.25)
sharpenBaseLevel=-1.5 (default -1.5)
sharpenSlope=0.25 (default 0.25)
harmonicAlignmentPhase=0.25 (default 0.25)
harmonicAlignmentPartial=1 (default 1)
harmonicAlignmentDiffPhaseOffset=0.5 (default 0.5)
muteDC=0 (default 0)
usePowerGain=1 (default 1)
powerGain=8 (default 8)
powerGainMax=16 (default 16)
windowSquarify=2 (default 2)
windowKeytrack=1 (default 1)
spliceMode=1 (default 1)
spliceGainMax=10 (default 10)
spliceGainMin=0.1 (default 0.1)
lenghtMode=1 (default 1)
noiseAngleGain=1 (default 1)
noiseThresholdTestGain=4 (default 4)
noiseMedianCutWidth=0 (default 0)
noiseMedianCutBias=0 (default 0)
pitchTrackMinPitch=60 (default 60)
pitchTrackMaxPitch=300 (default 300)
octaveCheckFactor=0.5 (default 0.5)
useXsampaIds=1 (default 1)
logPitch=0 (default 0)
lpcNoise=0 (default 0)
lpcNoiseSepType1=0 (default 0)
lpcNoiseSepFreq1=0 (default 0)
lpcNoiseSepQ1=0 (default 0)
lpcNoiseSepGain1=0 (default 0)
lpcNoiseSepType2=0 (default 0)
lpcNoiseSepFreq2=0 (default 0)
lpcNoiseSepQ2=0 (default 0)
lpcNoiseSepGain2=0 (default 0)
lpcNoiseSepType3=0 (default 0)
lpcNoiseSepFreq3=0 (default 0)
lpcNoiseSepQ3=0 (default 0)
lpcNoiseSepGain3=0 (default 0)
lpcNoiseSepType4=0 (default 0)
lpcNoiseSepFreq4=0 (default 0)
lpcNoiseSepQ4=0 (default 0)
lpcNoiseSepGain4=0 (default 0)
lpcNoiseGain=1 (default 1)
formantMode=1 (default 1)
waveDataSize=512 (default 512)
diphonePitchLowKey1=-1 (default -1)
diphonePitchFolder1= (default )
loopPitchLowKey1=-1 (default -1)
loopPitchFolder1= (default )
)";

// The comparison is exact, so a key that is added, moved or given another default in the reader
// fails here until kDefaultBlock is changed with it.
TEST(CompilerSettings, EmptyFileGivesTheGoldenBlock) {
    SpectralAnalysisCv2 voice;
    CompilerSettingsCv2 settings;
    std::string log = settingsLog({}, voice, settings);
    const std::string date = compilerBuildDate();
    // The length check also rules out an empty date, which find would report at position 0 and so
    // let the mask be inserted in front of the log.
    ASSERT_EQ(date.size(), 11u);
    const size_t at = log.find(date);
    ASSERT_NE(at, std::string::npos);
    // The build date changes from build to build, so it is swapped for the fixed text that
    // kDefaultBlock carries.
    log.replace(at, date.size(), "DATE_MASKED");
    EXPECT_EQ(log, kDefaultBlock);
    EXPECT_EQ(voice.waveDataSize, 512u);
    EXPECT_TRUE(voice.useXsampaIds);
    // The next three values have no line in the logged block, so they are checked on the fields.
    EXPECT_EQ(voice.interpolationMode, 2u);
    EXPECT_EQ(voice.noiseInterpolationMode, 2u);
    EXPECT_FLOAT_EQ(voice.crossfadeShape, 1.0f);
    // Without folder keys there is still one group, starting at key 0, so the list of groups is
    // not left empty.
    ASSERT_EQ(voice.segmenter.pitchSelector.groups.size(), 1u);
    EXPECT_EQ(voice.segmenter.pitchSelector.groups[0], (PitchGroupCv2{0, 0, 0}));
}

struct ValueCase {
    const char* key;
    const char* text;
    const char* logged; // the key's log line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueCase. Without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.key << "=" << c.text;
}

class SettingValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SettingValues, AreReadAsTheirTypeReads) {
    const ValueCase& c = GetParam();
    SpectralAnalysisCv2 voice;
    CompilerSettingsCv2 settings;
    const std::string log = settingsLog({{c.key, c.text}}, voice, settings);
    // The newlines on both sides make the match a whole line, so a longer key with the same ending
    // or extra text after the default does not pass. The block's heading comes first, so even the
    // first key has a newline before it.
    EXPECT_NE(log.find(std::string("\n") + c.logged + "\n"), std::string::npos)
        << c.key << "=" << c.text << "\n"
        << log;
}

// Numbers are read up to the first character that does not fit, so "12ab" gives 12 and "1.5x"
// gives 1.5. Text with no number at all depends on the type: "abc" leaves the int noiseCalcMode at
// its default 3 but sets the float powerGain to 0. Values are logged in the stream's short form,
// hence 1e-05 for 0.00001.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingValues,
    ::testing::Values(
        // Floats take an empty text as 0; doubles and ints keep their default.
        ValueCase{"powerGain", "", "powerGain=0 (default 8)"},
        ValueCase{"fadeScaler", "", "fadeScaler=0.18 (default 0.18)"},
        ValueCase{"noiseCalcMode", "", "noiseCalcMode=3 (default 3)"},
        ValueCase{"noiseCalcMode", "12ab", "noiseCalcMode=12 (default 3)"},
        ValueCase{"noiseCalcMode", "abc", "noiseCalcMode=3 (default 3)"},
        ValueCase{"powerGain", "abc", "powerGain=0 (default 8)"},
        ValueCase{"powerGain", "1.5x", "powerGain=1.5 (default 8)"},
        ValueCase{"fadeScaler", "0.2", "fadeScaler=0.2 (default 0.18)"},
        ValueCase{"startFade", "0.01", "startFade=0.01 (default 0.0072)"},
        ValueCase{"octaveCheckFactor", "0.00001", "octaveCheckFactor=1e-05 (default 0.5)"},
        ValueCase{"waveDataSize", "100", "waveDataSize=100 (default 512)"},
        ValueCase{"diphonePitchFolder1", "x", "diphonePitchFolder1=x (default )"}));

// Blocks are 32 values long and at least one is kept. 100 needs four blocks and becomes 128, 33
// just misses one block and becomes 64, and 64 stays as it is. 0 and -5 both end at 32, so a
// negative value must not wrap round to a huge unsigned size.
TEST(CompilerSettings, WaveDataSizeIsRoundedUpToWholeBlocks) {
    const std::pair<const char*, uint32_t> cases[] = {{"100", 128}, {"31", 32}, {"0", 32},
                                                      {"-5", 32},   {"64", 64}, {"33", 64}};
    for (const auto& [text, size] : cases) {
        SpectralAnalysisCv2 voice;
        CompilerSettingsCv2 settings;
        readCompilerSettings(nullptr, {{"waveDataSize", text}}, voice, settings);
        EXPECT_EQ(voice.waveDataSize, size) << text;
    }
}

// Three defaults are a base length times fadeScaler: startMargin 0.02, startFade 0.04 and
// formantFade 0.12. At the default 0.18 that gives the 0.0036, 0.0072 and 0.0216 of kDefaultBlock,
// and at 0.5 the values below.
TEST(CompilerSettings, FadeScalerScalesTheFadeDefaults) {
    SpectralAnalysisCv2 voice;
    CompilerSettingsCv2 settings;
    readCompilerSettings(nullptr, {{"fadeScaler", "0.5"}}, voice, settings);
    EXPECT_DOUBLE_EQ(voice.startMargin, 0.01);
    EXPECT_DOUBLE_EQ(voice.startFade, 0.02);
    // The loop lengths do not follow fadeScaler and keep the defaults they have at 0.18.
    EXPECT_DOUBLE_EQ(voice.loopMargin, 0.02);
    EXPECT_DOUBLE_EQ(voice.loopFade, 0.04);
    EXPECT_DOUBLE_EQ(voice.formantFade, 0.06);
}

TEST(CompilerSettings, PitchGroupsFromFolderKeys) {
    SpectralAnalysisCv2 voice;
    CompilerSettingsCv2 settings;
    const std::string log = settingsLog({{"diphonePitchLowKey1", "0"},
                                         {"diphonePitchFolder1", "a"},
                                         {"diphonePitchLowKey2", "60"},
                                         {"diphonePitchFolder2", "b"},
                                         {"loopPitchLowKey1", "0"},
                                         {"loopPitchFolder1", "c"},
                                         {"loopPitchLowKey2", "48"},
                                         {"loopPitchFolder2", "d"}},
                                        voice, settings);
    const PitchSelectorCv2& sel = voice.segmenter.pitchSelector;
    // Each group is a diphone folder index, a loop folder index and the lowest key it serves. The
    // low keys of both lists are merged in rising order: key 0 starts with a and c, at 48 only the
    // loops move on to d, and at 60 the diphones move on to b.
    EXPECT_EQ(sel.groups, (std::vector<PitchGroupCv2>{{0, 0, 0}, {0, 1, 48}, {1, 1, 60}}));
    // The group indices count from 0 into this list, while the setting keys count from 1. The
    // empty pair that ends the list is not stored.
    EXPECT_EQ(sel.diphoneFolderNames, (std::vector<std::string>{"a", "b"}));
    // The pair that ends each list is logged too.
    EXPECT_NE(log.find("diphonePitchLowKey3=-1 (default -1)\ndiphonePitchFolder3= (default )\n"
                       "loopPitchLowKey1=0 (default -1)"),
              std::string::npos);
}

// A low key of -1 makes the first pair incomplete even though it names a folder, so the complete
// second pair is not used either.
TEST(CompilerSettings, FolderListsEndAtTheFirstIncompletePair) {
    SpectralAnalysisCv2 voice;
    CompilerSettingsCv2 settings;
    const std::string log = settingsLog({{"diphonePitchLowKey1", "-1"},
                                         {"diphonePitchFolder1", "low"},
                                         {"diphonePitchLowKey2", "60"},
                                         {"diphonePitchFolder2", "high"}},
                                        voice, settings);
    EXPECT_TRUE(voice.segmenter.pitchSelector.diphoneFolderNames.empty());
    // The missing log line shows that reading stopped at the first pair, rather than that the
    // second was read and then dropped.
    EXPECT_EQ(log.find("diphonePitchLowKey2"), std::string::npos);
    EXPECT_EQ(voice.segmenter.pitchSelector.groups.size(), 1u);
}

// Holds a whole map because some refusals depend on several keys together, such as a filter that
// has a type and a frequency but no Q.
struct RefusalCase {
    SettingsMap map;
    const char* line;
};

TEST(CompilerSettings, ValuesThatWouldBreakTheAnalysisAreRefusedWithALogLine) {
    // The values sit at or beyond the edges of what is accepted: 0 and 4 lie just outside window
    // types 1 to 3. An excessive pitchTrackMaxPitch is reported under pitchTrackMinPitch, so both
    // limits share one message.
    const RefusalCase cases[] = {
        {{{"harmonicAlignmentPartial", "0"}}, "Refused harmonicAlignmentPartial"},
        {{{"harmonicAlignmentPartial", "256"}}, "Refused harmonicAlignmentPartial"},
        {{{"fftWindowAdjust", "0"}}, "Refused fftWindowAdjust"},
        {{{"fftWindowType", "-7"}}, "Refused fftWindowType"},
        {{{"fftWindowType", "0"}}, "Refused fftWindowType"},
        {{{"fftWindowType", "4"}}, "Refused fftWindowType"},
        {{{"lpcNoiseSepType2", "1"}, {"lpcNoiseSepFreq2", "1000"}}, "Refused lpcNoiseSep2"},
        {{{"lpcNoiseSepType1", "3"}, {"lpcNoiseSepQ1", "1"}}, "Refused lpcNoiseSep1"},
        {{{"lpcNoiseSepType3", "12"}}, "Refused lpcNoiseSepType3"},
        {{{"waveDataSize", "2000000000"}}, "Refused waveDataSize"},
        {{{"noiseMedianCutWidth", "1000000000"}}, "Refused noiseMedianCutWidth"},
        {{{"pitchTrackMinPitch", "0"}}, "Refused pitchTrackMinPitch"},
        {{{"pitchTrackMaxPitch", "1e30"}}, "Refused pitchTrackMinPitch"},
    };
    for (const RefusalCase& c : cases) {
        SpectralAnalysisCv2 voice;
        CompilerSettingsCv2 settings;
        const std::string log = settingsLog(c.map, voice, settings);
        EXPECT_NE(log.find(c.line), std::string::npos) << c.line;
        // All limits are checked after each case, not just the one for the refused key, so a
        // refusal that upsets another setting shows up too. No case holds a valid partial, so the
        // default 1 must remain throughout.
        EXPECT_EQ(settings.harmonicAlignmentPartial, 1);
        EXPECT_GE(settings.fftWindowAdjust, 1.0);
        EXPECT_TRUE(settings.fftWindowType >= 1 && settings.fftWindowType <= 3) << c.line;
        EXPECT_LE(voice.waveDataSize, static_cast<uint32_t>(kMaxWaveDataSize));
        EXPECT_GT(settings.pitchTrackMinPitch, 0.0);
        EXPECT_LE(settings.pitchTrackMaxPitch, kMaxTrackedPitch);
        // Type 0 is the default and needs no other values. Any other type still set after the read
        // must have a frequency and a Q above 0.
        for (const auto& f : voice.lpcNoiseSep)
            EXPECT_TRUE(f.type == 0 || (f.q > 0.0f && f.frequency > 0.0f)) << c.line;
    }
    // A filter with all it needs is kept.
    SpectralAnalysisCv2 voice;
    CompilerSettingsCv2 settings;
    readCompilerSettings(
        nullptr, {{"lpcNoiseSepType1", "2"}, {"lpcNoiseSepFreq1", "500"}, {"lpcNoiseSepQ1", "0.7"}},
        voice, settings);
    // Keys numbered 1 fill slot 0. The gain is not given here, so a filter is kept without one.
    EXPECT_EQ(voice.lpcNoiseSep[0].type, 2);
}

} // namespace
} // namespace acme
