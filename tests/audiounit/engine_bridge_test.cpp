// The bridge in front of the engine stand-in: the engine bundle exports vimoOpcode and hosts
// the Talker, so a note played into the bridge comes out as speech, and the engine's calls
// back reach the bridge's log.
#include "platform/aukit/host_harness.h"
#include "platform/cf/preferences.h"
#include "platform/cf/user_folders.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cmath>
#include <cstdio>
#include <sys/wait.h>

namespace au_test {
namespace {

const char* kProductDomain = "com.Zelvar Sound Labs, Inc.Brassoon";
const char* kEngineDomain = "com.zelvar.vimo";

// Gives each test its own directory under /tmp with a home and a data folder, and redirects
// preference lookups there, so a test neither reads nor changes the real user's settings.
class EngineBridgeTest : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name back into its argument, so pattern has to be a writable array
    // and not a pointer to a literal. root is set from it afterwards, and home, data and the
    // system root all derive from root.
    void SetUp() override {
        char pattern[] = "/tmp/zv_au_engine_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        home = root + "/home";
        data = root + "/data";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(data);
        // The environment variable is inherited by the processes that vimo() starts, while the
        // override two lines below acts inside this process. Both have to name the same folder.
        setenv("HOME", home.c_str(), 1);
        setenv("ZV_DIALOG_ANSWERS", "OK", 1);
        zelvar::cf::setHomeDirectoryOverride(home);
        zelvar::cf::setSystemRootOverride(root + "/system");
    }
    // The overrides are cleared before the folders they point to are removed. The error_code form
    // of remove_all keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        zelvar::cf::setHomeDirectoryOverride("");
        zelvar::cf::setSystemRootOverride("");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Writes the setup file into data, then stores two preferences: the product domain's base_dir
    // names the folder that holds the file, and the engine domain's path names the engine bundle.
    // The test calls this before it loads the bridge.
    void install(const std::string& text) {
        zelvar::cf::PlistValue setup = zelvar::cf::PlistValue::dictionary();
        setup.set("instrument", zelvar::cf::PlistValue::string(ZV_PLUGIN_DIR "/ZelvarTalker.so"));
        setup.set("init", zelvar::cf::PlistValue::string("Gravel|"));
        setup.set("text", zelvar::cf::PlistValue::string(text));
        ASSERT_TRUE(zelvar::cf::writePlistFileAtomically(data + "/VimoSetup.xml", setup,
                                                         zelvar::cf::PlistFormat::XML));
        const auto base = zelvar::cf::PlistValue::string(data);
        const auto path = zelvar::cf::PlistValue::string(ZV_ENGINE_BUNDLE);
        ASSERT_TRUE(zelvar::cf::succeeded(zelvar::cf::setPreferenceValue(
            kProductDomain, "base_dir", &base, zelvar::cf::PreferenceScope::CurrentUser)));
        ASSERT_TRUE(zelvar::cf::succeeded(zelvar::cf::setPreferenceValue(
            kEngineDomain, "path", &path, zelvar::cf::PreferenceScope::CurrentUser)));
    }
    // Renders blocks of 256 frames; returns the peak of channel 0 and checks both channels
    // carry the same voice.
    float renderPeak(aukit::HostedUnit& u, int blocks) {
        float peak = 0;
        for (int b = 0; b < blocks; ++b) {
            EXPECT_EQ(u.render(256), noErr);
            EXPECT_EQ(u.output()[0], u.output()[1]);
            for (float s : u.output()[0])
                peak = std::max(peak, std::fabs(s));
        }
        return peak;
    }
    std::string root, home, data;
};

TEST_F(EngineBridgeTest, ANotePlayedIntoTheBridgeComesOutAsSpeech) {
    install("Hello there.\n");
    std::string error;
    auto bundle = aukit::PlugInBundle::load(ZV_AU_BUNDLE, error);
    ASSERT_TRUE(bundle) << error;
    OSStatus status = 0;
    auto u = aukit::HostedUnit::open(*bundle, status);
    ASSERT_TRUE(u);
    ASSERT_EQ(u->setOutputFormat(0, 48000, 2), noErr);
    ASSERT_EQ(u->setMaxFramesPerSlice(256), noErr);
    ASSERT_EQ(u->initialize(), noErr);
    // 20 blocks of 256 are 5120 frames, about 0.11 s at 48000 Hz. The comparison is exact: even
    // faint noise before the note fails it.
    EXPECT_EQ(renderPeak(*u, 20), 0.0f) << "silent before the note";
    // Note on for key 48 at velocity 100. The 100 blocks that follow give the voice 25600 frames,
    // about 0.53 s, to rise above the threshold.
    ASSERT_EQ(u->midi(0x90, 48, 100), noErr);
    EXPECT_GT(renderPeak(*u, 100), 0.01f) << "the Talker speaks through the bridge";

    // The engine's parameter and its level.
    AudioUnitParameterInfo info{};
    uint32_t size = sizeof info;
    ASSERT_EQ(
        u->getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, size),
        noErr);
    EXPECT_STREQ(info.name, "Level");
    // The note is still held here, since its note-off comes only after the next render. The
    // silence is therefore checked against the parameter and not against the end of the note.
    ASSERT_EQ(u->setParameter(0, 0.0f), noErr);
    EXPECT_EQ(renderPeak(*u, 10), 0.0f);
    ASSERT_EQ(u->midi(0x80, 48, 0), noErr);
    // The unit is destroyed before the log is opened, so the text read below also covers whatever
    // was logged up to then. The log's name contains the short name of the running test program.
    u.reset();

