// Whole compiles of small folders of synthetic recordings through the engine's recording service.
#include "compiler_test_support.h"
#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mapped_file_watch.h"
#include "zwav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>

namespace acme {
namespace {

namespace fs = std::filesystem;
using test_support::readFileBytes;
using testing::ScratchFolder;
using zelvar::voicetools::ZwavRegion;

constexpr double kRate = 16000.0;
constexpr double kPitch = 150.0;

uint32_t at(double seconds, double rate = kRate) {
    return static_cast<uint32_t>(seconds * rate);
}

void writeRecording(const std::string& path, const std::vector<float>& samples,
                    const std::vector<ZwavRegion>& regions, double rate = kRate) {
    std::string error;
    ASSERT_TRUE(
        zelvar::voicetools::writeZwav(path, samples, static_cast<uint32_t>(rate), regions, error))
        << error;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Two recordings of a steady vowel at 150 Hz: "a" from 0.3 to 0.7 s of the first; "i" from 0.2
// to 0.4 s and "ai" from 0.1 to 0.5 s of the second.
void writeTinyVoice(const ScratchFolder& dir) {
    writeRecording(dir / "one.zwav", testing::vowel(kRate, kPitch, 1.0),
                   {{at(0.3), at(0.4), "a %0.7 1.22 2.6 3.5"}});
    writeRecording(dir / "two.zwav", testing::vowel(kRate, kPitch, 0.8),
                   {{at(0.1), at(0.4), "ai"}, {at(0.2), at(0.2), "i"}});
}

struct Compiled {
    int result = -1;
    SpectralAnalysisCv2 voice;
    CompileRunReport report;
};

void compile(const std::string& folder, Compiled& c, unsigned threads = 1) {
    zelvar::engine::EngineHost engine;
    CompileRunOptions options;
    options.threads = threads;
    c.result = compileVoiceFolder(folder, engine.host(), c.voice, options, &c.report);
    // Every recording the compile opened was released again.
    EXPECT_EQ(engine.recordings().openCount(), 0u);
}

TEST(CompileRun, TinyFolderGivesPitchSynchronousFrames) {
    ScratchFolder dir("tiny");
    writeTinyVoice(dir);
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0) << c.report.error;
    EXPECT_TRUE(c.report.saved);
    EXPECT_EQ(c.report.recordings, 2u);
    const auto& frames = c.voice.frames;
    // Spans widened by 0.05 s on both sides: 0.5 s of each recording at 150 frames a second.
    ASSERT_GT(frames.size(), 140u);
    ASSERT_LT(frames.size(), 160u);
    std::vector<double> steps;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i].pitch, kPitch, kPitch * 0.005) << i;
        EXPECT_EQ(frames[i].dataOffset, i * (512 + 64));
        if (i > 0) {
            ASSERT_GT(frames[i].time, frames[i - 1].time) << i;
            steps.push_back(frames[i].time - frames[i - 1].time);
        }
    }
    std::sort(steps.begin(), steps.end());
    EXPECT_NEAR(steps[steps.size() / 2], 1.0 / kPitch, 0.02 / kPitch);
    // The first recording's frames lie around its span; the second's follow its 1.0 s.
    EXPECT_NEAR(frames.front().time, 0.25, 0.01);
    EXPECT_NEAR(frames.back().time, 1.0 + 0.55, 0.01);
    // A steady vowel is harmonic far above its formants (its pulses sit on whole samples, so
    // the highest harmonics jitter).
    for (const auto& f : frames)
        EXPECT_GE(f.noiseLimit, f.pitch * 20.0f);

    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_EQ(log.rfind("Zelvar Cantovox voice compiler built ", 0), 0u);
    EXPECT_NE(log.find("Scanning all files for global information\nFound:2 files\n"),
              std::string::npos);
    EXPECT_NE(log.find("Analysis on " + (dir / "one.zwav") + "\n"), std::string::npos);
    EXPECT_NE(log.find("\n" + std::string(78, '/') + "\nDone!!!\n"), std::string::npos);

    // The database loads back with the same frames and inventory.
    SpectralAnalysisCv2 loaded;
    ASSERT_EQ(loaded.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysisCv2::kLoaded);
    EXPECT_EQ(loaded.frames.size(), frames.size());
    EXPECT_EQ(loaded.segmenter.phonemes.size(), 2u);
    EXPECT_EQ(loaded.segmenter.segments.size(), 3u);
    EXPECT_EQ(loaded.waveData, c.voice.waveData);

    // A picture beside each recording, one column per frame and a border.
    for (const char* name : {"one.zwav", "two.zwav"}) {
        const std::string pic = readFileBytes(dir / (std::string(name) + ".log.bmp"));
        ASSERT_GT(pic.size(), 54u) << name;
        EXPECT_EQ(pic.substr(0, 2), "BM");
    }
}

