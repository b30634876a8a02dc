// "vimo compile" of both generations on recordings that must not make a voice as they are: a
// failed compile leaves the earlier database whole, the engine's reason for refusing a recording
// reaches the log and the user, float samples far past full scale are clamped (and a sample that
// is no number refused), and a file larger than any recording is refused from its size alone.
#include "cantovox/spectral_analysis.h"
#include "compiler_test_support.h"
#include "platform/engine/commands/command.h"
#include "singer/spectral_analysis.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_built.h"
#include "zwav_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace acme {
namespace {

namespace fs = std::filesystem;
using test_support::readFileBytes;
using testing::ScratchFolder;

constexpr double kRate = 16000.0;

struct Generation {
    const char* name;
    std::vector<std::string> options; // between "compile" and the folder
    bool first;
};

const Generation kGenerations[] = {
    {"second generation", {"--threads", "2"}, false},
    {"first generation", {"--singer", "Cantovox"}, true},
};

struct VimoRun {
    int status = -1;
    std::string out, err;
};

VimoRun compileFolder(const Generation& g, const std::string& folder) {
    std::vector<std::string> args = {"compile", "--quiet"};
    args.insert(args.end(), g.options.begin(), g.options.end());
    args.push_back(folder);
    std::ostringstream out, err;
    VimoRun run;
    run.status = zelvar::engine::runVimo(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

uint32_t at(double seconds) {
    return static_cast<uint32_t>(seconds * kRate);
}

// One second of a steady vowel, "a" labelled from 0.3 to 0.7 s (no label when unlabelled).
void writeVowel(const std::string& path, bool labelled = true) {
    std::vector<zelvar::voicetools::ZwavRegion> regions;
    if (labelled)
        regions.push_back({at(0.3), at(0.4), "a"});
    std::string error;
    ASSERT_TRUE(zelvar::voicetools::writeZwav(path, testing::vowel(kRate, 150.0, 1.0),
                                              static_cast<uint32_t>(kRate), regions, error))
        << error;
}

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void put32(std::string& b, uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}

// Rewrites a 16-bit recording as 32-bit float samples, keeping its labels; change edits the
// samples (at full scale 1) on the way.
void makeFloat(const std::string& path, const std::function<void(std::vector<float>&)>& change) {
    const std::string in = readFileBytes(path);
    std::string body = "WAVE";
    for (size_t p = 12; p + 8 <= in.size();) {
        const std::string tag = in.substr(p, 4);
        const uint32_t size = le32(in, p + 4);
        std::string content = in.substr(p + 8, size);
        if (tag == "fmt ") {
            const uint32_t rate = le32(content, 4);
            content.clear();
            put32(content, 3 | 1u << 16); // IEEE float, one channel
            put32(content, rate);
            put32(content, rate * 4);
            put32(content, 4 | 32u << 16); // block of 4 bytes, 32 bits a sample
        } else if (tag == "data") {
            std::vector<float> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) {
                int16_t v;
                std::memcpy(&v, content.data() + 2 * i, 2);
                samples[i] = static_cast<float>(v) / 32768.0f;
            }
            change(samples);
            content.assign(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
        }
        body += tag;
        put32(body, static_cast<uint32_t>(content.size()));
        body += content;
        if (content.size() % 2 != 0)
            body += '\0';
        p += 8 + size + size % 2;
    }
    std::string out = "RIFF";
    put32(out, static_cast<uint32_t>(body.size()));
    std::ofstream(path, std::ios::binary) << out << body;
}

// The float vowel with every 997th sample at 3e38: finite, and far beyond any real take.
void writeFarBeyondFullScale(const std::string& path) {
    writeVowel(path);
    makeFloat(path, [](std::vector<float>& s) {
        for (size_t i = 0; i < s.size(); i += 997)
            s[i] = 3e38f;
    });
}

template <class Voice> bool finiteWaves(const Voice& voice, int bins) {
    std::vector<float> out(4 * static_cast<size_t>(bins) + 4);
    int hint = 0;
    for (const auto& f : voice.frames) {
        voice.getWave(f.time, bins, out.data(), hint, false);
        for (int i = 0; i < 2 * bins; ++i) {
            if (!std::isfinite(out[static_cast<size_t>(i)]))
                return false;
        }
    }
    return true;
}

template <class Voice>::testing::AssertionResult everyValueFinite(const Voice& voice) {
    for (const auto& f : voice.frames) {
        if (!std::isfinite(f.time) || !std::isfinite(f.pitch) || !std::isfinite(f.noiseLimit))
            return ::testing::AssertionFailure() << "a frame at " << f.time << " s";
    }
    for (const auto& l : voice.lpcData) {
        if (!std::isfinite(l.gain))
            return ::testing::AssertionFailure() << "an LPC gain";
    }
    if (!finiteWaves(voice, static_cast<int>(voice.waveDataSize / 2)))
        return ::testing::AssertionFailure() << "a frame's spectrum";
    return ::testing::AssertionSuccess();
}

// The voice a generation's compile saved: loaded by that generation, every value finite.
::testing::AssertionResult savedVoiceIsFinite(const Generation& g, const std::string& db) {
    if (!g.first) {
        SpectralAnalysisCv2 voice;
        if (voice.loadSpectrumFile(db) != SpectralAnalysisCv2::kLoaded || voice.frames.size() < 2)
            return ::testing::AssertionFailure() << db << " does not load";
        return everyValueFinite(voice);
    }
    SpectralAnalysis voice;
    if (voice.loadSpectrumFile(db) != SpectralAnalysis::kLoaded || voice.frames.size() < 2)
        return ::testing::AssertionFailure() << db << " does not load";
    return everyValueFinite(voice);
}

TEST(VimoCompile, SamplesFarBeyondFullScaleAreClampedAndSaid) {
    for (const Generation& g : kGenerations) {
        for (const char* settings : {"", "floatingPointMode=1\nlpcNoise=1\n"}) {
            SCOPED_TRACE(std::string(g.name) + ", settings: " + settings);
            ScratchFolder dir("far_beyond");
            const std::string path = dir / "loud.zwav";
            writeFarBeyondFullScale(path);
            std::ofstream(dir / "voice_cfg.txt") << settings;
            const VimoRun run = compileFolder(g, dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
            // 16,000 samples: every 997th from the first is 17 of them.
            const std::string said = "recording " + path +
                                     " has 17 samples beyond 8 times full scale (+18 dBFS), " +
                                     "clamped to it";
            EXPECT_NE(readFileBytes(dir / "voice_log.txt").find("R" + said.substr(1) + "\n"),
                      std::string::npos);
            EXPECT_NE(run.err.find("vimo: compile: warning: " + said + "\n"), std::string::npos)
                << run.err;
            EXPECT_TRUE(savedVoiceIsFinite(g, dir / "voice_db.qvrfmt"));
        }
    }
}

TEST(VimoCompile, ASampleThatIsNoNumberIsRefusedWithItsPlace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        size_t at;
        float value;
        const char* reason;
    } cases[] = {
        {4000, nan, "has a sample that is not a finite number (nan) at sample 4000 (0.25 s)"},
        {12000, -inf, "has a sample that is not a finite number (-inf) at sample 12000 (0.75 s)"},
    };
    for (const Generation& g : kGenerations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(g.name) + ": " + c.reason);
            ScratchFolder dir("no_number");
            const std::string path = dir / "bad.zwav";
            writeVowel(path);
            makeFloat(path, [&](std::vector<float>& s) { s[c.at] = c.value; });
            const VimoRun run = compileFolder(g, dir.path());
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("vimo: compile: recording " + path + " " + c.reason + "\n"),
                      std::string::npos)
                << run.err;
            EXPECT_NE(readFileBytes(dir / "voice_log.txt")
                          .find("Cannot find file: " + path + "\nRecording " + path + " " +
                                c.reason + "\n"),
                      std::string::npos);
            EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
        }
    }
}

