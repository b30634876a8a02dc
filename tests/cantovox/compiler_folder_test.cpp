// Whole first-generation compiles of folders through the engine's recording service: the saved
// database, compiles that fail (never reported as success, never saved), and the default voice,
// whose database both generations read.
#include "cantovox/compiler/compile_folder.h"
#include "cantovox/spectral_analysis.h"
#include "compiler_test_support.h"
#include "platform/engine/engine_host.h"
#include "singer/spectral_analysis.h"
#include "zwav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace acme {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

constexpr double kRate = 16000.0;

uint32_t at(double seconds) {
    return static_cast<uint32_t>(seconds * kRate);
}

void writeRecording(const std::string& path, const std::vector<float>& samples,
                    const std::vector<zelvar::voicetools::ZwavRegion>& regions) {
    std::string error;
    ASSERT_TRUE(
        zelvar::voicetools::writeZwav(path, samples, static_cast<uint32_t>(kRate), regions, error))
        << error;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Compiled {
    int result = -1;
    SpectralAnalysis voice;
    VeltraneCompileReport report;
    std::vector<size_t> progress;
};

void compile(const std::string& folder, Compiled& c) {
    zelvar::engine::EngineHost engine;
    VeltraneCompileOptions options;
    options.progress = [&c](size_t done, size_t) { c.progress.push_back(done); };
    c.result = compileVeltraneVoice(folder, engine.host(), c.voice, options, &c.report);
    EXPECT_EQ(engine.recordings().openCount(), 0u) << "every recording opened was released";
}

void writeSmallVoice(const ScratchFolder& dir) {
    writeRecording(dir / "one.zwav", testing::vowel(kRate, 150.0, 1.0),
                   {{at(0.3), at(0.3), "a %0.7 1.22 2.6 3.5"}});
    writeRecording(dir / "two.zwav", testing::vowel(kRate, 150.0, 1.0),
                   {{at(0.2), at(0.3), "ai"}, {at(0.6), at(0.2), "i"}});
}

TEST(Gen1CompileFolder, SavesADatabaseBothGenerationsRead) {
    ScratchFolder dir("gen1_small");
    writeSmallVoice(dir);
    std::ofstream(dir / "voice_cfg.txt") << "floatingPointMode=1\nlogPitch=1\n";
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0) << c.report.error;
    EXPECT_TRUE(c.report.saved);
    EXPECT_EQ(c.report.recordings, 2u);
    EXPECT_EQ(c.progress, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(c.report.databasePath, dir / "voice_db.qvrfmt");
    ASSERT_GT(c.voice.frames.size(), 100u);
    EXPECT_EQ(c.voice.floatFrames, 1);
    const std::string log = readText(dir / "voice_log.txt");
    EXPECT_NE(log.find("floatingPointMode=1 (default 0)\n"), std::string::npos);
    EXPECT_NE(log.find("\nDone!!!\n"), std::string::npos);
    // One pitch in kHz per 10 ms.
    const std::string pitch = readText(dir / "one.zwav.pitchlog");
    ASSERT_EQ(pitch.size() % 4, 0u);
    EXPECT_NEAR(static_cast<double>(pitch.size() / 4), 100.0, 1.0);
    float khz = 0.0f;
    std::memcpy(&khz, pitch.data() + 4 * 50, 4);
    EXPECT_NEAR(khz, 0.15f, 0.005f);

    SpectralAnalysis first;
    ASSERT_EQ(first.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysis::kLoaded);
    EXPECT_EQ(first.frames.size(), c.voice.frames.size());
    EXPECT_EQ(first.waveData, c.voice.waveData);
    EXPECT_EQ(first.segmenter.phonemes.size(), 2u);
    EXPECT_EQ(first.segmenter.diphones.size(), 1u);
    EXPECT_FLOAT_EQ(first.windowSquarify, 8.0f);
    EXPECT_FLOAT_EQ(first.voiceSampleRate, 16000.0f);

    SpectralAnalysisCv2 second;
    ASSERT_EQ(second.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysisCv2::kLoaded);
    EXPECT_EQ(second.frames.size(), c.voice.frames.size());
    EXPECT_EQ(second.waveData, c.voice.waveData);
    EXPECT_EQ(second.segmenter.phonemes.size(), 2u);

    // A second compile takes the same recordings, not the pitch logs beside them.
    Compiled again;
    compile(dir.path(), again);
    ASSERT_EQ(again.result, 0) << again.report.error;
    EXPECT_EQ(again.report.recordings, 2u);
    EXPECT_EQ(again.voice.waveData, c.voice.waveData);
}

TEST(Gen1CompileFolder, EmptyFolderWritesNothing) {
    ScratchFolder dir("gen1_empty");
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.report.recordings, 0u);
    EXPECT_TRUE(c.voice.frames.empty());
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
}

