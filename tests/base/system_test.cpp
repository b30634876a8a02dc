/*
 * Checks System's probing, limits, memory figures and clock against a machine whose answers the
 * test chooses. The SystemWithFake fixture installs a FakeProbe before each of its tests, and
 * System then asks that probe instead of the real machine. System keeps its findings in static
 * members, which outlast a test, so tests preset or restore those they depend on. Because init
 * probes once per process, its tests run it in a forked child, which inherits the fake and reports
 * back through a log file and its exit status. The plain System tests at the end use the real
 * resource limit and the real clock.
 */
#include "base/system.h"

#include "base/console_logger.h"
#include "base/log_line.h"
#include "log_lines.h"
#include "platform/system/system_probe.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvar {
namespace {

using testing::TempFolder;

// A machine played by the test; every answer can be withheld.
class FakeProbe : public sys::SystemProbe {
public:
    // An empty optional stands for a question the machine does not answer, which is distinct from
    // an answer of 0.
    std::optional<std::string> machineText = "x86_64", modelText = "Test Machine 1";
    std::optional<uint64_t> frequency, frequencyMax;
    std::optional<int32_t> cpus = 6, nrOpen = 1048576;
    std::optional<int32_t> mmx = 1, sse = 1, sse2 = 1, sse3 = 0;
    // Soft limit first, then hard limit.
    rlimit limits{1024, 4096};
    rlim_t acceptUpTo = 4096; // setrlimit refuses a soft limit above this
    int attempts = 0;
    std::optional<uint64_t> physical, free;
    std::optional<std::string> uuid;
    int version[3] = {10, 15, 7};

    std::optional<std::string> machine() override { return machineText; }
    std::optional<std::string> model() override { return modelText; }
    std::optional<uint64_t> cpuFrequency() override { return frequency; }
    std::optional<uint64_t> cpuFrequencyMax() override { return frequencyMax; }
    std::optional<int32_t> activeCPUs() override { return cpus; }
    // Any name other than the first three gets the sse3 answer, so a misspelt name would go
    // unnoticed here.
    std::optional<int32_t> cpuFeature(const std::string& name) override {
        return name == "mmx" ? mmx : name == "sse" ? sse : name == "sse2" ? sse2 : sse3;
    }
    std::optional<int32_t> maxFilesPerProcess() override { return nrOpen; }
    bool getOpenFileLimits(rlimit& l) override {
        l = limits;
        return true;
    }
    bool setOpenFileLimits(const rlimit& l) override {
        // Counted before the refusal below, so refused tries count towards the bound that
        // OpenFileLadder checks.
        ++attempts;
        // A changed hard limit is refused as well, so code that tried to move it would get nowhere
        // and leave the limits as they were.
        if (l.rlim_max != limits.rlim_max || l.rlim_cur > acceptUpTo)
            return false;
        limits = l;
        return true;
    }
    std::optional<uint64_t> physicalMemory() override { return physical; }
    std::optional<uint64_t> freeMemory() override { return free; }
    std::optional<std::string> machineUUID() override { return uuid; }
    bool osVersion(int& a, int& b, int& c) override {
        a = version[0];
        b = version[1];
        c = version[2];
        return true;
    }
};

// Puts a fake machine in place for one test.
class SystemWithFake : public ::testing::Test {
protected:
    void SetUp() override { sys::setSystemProbe(&fake); }
    // The fake is a member of the fixture and dies with it, so the pointer must be withdrawn
    // first.
    void TearDown() override { sys::setSystemProbe(nullptr); }
    FakeProbe fake;
};

// The texts of the log lines in a log file or captured output, each with its kind.
std::vector<std::string> logTexts(const std::string& text) {
    // Each entry is the kind letter, a space and the text, such as "I Active CPUs : 6". Lines that
    // parseLogLine does not accept are dropped, so other output mixed into a capture does no harm.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        testing::ParsedLogLine parsed;
        if (testing::parseLogLine(line, parsed))
            out.push_back(std::string(1, parsed.kind) + " " + parsed.text);
    }
    return out;
}

