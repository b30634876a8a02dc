// Whole first-generation compiles of folders through the engine's recording service: the saved
// database, compiles that fail (never reported as success, never saved), and the default voice,
// whose database both generations read.
#include "cantovox/compiler/compile_folder.h"
#include "cantovox/spectral_analysis.h"
#include "compiler_test_support.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/engine_host.h"
#include "singer/spectral_analysis.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mapped_file_watch.h"
#include "zwav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace acme {
namespace {

namespace fs = std::filesystem;
using test_support::readFileBytes;
using testing::ScratchFolder;

// Sample rate in Hz of every recording synthesised here. It stays a double because at() multiplies
// by it, and the writer gets it cast to an integer.
constexpr double kRate = 16000.0;

// Turns seconds into a count of sample frames, dropping any fraction: at(0.3) is 4800. It serves
// for the start of a region and for its length alike.
uint32_t at(double seconds) {
    return static_cast<uint32_t>(seconds * kRate);
}

// Each region is start, length and label, so {at(0.2), at(0.3), "ai"} covers 0.2 to 0.5 s. A
// failed ASSERT_TRUE returns from this helper only; the test that called it runs on with the
// failure recorded.
void writeRecording(const std::string& path, const std::vector<float>& samples,
                    const std::vector<zelvar::voicetools::ZwavRegion>& regions) {
    std::string error;
    ASSERT_TRUE(
        zelvar::voicetools::writeZwav(path, samples, static_cast<uint32_t>(kRate), regions, error))
        << error;
}

// All that one compile leaves behind. The result starts at -1, which is neither the 0 of a success
// nor the 11 these tests expect of a failure, so a result that was never set matches no
// expectation.
struct Compiled {
    int result = -1;
    SpectralAnalysis voice;
    VeltraneCompileReport report;
    std::vector<size_t> progress;
};

// Runs one compile against an engine of its own, so the count of open recordings at the end
// belongs to this compile alone, and it is checked after failures as well as successes. Pass a
// fresh Compiled each time, since progress is appended to and not cleared.
void compile(const std::string& folder, Compiled& c) {
    zelvar::engine::EngineHost engine;
    VeltraneCompileOptions options;
    options.progress = [&c](size_t done, size_t) { c.progress.push_back(done); };
    c.result = compileVeltraneVoice(folder, engine.host(), c.voice, options, &c.report);
    EXPECT_EQ(engine.recordings().openCount(), 0u) << "every recording opened was released";
}

// The voice most tests here start from: "a" in one.zwav, the diphone "ai" and the phoneme "i" in
// two.zwav. That makes two phonemes and one diphone, the counts expected of the loaded database.
// Changing a label here changes those numbers, and a second "a" would make the compiler refuse the
// folder.
void writeSmallVoice(const ScratchFolder& dir) {
    writeRecording(dir / "one.zwav", testing::vowel(kRate, 150.0, 1.0),
                   {{at(0.3), at(0.3), "a %0.7 1.22 2.6 3.5"}});
    writeRecording(dir / "two.zwav", testing::vowel(kRate, 150.0, 1.0),
                   {{at(0.2), at(0.3), "ai"}, {at(0.6), at(0.2), "i"}});
}

// Compiles once, checks the report, the timeline and the logs, then loads the one saved file with
// each generation's reader and compares both with the voice still in memory.
TEST(Gen1CompileFolder, SavesADatabaseBothGenerationsRead) {
    ScratchFolder dir("gen1_small");
    writeSmallVoice(dir);
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // the compile looks for them. floatingPointMode=1 is what the floatFrames check and the
    // "(default 0)" log line below depend on.
    std::ofstream(dir / "voice_cfg.txt") << "floatingPointMode=1\nlogPitch=1\n";
    Compiled c;
    compile(dir.path(), c);
    ASSERT_EQ(c.result, 0) << c.report.error;
    EXPECT_TRUE(c.report.saved);
    EXPECT_EQ(c.report.recordings, 2u);
    EXPECT_EQ(c.progress, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(c.report.databasePath, dir / "voice_db.qvrfmt");
    // An ASSERT, because frames.back() below needs at least one frame.
    ASSERT_GT(c.voice.frames.size(), 100u);
    EXPECT_EQ(c.voice.floatFrames, 1);
    // The second recording's spans (0.2 to 0.5 s and 0.6 to 0.8 s) follow the first one's
    // second on the timeline, 0.2 s wider.
    EXPECT_NEAR(c.voice.frames.back().time, 1.0 + 0.8 + 0.2, 0.012);
    // Looks for the first frame at or past 1.0 s, which relies on frames being in time order. The
    // second recording begins at 1.0 s on the timeline and its first span at 1.2 s; widened by 0.2
    // s, that span reaches back to 1.0 s, so a frame must lie there.
    const auto later = std::find_if(c.voice.frames.begin(), c.voice.frames.end(),
                                    [](const SpectralWave& f) { return f.time >= 1.0; });
    ASSERT_NE(later, c.voice.frames.end());
    EXPECT_NEAR(later->time, 1.0, 0.01);
    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_NE(log.find("floatingPointMode=1 (default 0)\n"), std::string::npos);
    EXPECT_NE(log.find("\nDone!!!\n"), std::string::npos);
    // One pitch in kHz per 10 ms.
    const std::string pitch = readFileBytes(dir / "one.zwav.pitchlog");
    ASSERT_EQ(pitch.size() % 4, 0u);
    EXPECT_NEAR(static_cast<double>(pitch.size() / 4), 100.0, 1.0);
    float khz = 0.0f;
    // The log is bare 4-byte floats. Value 50 is the pitch at about 0.5 s, and 0.15 kHz is the 150
    // Hz the vowel was made with.
    std::memcpy(&khz, pitch.data() + 4 * 50, 4);
    EXPECT_NEAR(khz, 0.15f, 0.005f);

    SpectralAnalysis first;
    ASSERT_EQ(first.loadSpectrumFile(dir / "voice_db.qvrfmt"), SpectralAnalysis::kLoaded);
    EXPECT_EQ(first.frames.size(), c.voice.frames.size());
    // Equal wave data, not just an equal frame count, shows that saving and loading change nothing
    // in it. The second generation's reader is held to the same below.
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
    // The folder now also holds one.zwav.pitchlog, whose name contains ".zwav", so a search that
    // matched that text anywhere in a name would count more than two recordings.
    compile(dir.path(), again);
    ASSERT_EQ(again.result, 0) << again.report.error;
    EXPECT_EQ(again.report.recordings, 2u);
    EXPECT_EQ(again.voice.waveData, c.voice.waveData);
}

// A folder without recordings is a success with nothing to do: result 0, yet no database appears.
// A caller that needs a voice has to look at the report as well as the result.
TEST(Gen1CompileFolder, EmptyFolderWritesNothing) {
    ScratchFolder dir("gen1_empty");
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.report.recordings, 0u);
    EXPECT_TRUE(c.voice.frames.empty());
    EXPECT_FALSE(fs::exists(dir / "voice_db.qvrfmt"));
}

// Two good recordings lie beside the broken one, and still no frame may exist afterwards. So every
// recording has to be checked before the first is analysed. The log is written on this path too
// and names the full path of the culprit.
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
    EXPECT_NE(
        readFileBytes(dir / "voice_log.txt").find("Cannot find file: " + (dir / "broken.zwav")),
        std::string::npos);
}