TEST(CompileRun, NoiseHasALowNoiseLimit) {
    ScratchFolder dir("noise");
    std::mt19937 rng(5);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> x(static_cast<size_t>(kRate));
    for (float& v : x)
        v = d(rng);
    writeRecording(dir / "s.zwav", x, {{at(0.2), at(0.5), "s /f 150"}});
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0);
    std::vector<float> harmonics;
    for (const auto& f : c.voice.frames)
        harmonics.push_back(f.noiseLimit / f.pitch);
    std::sort(harmonics.begin(), harmonics.end());
    EXPECT_LE(harmonics[harmonics.size() / 2], 3.0f);
}

TEST(CompileRun, SecondCompileOfTheSameFolderSucceedsWithTheSameVoice) {
    ScratchFolder dir("again");
    writeTinyVoice(dir);
    Compiled first, second;
    compile(dir.path(), first);
    ASSERT_EQ(first.result, 0);
    const std::string db = readFileBytes(dir / "voice_db.qvrfmt");
    compile(dir.path(), second);
    ASSERT_EQ(second.result, 0) << second.report.error;
    // The pictures beside the recordings are not taken for recordings.
    EXPECT_EQ(second.report.recordings, 2u);
    EXPECT_EQ(readFileBytes(dir / "voice_db.qvrfmt"), db);
    EXPECT_EQ(readFileBytes(dir / "voice_log.txt").find("Cannot find file"), std::string::npos);
}

// A recompile writes a new database and renames it over the old one: a singer that has the old
// one mapped keeps it whole (a file cut short under its mapping would kill it with SIGBUS).
TEST(CompileRun, RecompileLeavesTheMappedDatabaseWhole) {
    ScratchFolder dir("remap");
    writeTinyVoice(dir);
    Compiled first, second;
    compile(dir.path(), first);
    ASSERT_EQ(first.result, 0);
    const std::string db = dir / "voice_db.qvrfmt";
    const test_support::MappedFileWatch watch(db);
    ASSERT_TRUE(watch.mapped());
    // A smaller voice this time: an in-place rewrite would cut the old file short.
    writeRecording(dir / "two.zwav", testing::vowel(kRate, kPitch, 0.8),
                   {{at(0.1), at(0.4), "ai"}});
    compile(dir.path(), second);
    ASSERT_EQ(second.result, 0) << second.report.error;
    ASSERT_LT(readFileBytes(db).size(), watch.before().size());
    watch.expectReplacedAndMappingWhole();
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every file a compile writes (database, log, pictures, pitch logs) by path, with its bytes.
std::map<std::string, std::string> compileOutputs(const ScratchFolder& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string path = entry.path().string();
        if (endsWith(path, ".log.bmp") || endsWith(path, ".pitchlog") ||
            endsWith(path, "/voice_db.qvrfmt") || endsWith(path, "/voice_log.txt"))
            out[path] = readFileBytes(path);
    }
    return out;
}

TEST(CompileRun, AnyThreadCountWritesTheSameBytes) {
    ScratchFolder dir("parallel");
    writeTinyVoice(dir);
    writeRecording(dir / "three.zwav", testing::vowel(kRate, 120.0, 0.6),
                   {{at(0.0), at(0.3), "o"}, {at(0.35), at(0.2), "oa"}});
    fs::create_directories(dir / "sub");
    writeRecording(dir / "sub/four.zwav", testing::vowel(kRate, 180.0, 0.5),
                   {{at(0.1), at(0.3), "e"}});
    writeRecording(dir / "five.zwav", testing::vowel(kRate, 140.0, 0.4), {});
    // The refused filter gives every recording lines of its own in the log.
    writeText(dir / "voice_cfg.txt",
              "lpcNoise=1\nnoiseMedianCutWidth=2\nlogPitch=1\n"
              "lpcNoiseSepType1=1\nlpcNoiseSepFreq1=9000\nlpcNoiseSepQ1=0.7\n");
    Compiled one;
    compile(dir.path(), one, 1);
    ASSERT_EQ(one.result, 0) << one.report.error;
    const auto expected = compileOutputs(dir);
    ASSERT_EQ(expected.size(), 2u + 5u + 5u); // database, log, a picture and a pitch log each
    EXPECT_NE(expected.at(dir / "voice_log.txt").find("Refused lpcNoiseSepFreq1"),
              std::string::npos);
    for (unsigned threads : {2u, 4u, 0u}) {
        for (const auto& [path, bytes] : expected)
            fs::remove(path);
        Compiled many;
        compile(dir.path(), many, threads);
        ASSERT_EQ(many.result, 0) << threads;
        EXPECT_EQ(many.report.recordings, 5u);
        const auto got = compileOutputs(dir);
        ASSERT_EQ(got.size(), expected.size()) << threads;
        for (const auto& [path, bytes] : expected)
            EXPECT_TRUE(got.at(path) == bytes) << path << " differs on " << threads << " threads";
    }
}