// A recording the engine cannot take is still "Cannot find file" in the log, followed by the
// engine's reason; the user reads the reason too.
TEST(VimoCompile, TheReasonADamagedRecordingWasRefusedIsSaid) {
    for (const Generation& g : kGenerations) {
        SCOPED_TRACE(g.name);
        ScratchFolder dir("damaged");
        const std::string path = dir / "cut.zwav";
        writeVowel(path);
        fs::resize_file(path, fs::file_size(path) - 100); // through its labels into its samples
        const VimoRun run = compileFolder(g, dir.path());
        EXPECT_EQ(run.status, 1);
        const std::string reason =
            "is damaged: its \"data\" chunk claims 32000 bytes where the file has 31990 left\n";
        EXPECT_NE(run.err.find("vimo: compile: recording " + path + " " + reason),
                  std::string::npos)
            << run.err;
        EXPECT_NE(readFileBytes(dir / "voice_log.txt")
                      .find("Cannot find file: " + path + "\nRecording " + path + " " + reason),
                  std::string::npos);
        EXPECT_NE(run.err.find("vimo: compile failed: the engine could not open every recording"),
                  std::string::npos);
    }
}

// Whatever stage a compile fails at, the database of the last good one stays as it was and no
// temporary is left beside it; the log of the failed compile says why.
TEST(VimoCompile, AFailedCompileLeavesTheEarlierDatabaseWhole) {
    struct Stage {
        const char* name;
        std::function<void(const ScratchFolder&)> damage;
        const char* logged;
    } stages[] = {
        {"labels removed: no frames",
         [](const ScratchFolder& dir) { writeVowel(dir / "a.zwav", false); },
         "gave 0 frames, and a voice needs two or more"},
        {"a damaged recording",
         [](const ScratchFolder& dir) {
             writeVowel(dir / "b.zwav");
             fs::resize_file(dir / "b.zwav", fs::file_size(dir / "b.zwav") - 100);
         },
         "is damaged: "},
        {"a sample that is no number",
         [](const ScratchFolder& dir) {
             makeFloat(dir / "a.zwav", [](std::vector<float>& s) {
                 s[10] = std::numeric_limits<float>::quiet_NaN();
             });
         },
         "not a finite number (nan)"},
        {"a recording at another rate",
         [](const ScratchFolder& dir) {
             std::string error;
             ASSERT_TRUE(zelvar::voicetools::writeZwav(
                 dir / "b.zwav", testing::vowel(22050.0, 150.0, 0.5), 22050, {}, error));
         },
         "conflicting with rate 16000"},
        {"a recording larger than any",
         [](const ScratchFolder& dir) {
             writeVowel(dir / "b.zwav");
             fs::resize_file(dir / "b.zwav", uintmax_t{200} << 30); // sparse: no disk
         },
         "is too large: 214748364800 bytes, at most 4294967303"},
    };
    for (const Generation& g : kGenerations) {
        for (const Stage& stage : stages) {
            SCOPED_TRACE(std::string(g.name) + ": " + stage.name);
            ScratchFolder dir("keeps_db");
            writeVowel(dir / "a.zwav");
            ASSERT_EQ(compileFolder(g, dir.path()).status, 0);
            const std::string db = readFileBytes(dir / "voice_db.qvrfmt");
            ASSERT_GT(db.size(), 1000u);
            stage.damage(dir);
            const VimoRun run = compileFolder(g, dir.path());
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_TRUE(readFileBytes(dir / "voice_db.qvrfmt") == db);
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(name.rfind("voice_db.qvrfmt.", 0), std::string::npos) << name;
            }
            EXPECT_NE(readFileBytes(dir / "voice_log.txt").find(stage.logged), std::string::npos);
        }
    }
}

