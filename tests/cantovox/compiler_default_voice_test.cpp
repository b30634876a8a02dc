// The default voice (labelled recordings of a real speaker, made at build time from Festival)
// compiled by the first generation from a copy of its own: where the frames lie, their pitch,
// and both generations reading the database.
#include "cantovox/compiler/compile_folder.h"
#include "cantovox/spectral_analysis.h"
#include "compiler_test_support.h"
#include "platform/engine/engine_host.h"
#include "singer/spectral_analysis.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace acme {
namespace {

namespace fs = std::filesystem;
using test_support::readFileBytes;
using testing::ScratchFolder;

// Compiles a scratch copy of the default voice's recordings, then checks the result in memory and
// as written to disk. The labelled spans kept by the segmenter are the yardstick: frames must lie
// near them, and each non-empty span must hold a frame. The database file is then loaded by both
// generations and compared with the compiled voice.
struct Compiled {
    // Starts at a value other than 0, the result the test takes as success.
    int result = -1;
    SpectralAnalysis voice;
    VeltraneCompileReport report;
};

// The engine lives only for this call, so the count of open recordings is taken here, after the
// compile and before the engine goes; the voice and report outlast it in the caller's struct.
void compile(const std::string& folder, Compiled& c) {
    zelvar::engine::EngineHost engine;
    c.result = compileVeltraneVoice(folder, engine.host(), c.voice, {}, &c.report);
    EXPECT_EQ(engine.recordings().openCount(), 0u) << "every recording opened was released";
}

TEST(Gen1DefaultVoice, FramesLieAroundItsLabelledSpansAndBothGenerationsReadIt) {
    const fs::path voiceDir = fs::path(ZV_BUILD_DIR) / "data" / "voice";
    std::vector<fs::path> recordings;
    if (fs::is_directory(voiceDir)) {
        for (const auto& e : fs::directory_iterator(voiceDir)) {
            if (e.path().extension() == ".zwav")
                recordings.push_back(e.path());
        }
    }
    // The skip also returns from the test, so nothing below runs with an empty list.
    if (recordings.empty())
        GTEST_SKIP() << "no default voice recordings (festival) in the build";
    // The log and database are read back from this folder, beside the copied recordings, so the
    // build's own voice folder is not the one compiled.
    ScratchFolder dir("gen1_default_voice");
    for (const fs::path& p : recordings)
        fs::copy_file(p, fs::path(dir.path()) / p.filename());
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0) << c.report.error;
    EXPECT_EQ(c.report.recordings, recordings.size());
    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_EQ(log.find("Need phoneme"), std::string::npos) << "all 36 base phonemes have loops";
    EXPECT_EQ(log.find("DUPE"), std::string::npos);

    // Every frame lies inside a labelled span widened by 0.2 s, and every phoneme's loop and
    // every diphone has frames.
    std::vector<std::pair<double, double>> spans;
    // A phoneme without a loop has no length here and is left out, as it could never hold a frame;
    // diphones are treated alike below.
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
            // A span from 1.0 to 1.5 s admits frames from 0.8 s up to, but not including, 1.7 s;
            // the 1e-9 absorbs rounding at the lower edge.
            return t >= s.first - 0.2 - 1e-9 && t < s.second + 0.2;
        });
        ASSERT_TRUE(covered) << "frame " << i << " at " << t << " s";
    }
    size_t empty = 0;
    for (const auto& s : spans) {
        // The binary search relies on the strictly rising frame times asserted above. It finds the
        // first frame at or after the span's start, and if that one is already at or past the end,
        // the span is empty.
        const auto first =
            std::lower_bound(frames.begin(), frames.end(), s.first,
                             [](const SpectralWave& f, double t) { return f.time < t; });
        if (first == frames.end() || first->time >= s.second)
            ++empty;
    }
    EXPECT_EQ(empty, 0u);
    // Sung at 180 Hz: the frames of the loops have that pitch.
    size_t near180 = 0, voiced = 0;
    // Frames are counted once per loop that holds them, so overlapping loops count a frame again
    // in both totals.
    for (const auto& [key, info] : c.voice.segmenter.phonemes) {
        for (const SpectralWave& f : frames) {
            if (f.time >= info.loopStart && f.time < info.loopEnd) {
                ++voiced;
                near180 += std::fabs(f.pitch - 180.0f) < 5.0f;
            }
        }
    }
    // Being strict, this also fails when no frame falls in a loop, since 0 is not above 0.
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
    // The sample data must survive the file byte for byte, not just in size.
    EXPECT_EQ(second.waveData, c.voice.waveData);
}

} // namespace
} // namespace acme