// A recompile writes a new database and renames it over the old one: a singer that has the old
// one mapped keeps it whole (a file cut short under its mapping would kill it with SIGBUS).
TEST(Gen1CompileFolder, RecompileLeavesTheMappedDatabaseWhole) {
    ScratchFolder dir("gen1_remap");
    writeSmallVoice(dir);
    Compiled first, second;
    compile(dir.path(), first);
    ASSERT_EQ(first.result, 0) << first.report.error;
    const std::string db = dir / "voice_db.qvrfmt";
    // The watch has to be made between the two compiles: it maps the first database and keeps its
    // bytes for the comparison at the end.
    const test_support::MappedFileWatch watch(db);
    ASSERT_TRUE(watch.mapped());
    // A smaller voice this time: an in-place rewrite would cut the old file short.
    writeRecording(dir / "two.zwav", testing::vowel(kRate, 150.0, 1.0), {{at(0.2), at(0.3), "ai"}});
    compile(dir.path(), second);
    ASSERT_EQ(second.result, 0) << second.report.error;
    // A condition of the test itself: only if the new database is shorter would rewriting in place
    // have cut the mapped file, so without this the last check could pass for the wrong reason.
    ASSERT_LT(readFileBytes(db).size(), watch.before().size());
    watch.expectReplacedAndMappingWhole();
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
    EXPECT_EQ(readFileBytes(dir / "voice_db.qvrfmt"), "an earlier voice");
    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_NE(log.find("DUPE phoneme a"), std::string::npos) << log;
    EXPECT_NE(log.find("ABORTING at region 1 (one based)"), std::string::npos) << log;
}