// Refused from its size, not by running out of memory: under a limit far below the file, the
// compile ends with the reason. A file the limit cannot hold, though no larger than a recording
// may be, is refused with a message too, never with an abort. (ASan reserves more address space
// than any such limit allows.)
TEST(VimoCompile, RecordingsTooLargeToHoldAreRefusedWithinAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no limit on the address space under AddressSanitizer";
#endif
    struct Case {
        uintmax_t size;
        const char* reason;
    } cases[] = {
        {uintmax_t{200} << 30, "is too large: 214748364800 bytes, at most 4294967303"},
        {uintmax_t{3} << 30, "cannot be held in memory"},
    };
    for (const Generation& g : kGenerations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(g.name) + ": " + c.reason);
            ScratchFolder dir("huge");
            const std::string path = dir / "huge.zwav";
            writeVowel(path);
            fs::resize_file(path, c.size); // sparse: no disk
            std::string line = "vimo compile --quiet";
            for (const std::string& o : g.options)
                line += " " + o;
            std::string output;
            const int status =
                test_support::runBuiltWithin(512 * 1024, line + " " + dir.path(), output);
            EXPECT_EQ(status, 1) << output;
            EXPECT_NE(output.find("vimo: compile: recording " + path + " " + c.reason + "\n"),
                      std::string::npos)
                << output;
        }
    }
}

} // namespace
} // namespace acme