// Gives an empty string when the file cannot be opened, so a missing log shows up as missing
// lines.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs init in a fresh process (it probes once per process) with a process log, calls it a
// second time, and logs the members afterwards; returns the log's line texts.
std::vector<std::string> initInChild(TimerMethod_t first, TimerMethod_t second) {
    TempFolder dir;
    const std::string path = dir / "init.log";
    // Text still buffered would be copied into the child and could then be printed by both
    // processes.
    std::fflush(stdout);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs neither the remaining tests nor the destructor of
    // its copy of dir, which would delete the folder before the parent has read the log.
    if (child == 0) {
        {
            // The inner scope destroys the logger before _exit, which would skip its destructor.
            ConsoleLogger log;
            log.init(path);
            System::init(first);
            logInfo("-- second --");
            // A different method is passed in the tests, so a second init that did take effect
            // would show in the members line.
            System::init(second);
            // The child's memory is lost when it ends, so the members travel to the parent as a
            // line of text.
            logInfo("members " + std::to_string(System::TimerMethod) + " " +
                    std::to_string(System::CpuSpeed) + " " + std::to_string(System::activeCores) +
                    " " + std::to_string(System::multitasking_Support) + " " +
                    std::to_string(System::StartTime != nullptr));
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto lines = logTexts(readAll(path));
    // Drop the logger's own opening and closing lines.
    std::vector<std::string> run;
    // What remains is what init wrote, plus the "second" marker and the members line, in their
    // original order.
    for (const auto& l : lines)
        if (l.find("g_pluginStream:") == std::string::npos &&
            l.find(" opened on: ") == std::string::npos &&
            l.find(" closed on: ") == std::string::npos && l != "I " + std::string(79, '-'))
            run.push_back(l);
    return run;
}

// The fake is set up before the fork, so the child sees these values. 2400000000 Hz must be logged
// as 2400 MHz.
TEST_F(SystemWithFake, InitProbesOnceAndLogsWhatItFinds) {
    fake.frequency = 2400000000ULL;
    fake.limits = {1024, 4096};
    const auto lines = initInChild(TIMER_MACH_ABSOLUTE_TIME, TIMER_MICROSECONDS);
    // Nine fixed lines, one of random numbers, three that end init, the marker and the members.
    // The fatal form guards the indexing below.
    ASSERT_EQ(lines.size(), 15u);
    const std::vector<std::string> expected = {
        "I TIMER METHOD: mach_absolute_time()",
        "I Apple hw.model: Test Machine 1",
        "I Detecting CPU speed: 2400 Mhz",
        "I Active CPUs : 6",
        "I System: Little Endian",
        "I MMX: 1 SSE :1 SSE2 :1 SSE3 :0",
        "I Apple hw.machine: x86_64",
        "I RLIMIT_NOFILE max:4096 cur:1024",
        "I Mac OS X : 10.15.7",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
    // Four draws of [0, 1), in default floating-point output.
    const std::string drawn = "I Testing random numbers: ";
    // rfind with position 0 matches at the start only, so this is a prefix test.
    ASSERT_EQ(lines[9].rfind(drawn, 0), 0u) << lines[9];
    std::istringstream values(lines[9].substr(drawn.size()));
    int n = 0;
    // Extraction stops at the end of the text or at the first thing that is no number, so n falls
    // short of 4 if a value is malformed.
    for (double v; values >> v; ++n)
        EXPECT_TRUE(v >= 0 && v < 1) << lines[9];
    EXPECT_EQ(n, 4) << lines[9];
    EXPECT_EQ(lines[10], "I Math assessments--------");
    EXPECT_EQ(lines[11], "I Math assessments passed");
    EXPECT_EQ(lines[12], "I Initialising System Done!");
    EXPECT_EQ(lines[13], "I -- second --") << "a second init writes nothing";
    EXPECT_EQ(lines[14], "I members 0 2400.000000 6 1 1") << "and changes no member";
}

TEST_F(SystemWithFake, UnknownTimerMethod) {
    const auto lines = initInChild(static_cast<TimerMethod_t>(7), TIMER_MICROSECONDS);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "E TIMER METHOD Unknown !! 7");
    EXPECT_EQ(lines.back().substr(0, 12), "I members 0 ");
}

TEST_F(SystemWithFake, ProcessorSpeedFallbacks) {
    // The plain frequency wins when both are known: 3000000000 Hz gives 3000, not 3500. Each
    // unanswered question adds one error, and with neither answered the speed is 1 MHz.
    const struct {
        std::optional<uint64_t> frequency, frequencyMax;
        double speed;
        std::vector<std::string> errors;
    } cases[] = {
        {3000000000ULL, 3500000000ULL, 3000.0, {}},
        {std::nullopt, 3500000000ULL, 3500.0, {"E sysctlbyname - hw.cpufrequency failed"}},
        {std::nullopt,
         std::nullopt,
         1.0,
         {"E sysctlbyname - hw.cpufrequency failed",
          "E sysctlbyname - hw.cpufrequency_max failed too - defaulting to 1MHZ"}},
    };
    for (const auto& c : cases) {
        fake.frequency = c.frequency;
        fake.frequencyMax = c.frequencyMax;
        fake.cpus = std::nullopt;
        // A value that cannot be the result, so the 1 expected below must have been written by
        // this call.
        System::activeCores = 9;
        ::testing::internal::CaptureStdout();
        System::initCPUSpeed();
        EXPECT_EQ(logTexts(::testing::internal::GetCapturedStdout()), c.errors);
        EXPECT_EQ(System::CpuSpeed, c.speed);
        // The tick length is the same in every case, whatever speed was found.
        EXPECT_EQ(System::SecondsPerCPUTick, 1e-9);
        EXPECT_EQ(System::activeCores, 1) << "an unanswered count leaves 1";
    }
}

TEST_F(SystemWithFake, VectorExtensions) {
    fake.mmx = 0;
    fake.sse = std::nullopt;
    // Any answer other than 0 counts as support, not just 1.
    fake.sse2 = 2;
    fake.sse3 = 1;
    // Both flags start as true, so finding them false proves that the check clears them rather
    // than leaving them alone.
    System::x86_SSE_Support = true;
    System::ppc_AltiVec_Support = true;
    System::checkCPUSupport();
    EXPECT_FALSE(System::x86_MMX_Support);
    EXPECT_FALSE(System::x86_SSE_Support) << "an unanswered question clears the flag";
    EXPECT_TRUE(System::x86_SSE2_Support);
    EXPECT_TRUE(System::x86_SSE3_Support);
    EXPECT_FALSE(System::ppc_AltiVec_Support);
}

TEST_F(SystemWithFake, OpenFileLadder) {
    // The results pin down the order of tries. With 8000000 refused, the next value is 2000000,
    // although half of 8000000 would have been accepted. With no answer, 10240 is chosen although
    // 65536 is allowed. At a limit of 3000, 3906 is refused and the next halving, 1953, would
    // lower the limit, so 3000 stays.
    const struct {
        std::optional<int32_t> nrOpen;
        rlim_t soft, hard, acceptUpTo, result;
    } cases[] = {
        {1048576, 1024, 1048576, 1048576, 1048576}, // the system's maximum at once
        {8000000, 1024, 4096000, 4096000, 2000000},
        {1048576, 1024, 10240, 10240, 10240}, // refuses above 10240
        {1048576, 256, 4096, 4096, 3906},     // 2,000,000 halved nine times
        {std::nullopt, 1024, 65536, 65536, 10240},
        {100, 1024, 1048576, 1048576, 10240}, // a smaller maximum never lowers the limit
        {1048576, 3000, 3000, 3000, 3000},    // nothing above the present limit is allowed
        {1048576, 1024, 4096, 0, 1024},       // every value refused: it still ends
        {1048576, RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY},
    };
    for (const auto& c : cases) {
        fake.nrOpen = c.nrOpen;
        fake.limits = {c.soft, c.hard};
        fake.acceptUpTo = c.acceptUpTo;
        fake.attempts = 0;
        System::setMaxFileHandles();
        EXPECT_EQ(fake.limits.rlim_cur, c.result) << c.soft << " " << c.hard;
        // Only the soft limit may move; lowering the hard one could not be undone by an ordinary
        // process.
        EXPECT_EQ(fake.limits.rlim_max, c.hard);
        // Guards against a ladder that never ends, above all in the case where every value is
        // refused.
        EXPECT_LE(fake.attempts, 30);
    }
}

TEST_F(SystemWithFake, MemoryFigures) {
    MemoryStat stat;
    // Fills the struct with junk, so a field that getMemStats does not write cannot pass for zero.
    std::memset(&stat, 0xAB, sizeof stat);
    fake.physical = 6ULL << 30; // beyond 32 bits
    System::getMemStats(stat);
    EXPECT_EQ(stat.physicalMemory, 0u) << "without the free figure nothing is filled";
    fake.free = 512ULL << 20;
    System::getMemStats(stat);
    EXPECT_EQ(stat.physicalMemory, 6ULL << 30);
    EXPECT_EQ(stat.freeMemory, 512ULL << 20);
    for (uint64_t v : stat.unused)
        EXPECT_EQ(v, 0u);
    // Expected even though the probe is answering with 512 MB free.
    EXPECT_EQ(System::getMemFree(), -1);

    TempFolder dir;
    fake.physical = 2ULL << 30;
    // One byte short of 301 MB: the log must say 300, so the figure is cut off and not rounded.
    fake.free = (300ULL << 20) + 1048575;
    {
        ConsoleLogger log;
        ASSERT_TRUE(log.init(dir / "memory.log"));
        System::logMemoryUsage();
    }
    // The raw text is compared, since logTexts works on single lines and would lose the padding.
    // Both figures end in column 30: 26 spaces before "2048" and 27 before "300".
    const std::string text = readAll(dir / "memory.log");
    EXPECT_NE(text.find(":\nCurrent Memory footprint:\n" + std::string(26, ' ') +
                        "2048 total Mbytes of physical memory.\n" + std::string(27, ' ') +
                        "300 free  Mbytes of physical memory.\n\n\nI:"),
              std::string::npos)
        << text;
}

TEST_F(SystemWithFake, TextsOfTheMachine) {
    // A failed query must leave the caller's string untouched; a successful one replaces it.
    std::string text = "kept";
    EXPECT_FALSE(System::getMachineUUID(text));
    EXPECT_EQ(text, "kept");
    fake.uuid = "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4";
    EXPECT_TRUE(System::getMachineUUID(text));
    EXPECT_EQ(text, *fake.uuid);
    System::getOSVersionString(text);
    EXPECT_EQ(text, "Mac OS X : 10.15.7");
    EXPECT_EQ(logCPU(), 0);
}

TEST(System, MathAssessmentsPass) {
    EXPECT_TRUE(System::mathAssessments());
}

TEST(System, RealOpenFileLimitIsRaisedNotLowered) {
    // The limit is lowered in a child because it belongs to the whole process and would otherwise
    // bind the later tests.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        // A limit as a login shell might leave it; the hard limit stays.
        const rlimit start{256, 4096};
        // Exit status 2 means the starting limits could not be set, which happens when the hard
        // limit is already below 4096 and the process may not raise it; 1 means a wrong result.
        if (::setrlimit(RLIMIT_NOFILE, &start) != 0)
            ::_exit(2);
        System::setMaxFileHandles();
        rlimit after{};
        ::getrlimit(RLIMIT_NOFILE, &after);
        // The kernel's maximum is above 4096 and so is every rung down to 3906.
        ::_exit(after.rlim_cur == 3906 && after.rlim_max == 4096 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(System, TimersReadTheMonotonicClock) {
    System::initCPUSpeed();
    for (TimerMethod_t method : {TIMER_MACH_ABSOLUTE_TIME, TIMER_MICROSECONDS}) {
        System::TimerMethod = method;
        // Reading the same clock before and after brackets the tested value without assuming how
        // long the call takes.
        timespec before{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        double seconds = 0;
        System::getTimefromCPU(seconds);
        clock_gettime(CLOCK_MONOTONIC, &after);
        // The margin of one microsecond absorbs a reading cut to whole microseconds, which can lie
        // just before the first clock reading, and the rounding of doubles.
        EXPECT_GE(seconds, static_cast<double>(before.tv_sec) + before.tv_nsec * 1e-9 - 1e-6);
        EXPECT_LE(seconds, static_cast<double>(after.tv_sec) + after.tv_nsec * 1e-9 + 1e-6);
    }
    // With a method that is neither of the two, the caller's variable must keep its value.
    System::TimerMethod = static_cast<TimerMethod_t>(5);
    double untouched = -3;
    System::getTimefromCPU(untouched);
    EXPECT_EQ(untouched, -3);
    // The member is static, so the invalid 5 would otherwise remain for whatever runs next in this
    // process.
    System::TimerMethod = TIMER_MACH_ABSOLUTE_TIME;
}

} // namespace
} // namespace zelvar