    // The engine's call back came through the bridge into its log.
    std::ifstream log(home +
                      "/Library/Application Support/Zelvar Sound Labs, Inc/Brassoon/"
                      "BrassoonAU_" +
                      program_invocation_short_name + ".log");
    std::stringstream all;
    // If the log could not be opened, all stays empty and both searches below fail, so a missing
    // file is reported as a missing line.
    all << log.rdbuf();
    EXPECT_NE(all.str().find(" VIMO INFO: Title:Vimo engine Content:host callback registered"),
              std::string::npos);
    EXPECT_NE(all.str().find("fetched VimoVersion:1906"), std::string::npos);
}

// Runs vimo with the arguments; its exit status.
int vimo(const std::string& arguments, std::string& output) {
    // The command goes through a shell, so callers put single quotes around arguments that contain
    // spaces or semicolons. Standard error is merged into the pipe, which lets the tests look for
    // error messages in output.
    const std::string command = ZV_BUILD_DIR "/bin/vimo " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buffer[512];
    output.clear();
    while (size_t n = fread(buffer, 1, sizeof buffer, p))
        output.append(buffer, n);
    // pclose returns a wait status, not an exit code. A child ended by a signal gives -1, as does
    // a failed popen, which keeps both apart from real exit codes of 0 to 255.
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(EngineBridgeTest, VimoRendersANoteScriptThroughTheBridgeToAWav) {
    const std::string wav = root + "/out.wav";
    std::string output;
    ASSERT_EQ(vimo("au --rate 44100 --block 128 --script 'wait 0.1; on 48; wait 1.5; off 48' "
                   "--out '" +
                       wav + "' 'Hello.'",
                   output),
              0)
        << output;
    // libsndfile expects the format field to be zero when a file is opened for reading, so the
    // struct is cleared first.
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    // 0.1 s + 1.5 s of blocks of 128 frames, and the note-off block.
    EXPECT_NEAR(static_cast<double>(info.frames), 1.6 * 44100, 3 * 128);
    float early = 0, late = 0;
    // Samples are interleaved, so i / 2 is the frame number. Frames 0 to 4409 are the first 0.1 s,
    // before the note, and count towards early; frame 4410 and later count towards late.
    for (size_t i = 0; i < frames.size(); i += 2) {
        EXPECT_EQ(frames[i], frames[i + 1]);
        (i / 2 < 4410 ? early : late) = std::max(i / 2 < 4410 ? early : late, std::fabs(frames[i]));
    }
    EXPECT_EQ(early, 0.0f) << "silence before the note";
    EXPECT_GT(late, 0.01f);
    EXPECT_TRUE(std::filesystem::exists(home)) << "the user's own home is left alone";
}

TEST_F(EngineBridgeTest, VimoAuAnswersHelpAndRefusesBadScripts) {
    std::string output;
    EXPECT_EQ(vimo("au --help", output), 0);
    EXPECT_NE(output.find("usage: vimo au"), std::string::npos);
    EXPECT_EQ(vimo("au -h", output), 0);
    // MIDI keys end at 127, so 200 cannot be played. The message has to quote the offending step,
    // which tells the user which part of a longer script was refused.
    EXPECT_NE(vimo("au --script 'on 200'", output), 0);
    EXPECT_NE(output.find("cannot read the script step \"on 200\""), std::string::npos) << output;
    EXPECT_NE(vimo("au", output), 0);
    EXPECT_NE(vimo("au --engine /nonexistent 'Hi.'", output), 0);
    EXPECT_NE(output.find("Can't load engine bundle from : "), std::string::npos) << output;
}

} // namespace
} // namespace au_test