TEST(CompileRun, PitchLogHoldsTheTrackedPitchInKilohertz) {
    ScratchFolder dir("pitchlog");
    writeTinyVoice(dir);
    writeText(dir / "voice_cfg.txt", "logPitch=1\n");
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0);
    const std::string raw = readFileBytes(dir / "one.zwav.pitchlog");
    ASSERT_EQ(raw.size(), 100u * 4u); // one f32 per 10 ms of a one-second recording
    for (size_t i = 10; i < 90; ++i) {
        float khz;
        std::memcpy(&khz, raw.data() + 4 * i, 4);
        EXPECT_NEAR(khz, 0.150f, 0.001f) << i;
    }
    // Without the key, no pitch logs.
    ScratchFolder plain("nopitchlog");
    writeTinyVoice(plain);
    Compiled d;
    compile(plain.path(), d);
    EXPECT_FALSE(fs::exists(plain / "one.zwav.pitchlog"));
}

TEST(CompileRun, BlurSlopeChangesNoByte) {
    ScratchFolder a("blur_a"), b("blur_b");
    writeTinyVoice(a);
    writeTinyVoice(b);
    writeText(a / "voice_cfg.txt", "useBlur=1\n");
    writeText(b / "voice_cfg.txt", "useBlur=1\nblurSlope=3\nsharpenSlope=9\n");
    Compiled ca, cb;
    compile(a.path(), ca);
    compile(b.path(), cb);
    ASSERT_EQ(ca.result, 0);
    ASSERT_EQ(cb.result, 0);
    EXPECT_EQ(readFileBytes(a / "voice_db.qvrfmt"), readFileBytes(b / "voice_db.qvrfmt"));
}

TEST(CompileRun, FloatFramesAlignTheFirstHarmonic) {
    ScratchFolder dir("align");
    writeTinyVoice(dir);
    writeText(dir / "voice_cfg.txt", "floatingPointMode=1\nusePowerGain=0\n");
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0);
    ASSERT_TRUE(c.voice.floatFrames);
    for (const auto& f : c.voice.frames) {
        const float* v = reinterpret_cast<const float*>(c.voice.waveData.data()) + f.dataOffset;
        const float re = v[1], im = v[256 + 1];
        EXPECT_LE(re, 0.0f);
        EXPECT_NEAR(im, 0.0f, 1e-3f * std::fabs(re) + 1e-6f);
    }
}

TEST(CompileRun, FrameSizesKeepTheHarmonicsBothSizesShare) {
    for (int size : {32, 1024}) {
        ScratchFolder dir("size" + std::to_string(size));
        writeTinyVoice(dir);
        writeText(dir / "voice_cfg.txt",
                  "floatingPointMode=1\nwaveDataSize=" + std::to_string(size) + "\n");
        Compiled c;
        compile(dir.path(), c);
        ASSERT_EQ(c.result, 0);
        const auto* data = reinterpret_cast<const float*>(c.voice.waveData.data());
        const size_t n = static_cast<size_t>(size);
        ASSERT_EQ(c.voice.waveData.size(), c.voice.frames.size() * n * 4);
        for (const auto& f : c.voice.frames) {
            const float* v = data + f.dataOffset;
            for (size_t i = 0; i < n; ++i) {
                const bool stored = size == 32 || i <= 256 || (i >= 513 && i <= 767);
                if (!stored) {
                    ASSERT_EQ(v[i], 0.0f) << size << " " << i;
                }
            }
            EXPECT_NE(v[1], 0.0f);
        }
    }
}

