// The first generation sings the notes it is given, alone and through "vimo sing".
#include <gtest/gtest.h>

#include "cantovox/veltrane.h"
#include "cantovox_host.h"
#include "generated_voice.h"
#include "pitch_measure.h"
#include "voice_file_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using namespace singer_test;
using cantovox_test::useFirstGeneration;

TEST(CantovoxSing, SteadyVowelAtTheNoteFrequency) {
    Singer singer;
    useFirstGeneration(singer, generatedVoicePath());
    ASSERT_EQ(singer.status, 1);
    for (double hz : {110.0, 220.0, 261.6255653, 330.0, 440.0}) {
        for (double rate : {44100.0, 48000.0}) {
            RenderRequest r;
            r.rate = rate;
            r.hz = hz;
            r.position = basePosition("A");
            r.seconds = 0.6;
            const auto out = renderVoice(singer, r);
            EXPECT_GT(rms(out, r.rate, 0.3, 0.5), 1e-4);
            const double f0 = measurePitch(out, r.rate, 0.3, 0.5);
            EXPECT_NEAR(cents(f0, hz), 0.0, 10.0) << hz << " Hz at " << rate << " sung as " << f0;
        }
    }
}

// A folder of labelled recordings of a real speaker (one recording of the default voice)
// compiled at initialisation ("<folder>/*"), then sung at the note frequency.
TEST(CantovoxSing, CompilesRecordingsAndSingsThem) {
    const std::filesystem::path recording =
        std::filesystem::path(ZV_BUILD_DIR) / "data" / "voice" / "cv_aa.zwav";
    if (!std::filesystem::exists(recording))
        GTEST_SKIP() << "no default voice recordings (festival) in the build";
    const std::filesystem::path folder = scratchDir() + "/recorded";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(recording, folder / recording.filename(),
                               std::filesystem::copy_options::overwrite_existing);
    Singer singer;
    useFirstGeneration(singer, (folder / "*").string());
    ASSERT_EQ(singer.status, 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "voice_db.qvrfmt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "voice_log.txt"));
    for (double hz : {110.0, 196.0, 261.6255653, 392.0}) {
        RenderRequest r;
        r.hz = hz;
        r.position = basePosition("A");
        r.seconds = 0.6;
        const auto out = renderVoice(singer, r);
        EXPECT_GT(rms(out, r.rate, 0.3, 0.5), 1e-4);
        const double f0 = measurePitch(out, r.rate, 0.3, 0.5);
        EXPECT_NEAR(cents(f0, hz), 0.0, 10.0) << hz << " Hz sung as " << f0;
    }
}

// The same results as the second generation where both read one file: which statuses a path
// gives at initialisation.
TEST(CantovoxSing, InitialisationStatuses) {
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {generatedVoicePath(), 1},
        {scratchDir() + "/absent.qvrfmt", 11},
        {scratchDir() + "/take.zwav", 6},       // recordings are compiled, never loaded as a voice
        {scratchDir() + "/no recordings/*", 6}, // a compile of nothing leaves no voice
    };
    std::filesystem::create_directories(scratchDir() + "/no recordings");
    for (const auto& c : cases) {
        Singer singer;
        useFirstGeneration(singer, c.path);
        EXPECT_EQ(singer.status, c.status) << c.path;
    }
}

// The EQ fade is the first generation's field at info offset 88; the second generation keeps
// it through a load and save without using it.
TEST(CantovoxSing, EqFadeReadFromTheDatabase) {
    acme::SpectralAnalysisCv2 voice;
    generated_voice::build(voice);
    voice.reserved88 = 0.05;
    const std::string path = scratchDir() + "/eqfade.qvrfmt";
    ASSERT_TRUE(voice.saveSpectrumFile(path));
    Singer singer;
    useFirstGeneration(singer, path);
    ASSERT_EQ(singer.status, 1);
    acme::SpectralAnalysisCv2 again;
    ASSERT_EQ(again.loadSpectrumFile(path), 1);
    EXPECT_EQ(again.reserved88, 0.05);
}

// "vimo sing --singer Cantovox.so" sings two notes whose pitch aubio's YIN confirms.
TEST(CantovoxSing, VimoSingPicksTheFirstGeneration) {
    const std::string wav = scratchDir() + "/gen1.wav";
    const SingResult r =
        runSing({"--text", "[lA] [li]", "--out", wav, "--singer", cantovox_test::modulePath()},
                "0 on 55\n1.0 off 55\n1.1 on 62\n2.1 off 62\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const double hz[2] = {195.9977180, 293.6647679}; // notes 55 and 62
    const double ours[2] = {measurePitch(r.samples, r.rate, 0.3, 0.9),
                            measurePitch(r.samples, r.rate, 1.4, 2.0)};
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(cents(ours[i], hz[i]), 0.0, 10.0) << ours[i];
    if (std::system("command -v aubiopitch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "aubiopitch (aubio-tools) is not installed";
    const std::string command = "aubiopitch -p yin -i " + wav + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    double t, f;
    std::map<int, std::pair<double, int>> byNote;
    while (std::fscanf(pipe.get(), "%lf %lf", &t, &f) == 2) {
        const int note = t > 0.3 && t < 0.9 ? 0 : t > 1.4 && t < 2.0 ? 1 : -1;
        if (note >= 0 && f > 0) {
            byNote[note].first += f;
            byNote[note].second += 1;
        }
    }
    ASSERT_EQ(byNote.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(cents(byNote[i].first / byNote[i].second, hz[i]), 0.0, 10.0);
}

// A voice database holding a value that is not a finite number is refused, and "vimo sing"
// says where the value is, in one line, writing no WAV.
TEST(CantovoxSing, VimoSingRefusesAVoiceHoldingANonFiniteValue) {
    using namespace voice_file_edit;
    auto chunks = chunksOf(readAll(generatedVoicePath()));
    poke<float>(frameRecord(chunks, 4).data, 20, INFINITY);
    const std::string voice = scratchDir() + "/infinite-pitch.qvrfmt";
    writeAll(voice, fileOf(chunks));
    const std::string wav = scratchDir() + "/refused.wav";
    const SingResult r = runSing(
        {"--text", "[A]", "--voice", voice, "--out", wav, "--singer", cantovox_test::modulePath()},
        "0 on 60\n1 off 60\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("infinite-pitch.qvrfmt: the voice database is damaged: the pitch of "
                         "frame 4 is not a finite number"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(wav));
}

// The noise filter's resampling reads the voice's noise at a step of spectral scale × voice rate
// / host rate; at four and more samples a sub-block it must stay inside its buffer (the lattice
// state beside it stays intact, so the noise stays finite and bounded).
TEST(CantovoxSing, LatticeNoiseAtLargeStepsStaysBounded) {
    Singer singer;
    useFirstGeneration(singer, lpcVoicePath());
    ASSERT_EQ(singer.status, 1);
    for (float scale : {1.0f, 4.0f, 8.0f, 40.0f}) {
        static float chosen;
        chosen = scale;
        RenderRequest r;
        r.position = basePosition("s");
        r.seconds = 0.3;
        const auto out = renderVoice(singer, r, [](zelvar::engine::SessionBuffer& v) {
            v.setStreamFrom(zelvar::VIMOPluginSDK::kCtlSpectralScale, 0, chosen);
        });
        float peak = 0.0f;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v)) << scale;
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LT(peak, 10.0f) << scale;
    }
}

} // namespace