TEST(Gen1CompileFolder, UnreadableRecordingFailsBeforeAnyAnalysis) {
    ScratchFolder dir("gen1_unreadable");
    writeSmallVoice(dir);
    std::ofstream(dir / "broken.zwav") << "not a recording";
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    EXPECT_FALSE(c.report.saved);
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
    EXPECT_TRUE(c.voice.frames.empty());
    EXPECT_NE(readText(dir / "voice_log.txt").find("Cannot find file: " + (dir / "broken.zwav")),
              std::string::npos);
}

TEST(Gen1CompileFolder, RefusedLabelsFailAndKeepTheOldDatabase) {
    ScratchFolder dir("gen1_dupe");
    writeSmallVoice(dir);
    // The same phoneme in two recordings.
    writeRecording(dir / "three.zwav", testing::vowel(kRate, 150.0, 0.5),
                   {{at(0.1), at(0.2), "a"}});
    std::ofstream(dir / "voice_db.qvrfmt") << "an earlier voice";
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    EXPECT_NE(c.report.error.find("stopped part way"), std::string::npos) << c.report.error;
    EXPECT_EQ(readText(dir / "voice_db.qvrfmt"), "an earlier voice");
    const std::string log = readText(dir / "voice_log.txt");
    EXPECT_NE(log.find("DUPE phoneme a"), std::string::npos) << log;
    EXPECT_NE(log.find("ABORTING at region 1 (one based)"), std::string::npos) << log;
}

TEST(Gen1CompileFolder, PartialCompileIsAFailureAndIsNotSaved) {
    ScratchFolder dir("gen1_partial");
    writeSmallVoice(dir);
    zelvar::engine::EngineHost engine;
    // The engine opens two.zwav for the check and the label scan, then no more.
    int opensOfTwo = 0;
    engine.setAudioFileHandlers(
        [&](zelvar::VIMOPluginSDK::HostAudioFile* file) {
            const bool two = std::string(file->path).find("two.zwav") != std::string::npos;
            if (two && ++opensOfTwo > 2) {
                file->ok = 0;
                return;
            }
            engine.recordings().open(file);
        },
        [&](zelvar::VIMOPluginSDK::HostAudioFile* file) { engine.recordings().release(file); });
    SpectralAnalysis voice;
    VeltraneCompileReport report;
    const int result = compileVeltraneVoice(dir.path(), engine.host(), voice, {}, &report);
    EXPECT_EQ(result, 11);
    EXPECT_FALSE(report.saved);
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
    EXPECT_FALSE(voice.frames.empty()) << "the first recording was analysed";
    const std::string log = readText(dir / "voice_log.txt");
    EXPECT_NE(log.find("READ ERROR!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Done!!!"), std::string::npos);
}

TEST(Gen1CompileFolder, UnwritableDatabaseIsAFailure) {
    ScratchFolder dir("gen1_unwritable");
    writeSmallVoice(dir);
    fs::create_directory(dir / "voice_db.qvrfmt"); // no file can be written in its place
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    EXPECT_FALSE(c.report.saved);
    EXPECT_NE(c.report.error.find("could not write"), std::string::npos) << c.report.error;
    EXPECT_NE(readText(dir / "voice_log.txt").find("ERROR: could not write"), std::string::npos);
    EXPECT_FALSE(c.voice.frames.empty()) << "the compiled voice stays in memory";
}