// A window type that would analyse through a window of zeros (a voice singing nothing) is
// refused in the log and the default window used: the voice holds sound.
TEST(CompileRun, AWindowOfZerosIsRefused) {
    ScratchFolder dir("zerowindow");
    writeTinyVoice(dir);
    writeText(dir / "voice_cfg.txt", "fftWindowType=-7\n");
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0);
    ASSERT_FALSE(c.voice.frames.empty());
    EXPECT_NE(readFileBytes(dir / "voice_log.txt").find("Refused fftWindowType"),
              std::string::npos);
    size_t nonZero = 0;
    for (unsigned char b : c.voice.waveData)
        nonZero += b != 0;
    EXPECT_GT(nonZero, c.voice.waveData.size() / 4);
}

TEST(CompileRun, LpcNoiseFillsOneRecordPerFrame) {
    ScratchFolder dir("lpc");
    writeTinyVoice(dir);
    writeText(dir / "voice_cfg.txt", "lpcNoise=1\n");
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0);
    ASSERT_EQ(c.voice.lpcData.size(), c.voice.frames.size());
    EXPECT_FLOAT_EQ(c.voice.voiceSampleRate, static_cast<float>(kRate));
    size_t shaped = 0;
    for (const auto& l : c.voice.lpcData) {
        shaped += l.coefficients[0] != 0;
        EXPECT_GT(l.gain, 0.0f);
    }
    EXPECT_EQ(shaped, c.voice.lpcData.size());
    SpectralAnalysisCv2 loaded;
    ASSERT_EQ(loaded.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysisCv2::kLoaded);
    EXPECT_EQ(loaded.lpcData.size(), c.voice.frames.size());
}

TEST(CompileRun, PitchOverrideSetsTheFramePitch) {
    ScratchFolder dir("override");
    writeRecording(dir / "one.zwav", testing::vowel(kRate, kPitch, 1.0),
                   {{at(0.3), at(0.4), "a /f 100"}});
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0);
    size_t overridden = 0;
    for (const auto& f : c.voice.frames)
        overridden += f.pitch == 100.0f;
    // Inside the labelled region; the widened edges keep the tracked pitch.
    EXPECT_GT(overridden, 35u);
}

TEST(CompileRun, EmptyFolderWritesALogButNoDatabase) {
    ScratchFolder dir("empty");
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.report.recordings, 0u);
    EXPECT_TRUE(c.voice.frames.empty());
    EXPECT_TRUE(fs::exists(dir / "voice_log.txt"));
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
}

TEST(CompileRun, UnopenableRecordingFailsAfterTryingEveryOne) {
    ScratchFolder dir("unopenable");
    writeTinyVoice(dir);
    writeText(dir / "broken.zwav", "not a recording");
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_NE(log.find("Cannot find file: " + (dir / "broken.zwav") + "\n"), std::string::npos);
    EXPECT_EQ(log.find("Cannot find file: " + (dir / "one.zwav")), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
}

TEST(CompileRun, RecordingsAtDifferentRatesAreRefused) {
    ScratchFolder dir("rates");
    writeTinyVoice(dir);
    writeRecording(dir / "z.zwav", testing::vowel(22050.0, kPitch, 0.5),
                   {{at(0.1, 22050.0), at(0.2, 22050.0), "o"}}, 22050.0);
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_NE(log.find("File " + (dir / "z.zwav") +
                       " has sample rate 22050 conflicting with rate 16000 in other files\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: "), std::string::npos);
    EXPECT_TRUE(c.voice.frames.empty());
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
}

TEST(CompileRun, FailedSaveIsReported) {
    ScratchFolder dir("nosave");
    writeTinyVoice(dir);
    fs::create_directories(dir / "voice_db.qvrfmt"); // a folder where the database goes
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    EXPECT_FALSE(c.report.saved);
    EXPECT_NE(readFileBytes(dir / "voice_log.txt").find("ERROR: could not write"),
              std::string::npos);
}

TEST(CompileRun, ReadErrorPartWayKeepsEarlierFramesAndReportsFailure) {
    // On several threads the later recordings may be analysed already when the failure is found.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        ScratchFolder dir("readerror");
        testing::FakeHost host;
        for (int i = 0; i < 5; ++i) {
            std::string name = "r";
            name += std::to_string(i) + ".zwav";
            const std::string path = dir / name;
            writeText(path, "");
            testing::FakeRecording r;
            r.rate = kRate;
            r.samples = testing::vowel(kRate, kPitch, 0.5);
            r.regions = {testing::region(at(0.1), at(0.2), i == 0 ? "a" : "e")};
            // The third opens for its check and its label scan, then fails for the analysis.
            if (i == 2)
                r.failFromOpen = 2;
            host.files[path] = r;
        }
        SpectralAnalysisCv2 voice;
        CompileRunReport report;
        CompileRunOptions options;
        options.threads = threads;
        EXPECT_EQ(compileVoiceFolder(dir.path(), host.host(), voice, options, &report), 11);
        EXPECT_EQ(host.opens, host.releases + 1); // the failed open has nothing to release
        const std::string log = readFileBytes(dir / "voice_log.txt");
        EXPECT_NE(log.find("Analysis on " + (dir / "r2.zwav") + "\nREAD ERROR!\n"),
                  std::string::npos);
        EXPECT_EQ(log.find("Done!!!"), std::string::npos);
        EXPECT_EQ(log.find("Analysis on " + (dir / "r3.zwav")), std::string::npos);
        // The frames of the first two recordings stay in memory; no partial database is written.
        EXPECT_GT(voice.frames.size(), 50u);
        EXPECT_LT(voice.frames.back().time, 1.0);
        EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
    }
}

