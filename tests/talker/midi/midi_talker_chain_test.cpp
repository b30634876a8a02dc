// The whole chain: "vimo speak" with the MIDI talker drives the singer module through the engine
// stand-in, and the WAV holds the line spoken in the singer's (generated) voice at the key's pitch.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pitch_measure.h"
#include "platform/engine/commands/command.h"
#include "singer_host.h"

namespace {

struct Spoken {
    int status = -1;
    std::string out, err;
    std::vector<float> samples;
    double rate = 0;
};

Spoken speak(const std::string& name, std::vector<std::string> args) {
    const std::string wav = singer_test::scratchDir() + "/" + name + ".wav";
    std::vector<std::string> all = {"speak",
                                    "--voice",
                                    "Midi",
                                    "--module",
                                    std::string(ZV_BUILD_DIR) + "/plugins/ZelvarTalker.so",
                                    "--singer",
                                    singer_test::singerModulePath(),
                                    "--singer-voice",
                                    singer_test::generatedVoicePath(),
                                    "--out",
                                    wav};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    Spoken s;
    s.status = zelvar::engine::runVimo(all, out, err);
    s.out = out.str();
    s.err = err.str();
    SF_INFO info{};
    if (SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info)) {
        s.samples.resize(static_cast<size_t>(info.frames));
        sf_readf_float(f, s.samples.data(), info.frames);
        sf_close(f);
        s.rate = info.samplerate;
    }
    return s;
}

// Median pitch over the voiced 40 ms windows of the file.
double medianPitch(const Spoken& s, std::vector<double>* all = nullptr) {
    std::vector<double> found;
    const double seconds = static_cast<double>(s.samples.size()) / s.rate;
    for (double t = 0; t + 0.04 < seconds; t += 0.02) {
        if (singer_test::rms(s.samples, s.rate, t, t + 0.04) < 1e-3)
            continue;
        const double hz = singer_test::measurePitch(s.samples, s.rate, t, t + 0.04);
        if (hz > 0)
            found.push_back(hz);
    }
    if (all)
        *all = found;
    if (found.empty())
        return 0;
    std::nth_element(found.begin(), found.begin() + static_cast<long>(found.size() / 2),
                     found.end());
    return found[found.size() / 2];
}

TEST(MidiTalkerChain, SpokenLinesComeOutInTheSingersVoiceAtTheKeysPitch) {
    const std::string dict = singer_test::tinyDictionaryPath();
    const Spoken low = speak("low", {"--voice-path", dict, "--key", "48", "hello world.", "love"});
    ASSERT_EQ(low.status, 0) << low.err;
    EXPECT_NE(low.out.find("2 lines"), std::string::npos) << low.out;
    ASSERT_EQ(low.rate, 48000.0);
    // "hello world." takes 1.28 s of speaking time and "love" 0.6 s; each line then holds its
    // last syllable until the position has stood 0.5 s, and pauses of more than 0.3 s shrink.
    const double seconds = static_cast<double>(low.samples.size()) / low.rate;
    EXPECT_GT(seconds, 1.8);
    EXPECT_LT(seconds, 5.0);
    EXPECT_GT(singer_test::rms(low.samples, low.rate, 0.1, 1.0), 0.01);

    // Key 48 puts note 60's 261.6 Hz an octave down; the intonation moves the pitch around it.
    std::vector<double> pitches;
    const double lowPitch = medianPitch(low, &pitches);
    EXPECT_GT(singer_test::cents(lowPitch, 130.81), -700.0) << lowPitch;
    EXPECT_LT(singer_test::cents(lowPitch, 130.81), 700.0) << lowPitch;
    const auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
    EXPECT_GT(singer_test::cents(*hi, *lo), 100.0); // not a monotone

    // An octave up on key 60, the same rhythm.
    const Spoken high =
        speak("high", {"--voice-path", dict, "--key", "60", "hello world.", "love"});
    ASSERT_EQ(high.status, 0) << high.err;
    EXPECT_NEAR(singer_test::cents(medianPitch(high), lowPitch), 1200.0, 150.0);
    EXPECT_NEAR(static_cast<double>(high.samples.size()), static_cast<double>(low.samples.size()),
                0.05 * 48000.0);
}

TEST(MidiTalkerChain, MissingDictionaryOrVoiceIsOneClearLine) {
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    const Row rows[] = {
        {{"--voice-path", "/no/such/dictionary", "hi"}, "status 11"},
        {{"--voice-path", singer_test::tinyDictionaryPath(), "--singer-voice", "/no/such/voice",
          "hi"},
         "/no/such/voice"},
        {{"--voice-path", singer_test::tinyDictionaryPath(), "--singer",
          std::string(ZV_BUILD_DIR) + "/plugins/ZelvarTalker.so", "hi"},
         "not a singer"},
    };
    for (const Row& r : rows) {
        // The row's options come after the defaults and take their place.
        const Spoken s = speak("refused", r.args);
        EXPECT_NE(s.status, 0) << r.message;
        EXPECT_NE(s.err.find(r.message), std::string::npos) << s.err;
    }
}

} // namespace