// Makes a recording fail after the checks have passed, when part of the voice is already analysed.
// It builds its own engine, since compile() gives no chance to replace the file handlers.
TEST(Gen1CompileFolder, PartialCompileIsAFailureAndIsNotSaved) {
    ScratchFolder dir("gen1_partial");
    writeSmallVoice(dir);
    zelvar::engine::EngineHost engine;
    // The engine opens two.zwav for the check and the label scan, then no more.
    int opensOfTwo = 0;
    engine.setAudioFileHandlers(
        [&](zelvar::VIMOPluginSDK::HostAudioFile* file) {
            const bool two = std::string(file->path).find("two.zwav") != std::string::npos;
            // The path test comes first so that opens of one.zwav are not counted. Opens 1 and 2
            // of two.zwav go through and the third fails. If the compiler comes to open files more
            // or less often before analysis, this limit must move with it.
            if (two && ++opensOfTwo > 2) {
                file->ok = 0;
                return;
            }
            // Other opens and all releases are passed on to the engine's own recordings service,
            // so the files that do open behave as usual.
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
    const std::string log = readFileBytes(dir / "voice_log.txt");
    EXPECT_NE(log.find("READ ERROR!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Done!!!"), std::string::npos);
}

// The analysis succeeds and only the save fails. The result is then 11 although the voice in
// memory is filled, so frames being present does not mean that a database was written.
TEST(Gen1CompileFolder, UnwritableDatabaseIsAFailure) {
    ScratchFolder dir("gen1_unwritable");
    writeSmallVoice(dir);
    fs::create_directory(dir / "voice_db.qvrfmt"); // no file can be written in its place
    Compiled c;
    compile(dir.path(), c);
    EXPECT_EQ(c.result, 11);
    EXPECT_FALSE(c.report.saved);
    EXPECT_NE(c.report.error.find("could not write"), std::string::npos) << c.report.error;
    EXPECT_NE(readFileBytes(dir / "voice_log.txt").find("ERROR: could not write"),
              std::string::npos);
    EXPECT_FALSE(c.voice.frames.empty()) << "the compiled voice stays in memory";
}

// Goes through the command line instead of calling the compiler. Each run has its own pair of
// streams, so a message can only come from the run being checked.
TEST(Gen1CompileFolder, VimoCompilePicksTheFirstGeneration) {
    ScratchFolder dir("gen1_command");
    writeSmallVoice(dir);
    std::ostringstream out, err;
    ASSERT_EQ(zelvar::engine::runVimo({"compile", "--singer", "Cantovox", "--quiet", dir.path()},
                                      out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("frames for Cantovox: " + (dir / "voice_db.qvrfmt")),
              std::string::npos)
        << out.str();
    // The first generation's 8-bit magic and its 132-byte "info".
    const std::string db = readFileBytes(dir / "voice_db.qvrfmt");
    // Guards the fixed offsets below, as substr throws when its start lies past the end of the
    // string.
    ASSERT_GT(db.size(), 60u);
    EXPECT_EQ(db.substr(8, 4), "ZSWT");
    EXPECT_EQ(db.substr(12, 4), "info");
    // The cast matters where char is signed: 132 would read as -124 there.
    EXPECT_EQ(static_cast<unsigned char>(db[16]), 132u);
    EXPECT_EQ(db.substr(20, 16), "ZelvarFormantVoi");
    EXPECT_NE(readFileBytes(dir / "voice_log.txt").find("windowSquarify=8 (default 8)"),
              std::string::npos);

    // A setting the compiler refuses is said on the error stream, not only in the log.
    std::ofstream(dir / "voice_cfg.txt") << "fftWindowType=-7\n";
    std::ostringstream out1, err1;
    // A refused setting is a warning, not a failure: the exit status stays 0, and --quiet does not
    // silence it.
    ASSERT_EQ(zelvar::engine::runVimo({"compile", "--singer", "Cantovox", "--quiet", dir.path()},
                                      out1, err1),
              0);
    EXPECT_NE(err1.str().find("warning: Refused fftWindowType -7"), std::string::npos)
        << err1.str();

    // A module path names the singer too; an unknown one is refused.
    std::ostringstream out2, err2;
    // The refused setting is still in voice_cfg.txt, so only the exit status is checked here, not
    // an empty error stream.
    EXPECT_EQ(
        zelvar::engine::runVimo(
            {"compile", "--quiet", "--singer", "plugins/Cantovox.so", dir.path()}, out2, err2),
        0)
        << err2.str();
    std::ostringstream out3, err3;
    // "Cantovox3" begins with a valid name, so accepting names by prefix would let it through.
    EXPECT_NE(zelvar::engine::runVimo({"compile", "--singer", "Cantovox3", dir.path()}, out3, err3),
              0);
    EXPECT_NE(err3.str().find("--singer takes Cantovox2 or Cantovox"), std::string::npos)
        << err3.str();
    std::ostringstream help, none;
    EXPECT_EQ(zelvar::engine::runVimo({"compile", "--help"}, help, none), 0);
    EXPECT_NE(help.str().find("--singer NAME"), std::string::npos);
}

} // namespace
} // namespace acme