// The compiler's workers open, decode and analyse recordings while this thread takes their
// results; what is thrown on either side (a machine out of memory) must reach the caller, with
// every worker joined, as it would on one thread, and not end the process.
TEST(CompileRun, AnExceptionMidCompileReachesTheCaller) {
    struct Pass {
        const char* name;
        int open;     // the recording's open that throws, or -1
        int progress; // the progress call that throws, or -1
    } passes[] = {{"the check", 0, -1},
                  {"the label scan", 1, -1},
                  {"the analysis", 2, -1},
                  {"the progress", -1, 2}};
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        ScratchFolder dir("throwing");
        testing::FakeHost host;
        for (int i = 0; i < 6; ++i) {
            std::string name = "r";
            name += std::to_string(i) + ".zwav";
            const std::string path = dir / name;
            writeText(path, "");
            testing::FakeRecording r;
            r.samples = testing::vowel(kRate, kPitch, 0.5);
            r.regions = {testing::region(at(0.1), at(0.2), i == 0 ? "a" : "e")};
            if (i == 3)
                r.throwAtOpen = pass.open;
            host.files[path] = r;
        }
        SpectralAnalysisCv2 voice;
        CompileRunOptions options;
        options.threads = 4;
        int calls = 0;
        options.progress = [&](size_t, size_t) {
            if (calls++ == pass.progress)
                throw std::bad_alloc();
        };
        EXPECT_THROW(compileVoiceFolder(dir.path(), host.host(), voice, options), std::bad_alloc);
        EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
    }
}

TEST(CompileRun, OnlyNamesEndingInZwavAreRecordings) {
    ScratchFolder dir("listing");
    for (const char* name : {"b.zwav", "a.zwav.log.bmp", "a.zwav.pitchlog", "c.wav", ".h.zwav"})
        writeText(dir / name, "");
    fs::create_directories(dir / "folder.zwav/inner");
    writeText(dir / "folder.zwav/inner/x.zwav", "");
    fs::create_directories(dir / "low");
    writeText(dir / "low/a.zwav", "");
    const auto found = listRecordings(dir.path());
    EXPECT_EQ(found, (std::vector<std::string>{dir / ".h.zwav", dir / "b.zwav", dir / "folder.zwav",
                                               dir / "low/a.zwav"}));
}

TEST(CompileRun, CompileRequests) {
    std::string folder;
    EXPECT_TRUE(isCompileRequest("/voices/mine/*", folder));
    EXPECT_EQ(folder, "/voices/mine");
    EXPECT_TRUE(isCompileRequest("/voices/mine/*.zwav", folder));
    EXPECT_TRUE(isCompileRequest("*", folder));
    EXPECT_EQ(folder, ".");
    EXPECT_FALSE(isCompileRequest("/voices/mine/voice_db.qvrfmt", folder));
    EXPECT_FALSE(isCompileRequest("/voices/*/x", folder));
}

} // namespace
} // namespace acme
