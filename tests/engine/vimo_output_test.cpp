// What vimo's rendering commands (speak, sing, au) leave behind and say: WAV files every common
// reader opens, memory that does not grow with the length of the output, no temporary file left
// by an interrupted run, and every change to what was asked for said on the error stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "generated_voice.h"
#include "platform/engine/commands/command.h"

namespace zelvar::engine {
namespace {

using testing::ScratchDir;

const std::string kVimo = std::string(ZV_BUILD_DIR) + "/bin/vimo";

struct VimoRun {
    int status = -1;
    std::string out, err;
};

VimoRun vimo(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    VimoRun r;
    r.status = runVimo(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// vimo as a program of its own, its output in files of the folder; the default action of the
// interrupt signals restored, whatever the test runner set.
pid_t spawnVimo(const std::vector<std::string>& args, const ScratchDir& dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, dir.file("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGBUS);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> all = {kVimo};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, kVimo.c_str(), &actions, &attr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs vimo to its end; the peak resident memory of the run in KiB.
long peakMemoryKiB(const std::vector<std::string>& args, const ScratchDir& dir, int& status) {
    const pid_t pid = spawnVimo(args, dir);
    struct rusage usage {};
    status = -1;
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss;
}

// "channels sample-bytes rate frames" as Python's wave module (Debian's Python) reads the file,
// or its complaint.
std::string pythonWave(const std::string& path) {
    const std::string command = "/usr/bin/python3 -c 'import sys, wave; w = "
                                "wave.open(sys.argv[1]); print(w.getnchannels(), "
                                "w.getsampwidth(), w.getframerate(), w.getnframes())' " +
                                path + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

const std::string& voicePath() {
    static const std::string path = [] {
        const std::string p = std::filesystem::temp_directory_path() /
                              ("zv-vimo-output-" + std::to_string(::getpid()) + ".qvrfmt");
        generated_voice::Options small; // what "[lA]" sings, and quick to make
        small.phonemes = {"#", "l", "A"};
        if (!generated_voice::write(p, small))
            throw std::runtime_error("cannot write the generated voice");
        std::atexit([] { std::filesystem::remove(voicePath()); });
        return p;
    }();
    return path;
}

// vimo sing with the generated voice and no dictionary (the lyrics are bracketed phonemes).
std::vector<std::string> singArgs(const ScratchDir& dir, const std::string& notes,
                                  std::vector<std::string> extra = {}) {
    std::ofstream(dir.file("notes.txt")) << notes;
    std::vector<std::string> args = {
        "sing",      "--voice", voicePath(),         "--dict", "/nonexistent.dict", "--text",
        "[lA] [lA]", "--out",   dir.file("sung.wav")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir.file("notes.txt"));
    return args;
}

TEST(VimoOutput, EveryCommandWritesAWavPythonOpens) {
    ScratchDir dir;
    const VimoRun speak = vimo({"speak", "--out", dir.file("speak.wav"), "Hello there."});
    ASSERT_EQ(speak.status, 0) << speak.err;
    EXPECT_EQ(pythonWave(dir.file("speak.wav")).substr(0, 10), "1 2 48000 ") << "mono, 16-bit";

    const VimoRun sing =
        vimo(singArgs(dir, "0 on 60\n0.5 off 60\n", {"--quiet", "--rate", "22050"}));
    ASSERT_EQ(sing.status, 0) << sing.err;
    EXPECT_EQ(pythonWave(dir.file("sung.wav")).substr(0, 10), "1 2 22050 ");

    const VimoRun au = vimo({"au", "--out", dir.file("au.wav"), "--rate", "16000", "Hi."});
    ASSERT_EQ(au.status, 0) << au.err;
    EXPECT_EQ(pythonWave(dir.file("au.wav")).substr(0, 10), "2 2 16000 ") << "stereo, 16-bit";

    // The header is the plain 44 bytes: format 1, the data chunk right after it.
    const std::string bytes = readAll(dir.file("au.wav"));
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(12, 4), "fmt ");
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes.substr(36, 4), "data");
}

// The song goes to the file as it is sung: ten minutes cost no more memory than a second.
TEST(VimoOutput, SingMemoryStaysFlatWhateverTheSongsLength) {
    ScratchDir dir;
    const std::vector<std::string> fast = {"--quiet", "--block", "4096"};
    int status = -1;
    const long shortSong =
        peakMemoryKiB(singArgs(dir, "0 on 60\n0.5 off 60\n1 end\n", fast), dir, status);
    ASSERT_EQ(status, 0) << readAll(dir.file("stderr"));
    const long longSong =
        peakMemoryKiB(singArgs(dir, "0 on 60\n0.5 off 60\n600 end\n", fast), dir, status);
    ASSERT_EQ(status, 0) << readAll(dir.file("stderr"));
    EXPECT_EQ(pythonWave(dir.file("sung.wav")).substr(0, 13), "1 2 48000 288") << "ten minutes";
    // Ten minutes at 48 kHz are 110 MiB of float samples.
    EXPECT_LT(longSong - shortSong, 16 * 1024) << shortSong << " KiB, then " << longSong;
}

// The same for what comes out of the Audio Unit bridge.
TEST(VimoOutput, AuMemoryStaysFlatWhateverTheRunsLength) {
    ScratchDir dir;
    int status = -1;
    auto au = [&](const char* script) {
        return peakMemoryKiB(
            {"au", "--block", "4096", "--out", dir.file("au.wav"), "--script", script, "Hi."}, dir,
            status);
    };
    const long shortRun = au("on 48; wait 1; off 48");
    ASSERT_EQ(status, 0) << readAll(dir.file("stderr"));
    const long longRun = au("on 48; wait 1; off 48; wait 300");
    ASSERT_EQ(status, 0) << readAll(dir.file("stderr"));
    EXPECT_EQ(pythonWave(dir.file("au.wav")).substr(0, 13), "2 2 48000 144");
    // Five minutes of stereo at 48 kHz are 110 MiB of float samples.
    EXPECT_LT(longRun - shortRun, 16 * 1024) << shortRun << " KiB, then " << longRun;
}

// The largest sample of a 16-bit WAV file's data chunk, in magnitude; -1 when there is none.
int peakSample(const std::string& path) {
    const std::string bytes = readAll(path);
    const size_t data = bytes.find("data");
    if (data == std::string::npos)
        return -1;
    int peak = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               static_cast<uint8_t>(bytes[i + 1]) << 8);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak;
}

// More events at one moment than a block holds (with the engine's three reset values, 2,104):
// what does not fit goes into the next block, so the note among them sings, and the run says
// that some came late, --quiet or not.
TEST(VimoOutput, SingCarriesWhatABlockCannotTake) {
    ScratchDir dir;
    std::string crowd;
    for (int i = 0; i < 2100; ++i)
        crowd += "0 cc 7 0.5\n";
    const VimoRun crowded = vimo(singArgs(dir, crowd + "0 on 60\n0.5 off 60\n", {"--quiet"}));
    ASSERT_EQ(crowded.status, 0) << crowded.err;
    EXPECT_NE(crowded.err.find("sing: 56 events did not fit their block (it holds 2048) and "
                               "were played at the start of a later one, in order, at most "
                               "5.33333 ms late\n"),
              std::string::npos)
        << crowded.err;
    EXPECT_GT(peakSample(dir.file("sung.wav")), 1000) << "the note sings";
}

// What the file holds differs from what was asked for: said on the error stream, --quiet or not.
TEST(VimoOutput, SingSaysWhatItCouldNotDo) {
    ScratchDir dir;
    // A singer far above full scale (the test source writes a ramp 1, 2, 3...): the file is
    // clipped and the run says so.
    std::vector<std::string> args = singArgs(
        dir, "0 on 60\n0.1 off 60\n", {"--quiet", "--singer", testing::testModule("spy_source")});
    args[2] = dir.file("spy.log"); // the test source takes its log file for a voice
    const VimoRun loud = vimo(args);
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("sing: the mix passed full scale: "), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("above full scale (peak "), std::string::npos) << loud.err;
    EXPECT_NE(pythonWave(dir.file("sung.wav")), "");
}

// --out onto what is not a regular file: a pipe behind standard output (named by a link in the
// scratch folder, as /dev/stdout names it) gets the WAV, a device node keeps being one (a copy of
// /dev/null takes the file, one of /dev/full fails the run).
TEST(VimoOutput, OutToAPipeOrADeviceWritesToItNeverReplacesIt) {
    ScratchDir dir;
    const std::string piped = dir.file("piped.wav");
    ASSERT_EQ(::symlink("/proc/self/fd/1", dir.file("stdout").c_str()), 0);
    ASSERT_EQ(std::system((kVimo + " speak --out " + dir.file("stdout") +
                           " 'Hello there.' | cat > " + piped)
                              .c_str()),
              0);
    EXPECT_EQ(pythonWave(piped).substr(0, 10), "1 2 48000 ");

    if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
        ::mknod(dir.file("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        GTEST_SKIP() << "device nodes can be made by root only";
    struct stat st {};
    const VimoRun null = vimo({"speak", "--out", dir.file("null"), "Hello there."});
    EXPECT_EQ(null.status, 0) << null.err;
    ASSERT_EQ(::lstat(dir.file("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    const VimoRun full = vimo({"speak", "--out", dir.file("full"), "Hello there."});
    EXPECT_NE(full.status, 0);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    ASSERT_EQ(::lstat(dir.file("full").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// An interrupted speak removes the file it was writing; an earlier file at the target stays. So
// does one killed by SIGBUS (a mapped voice cut short under it).
TEST(VimoOutput, AnInterruptedSpeakLeavesNoTemporary) {
    for (int signal : {SIGINT, SIGTERM, SIGBUS}) {
        ScratchDir dir;
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += "This line is spoken while the run is interrupted.\n";
        std::ofstream(dir.file("text.txt")) << text;
        std::ofstream(dir.file("out.wav")) << "earlier";
        const pid_t pid =
            spawnVimo({"speak", "--file", dir.file("text.txt"), "--out", dir.file("out.wav")}, dir);
        ASSERT_GT(pid, 0);
        // Wait for the temporary beside the target, then interrupt.
        auto temporaries = [&] {
            int n = 0;
            for (const auto& e : std::filesystem::directory_iterator(dir.file("")))
                n += e.path().filename().string().rfind("out.wav.", 0) == 0;
            return n;
        };
        for (int i = 0; i < 2000 && temporaries() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(temporaries(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(temporaries(), 0) << strsignal(signal);
        EXPECT_EQ(readAll(dir.file("out.wav")), "earlier");
    }
}

TEST(VimoSpeak, NamesEveryVoiceBuilt) {
    const VimoRun r = vimo({"speak", "--voice", "Midi", "--voice-path", "/nonexistent.dict",
                            "--out", "/nonexistent/x.wav", "Hi."});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Amber (the MacinTalk voice)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not built"), std::string::npos) << r.err;
}

TEST(VimoAu, HelpShowsItsOwnUsage) {
    for (const char* flag : {"--help", "-h"}) {
        const VimoRun r = vimo({"au", flag});
        EXPECT_EQ(r.status, 0);
        for (const char* option : {"usage: vimo au", "--script", "--module", "--rate", "wait"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
    }
}

// What the engine behind the bridge cannot play is an error, not a silent file.
TEST(VimoAu, RefusesWhatItCannotPlay) {
    ScratchDir dir;
    const std::string out = dir.file("au.wav");
    std::string crowd;
    for (int i = 0; i < 5400; ++i)
        crowd += "Hello. ";
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--module", "/etc/passwd", "Hi."}, "did not load"},
        {{"--voice", "Nobody", "Hi."}, "status 11"},
        {{"--voice", "Amber", crowd}, "lines of"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"au", "--out", out, "--rate", "8000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const VimoRun r = vimo(args);
        EXPECT_EQ(r.status, 1) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.reason;
    }
}

// A line longer than a voice holds is broken into lines it does hold, each a note of its own.
TEST(VimoAu, LongLinesAreBrokenNotCut) {
    ScratchDir dir;
    std::string line;
    for (int i = 0; i < 6; ++i)
        line += "Amber reads this sentence out loud, all of it. ";
    ASSERT_GT(line.size(), 240u);
    const VimoRun r =
        vimo({"au", "--voice", "Amber", "--rate", "8000", "--out", dir.file("a.wav"), line});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 2 notes,"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("nothing but silence"), std::string::npos) << r.err;
}

} // namespace
} // namespace zelvar::engine