// The default voice (labelled recordings of a real speaker, made at build time), copied to a
// folder of its own and compiled by the first generation.
TEST(Gen1CompileFolder, DefaultVoiceFramesLieAroundItsLabelledSpans) {
    const fs::path voiceDir = fs::path(ZV_BUILD_DIR) / "data" / "voice";
    std::vector<fs::path> recordings;
    if (fs::is_directory(voiceDir)) {
        for (const auto& e : fs::directory_iterator(voiceDir)) {
            if (e.path().extension() == ".zwav")
                recordings.push_back(e.path());
        }
    }
    if (recordings.empty())
        GTEST_SKIP() << "no default voice recordings (festival) in the build";
    ScratchFolder dir("gen1_default_voice");
    for (const fs::path& p : recordings)
        fs::copy_file(p, fs::path(dir.path()) / p.filename());
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0) << c.report.error;
    EXPECT_EQ(c.report.recordings, recordings.size());
    const std::string log = readText(dir / "voice_log.txt");
    EXPECT_EQ(log.find("Need phoneme"), std::string::npos) << "all 36 base phonemes have loops";
    EXPECT_EQ(log.find("DUPE"), std::string::npos);

    // Every frame lies inside a labelled span widened by 0.2 s, and every phoneme's loop and
    // every diphone has frames.
    std::vector<std::pair<double, double>> spans;
    for (const auto& [key, info] : c.voice.segmenter.phonemes)
        if (info.loopEnd > info.loopStart)
            spans.emplace_back(info.loopStart, info.loopEnd);
    for (const auto& [key, info] : c.voice.segmenter.diphones)
        if (info.end > info.start)
            spans.emplace_back(info.start, info.end);
    ASSERT_GT(spans.size(), 800u);
    std::sort(spans.begin(), spans.end());
    const auto& frames = c.voice.frames;
    ASSERT_GT(frames.size(), 1000u);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            ASSERT_LT(frames[i - 1].time, frames[i].time) << i;
        }
        const double t = frames[i].time;
        const bool covered = std::any_of(spans.begin(), spans.end(), [t](const auto& s) {
            return t >= s.first - 0.2 - 1e-9 && t < s.second + 0.2;
        });
        ASSERT_TRUE(covered) << "frame " << i << " at " << t << " s";
    }
    size_t empty = 0;
    for (const auto& s : spans) {
        const auto first =
            std::lower_bound(frames.begin(), frames.end(), s.first,
                             [](const SpectralWave& f, double t) { return f.time < t; });
        if (first == frames.end() || first->time >= s.second)
            ++empty;
    }
    EXPECT_EQ(empty, 0u);
    // Sung at 180 Hz: the frames of the loops have that pitch.
    size_t near180 = 0, voiced = 0;
    for (const auto& [key, info] : c.voice.segmenter.phonemes) {
        for (const SpectralWave& f : frames) {
            if (f.time >= info.loopStart && f.time < info.loopEnd) {
                ++voiced;
                near180 += std::fabs(f.pitch - 180.0f) < 5.0f;
            }
        }
    }
    EXPECT_GT(static_cast<double>(near180), 0.9 * static_cast<double>(voiced));

    // Both generations read the database.
    SpectralAnalysis first;
    ASSERT_EQ(first.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysis::kLoaded);
    EXPECT_EQ(first.frames.size(), frames.size());
    EXPECT_EQ(first.segmenter.diphones.size(), c.voice.segmenter.diphones.size());
    SpectralAnalysisCv2 second;
    ASSERT_EQ(second.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysisCv2::kLoaded);
    EXPECT_EQ(second.frames.size(), frames.size());
    EXPECT_EQ(second.segmenter.phonemes.size(), c.voice.segmenter.phonemes.size());
    EXPECT_EQ(second.waveData, c.voice.waveData);
}

} // namespace
} // namespace acme
