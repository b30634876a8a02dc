// `vimo speak`: its arguments, its refusals, and the WAV file it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/commands/command.h"

namespace {

const std::string kDir = std::string(ZV_BUILD_DIR) + "/talker_speak_test";

struct SpeakRun {
    int status;
    std::string out, err;
};

SpeakRun vimo(std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), "speak");
    const int status = zelvar::engine::runVimo(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(VimoSpeak, RefusesBadInputWithOneClearLine) {
    struct Row {
        std::vector<std::string> args;
        const char* message; // part of the error line
    };
    const Row rows[] = {
        {{}, "nothing to speak"},
        {{"--rate", "0", "hi"}, "--rate takes a sample rate"},
        {{"--rate", "fast", "hi"}, "--rate takes a sample rate"},
        {{"--key", "10", "hi"}, "--key takes a key from 24"},
        {{"--voice", "Nobody", "hi"}, "status 11"},
        {{"--file", "/no/such/file.txt"}, "cannot read /no/such/file.txt"},
        {{"--module", "/no/such/module.so", "hi"}, "/no/such/module.so"},
        {{"--out", "/no/such/folder/x.wav", "hi"}, "cannot write /no/such/folder/x.wav"},
        {{"--bogus", "1", "hi"}, "unknown option --bogus"},
        {{"hi", "--out"}, "--out needs a value"},
        {{std::string(40000, 'a')}, "does not fit"},
    };
    for (const Row& r : rows) {
        const SpeakRun run = vimo(r.args);
        EXPECT_NE(run.status, 0) << r.message;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err; // one line
    }
}

TEST(VimoSpeak, WritesTheSpokenLinesAtTheAskedRate) {
    std::system(("mkdir -p " + kDir).c_str());
    const std::string text = kDir + "/lines.txt";
    std::ofstream(text) << "Hello there.\r\n\nHow are you today?\n";
    // Old Mac line ends: every line is spoken, not just the first.
    const std::string crText = kDir + "/cr_lines.txt";
    std::ofstream(crText) << "Hello there.\rHow are you today?\r\rFine.";
    struct Row {
        std::vector<std::string> args;
        std::string path;
        int rate;
        const char* said;
    };
    const Row rows[] = {
        {{"--file", text, "--rate", "22050", "--out", kDir + "/file.wav"},
         kDir + "/file.wav",
         22050,
         "2 lines"},
        {{"--out", kDir + "/args.wav", "--key", "60", "--block", "100", "One two three."},
         kDir + "/args.wav",
         48000,
         "1 line"},
        {{"--file", crText, "--rate", "44100", "--out", kDir + "/cr.wav"},
         kDir + "/cr.wav",
         44100,
         "3 lines"},
    };
    for (const Row& r : rows) {
        const SpeakRun run = vimo(r.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(r.said), std::string::npos) << run.out;
        SF_INFO info{};
        const std::string& path = r.path;
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(info.samplerate, r.rate);
        EXPECT_EQ(info.channels, 1);
        std::vector<float> s(static_cast<size_t>(info.frames));
        EXPECT_EQ(sf_readf_float(f, s.data(), info.frames), info.frames);
        sf_close(f);
        // Between half a second and ten seconds of sound, with no silence longer than the kept 0.3
        // s.
        EXPECT_GT(info.frames, r.rate / 2);
        EXPECT_LT(info.frames, r.rate * 10);
        double energy = 0;
        size_t zeros = 0, longest = 0;
        for (float x : s) {
            energy += static_cast<double>(x) * x;
            zeros = x == 0.0f ? zeros + 1 : 0;
            longest = std::max(longest, zeros);
        }
        EXPECT_GT(energy, 1.0);
        // (the faintest samples beside a pause also round to 0 in the 16-bit file)
        EXPECT_LE(longest, static_cast<size_t>(0.32 * r.rate));
    }
}

} // namespace
