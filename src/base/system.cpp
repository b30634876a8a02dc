/*
 * Collects facts about the machine through the system probe, keeps many of them in static fields
 * and logs them. init drives the start-up pass: it picks the timer, runs initCPUSpeed and
 * checkCPUSupport, logs the limits and OS version, then seeds the process-wide random generator
 * and checks the rounding functions. A probe answer can be absent, and each reader then keeps a
 * default or gives up without changing its result. getTimefromCPU depends on the timer chosen by
 * init and the scale set by initCPUSpeed. Raising the open-file limit is a separate call that init
 * does not make.
 */
#include "base/system.h"

#include "base/byte_order.h"
#include "base/clocks.h"
#include "base/log_line.h"
#include "base/random.h"
#include "platform/system/system_probe.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace zelvar {

TimerMethod_t System::TimerMethod = TIMER_MACH_ABSOLUTE_TIME;
double System::SecondsPerCPUTick = 0.0;
double System::CpuSpeed = 0.0;
int32_t System::activeCores = 1;
// Points to storage owned by the C library: it must not be freed, and a later localtime or gmtime
// call may overwrite it.
struct tm* System::StartTime = nullptr;
bool System::x86_MMX_Support = false;
bool System::x86_SSE_Support = false;
bool System::x86_SSE2_Support = false;
bool System::x86_SSE3_Support = false;
bool System::ppc_AltiVec_Support = false;
bool System::multitasking_Support = false;

namespace {

std::string numberText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Limits the open-file ladder tries after the system's own maximum.
constexpr rlim_t kLadderTop = 2000000;
// Serves twice: in place of the per-process maximum when the probe has none, and as the last fixed
// value tried.
constexpr rlim_t kFallback = 10240;

} // namespace

void System::init(TimerMethod_t method) {
    // Cleared at the end of the first run, so a later call returns here and its method argument
    // has no effect.
    static bool fpass = true;
    if (!fpass)
        return;
    multitasking_Support = true;
    const time_t now = std::time(nullptr);
    StartTime = std::localtime(&now);

    TimerMethod = method;
    if (method == TIMER_MACH_ABSOLUTE_TIME) {
        logInfo("TIMER METHOD: mach_absolute_time()");
    } else if (method == TIMER_MICROSECONDS) {
        logInfo("TIMER METHOD: Microseconds()");
    } else {
        logError("TIMER METHOD Unknown !! " + std::to_string(static_cast<int32_t>(method)));
        // Falling back to a known method guarantees that getTimefromCPU has a branch to take after
        // init.
        TimerMethod = TIMER_MACH_ABSOLUTE_TIME;
    }
    initCPUSpeed();
    checkCPUSupport();

    sys::SystemProbe& probe = sys::systemProbe();
    if (const auto machine = probe.machine(); machine && !machine->empty())
        logInfo("Apple hw.machine: " + *machine);
    rlimit limits{};
    if (probe.getOpenFileLimits(limits))
        logInfo("RLIMIT_NOFILE max:" +
                std::to_string(static_cast<unsigned long long>(limits.rlim_max)) +
                " cur:" + std::to_string(static_cast<unsigned long long>(limits.rlim_cur)));
    std::string os;
    getOSVersionString(os);
    logInfo(os);

    // This replaces any seed given to the shared generator before init. The four draws below also
    // advance it, so the next PUrand after init gives the fifth value of the sequence.
    Psrand(static_cast<unsigned long>(std::time(nullptr)));
    double drawn[4];
    for (double& d : drawn)
        d = PUrand();
    logInfo("Testing random numbers: " + numberText(drawn[3]) + " " + numberText(drawn[2]) + " " +
            numberText(drawn[1]) + " " + numberText(drawn[0]));

    logInfo("Math assessments--------");
    logInfo(mathAssessments() ? "Math assessments passed" : "Math assessments FAILED!!!!");
    logInfo("Initialising System Done!");
    fpass = false;
}

void System::initCPUSpeed() {
    sys::SystemProbe& probe = sys::systemProbe();
    // Set before probing, so that one core is reported when the probe gives no count.
    activeCores = 1;
    if (const auto model = probe.model())
        logInfo("Apple hw.model: " + model->substr(0, 254));
    auto frequency = probe.cpuFrequency();
    if (!frequency) {
        logError("sysctlbyname - hw.cpufrequency failed");
        frequency = probe.cpuFrequencyMax();
    }
    if (frequency) {
        // Hertz to MHz: 2400000000 becomes 2400.
        CpuSpeed = static_cast<double>(*frequency) / 1000000.0;
    } else {
        logError("sysctlbyname - hw.cpufrequency_max failed too - defaulting to 1MHZ");
        CpuSpeed = 1.0;
    }
    // A tick here is one nanosecond of the monotonic clock, not a processor cycle, so the scale
    // does not depend on CpuSpeed.
    SecondsPerCPUTick = 1e-9;
    logInfo("Detecting CPU speed: " + numberText(CpuSpeed) + " Mhz");
    if (const auto cpus = probe.activeCPUs())
        activeCores = *cpus;
    logInfo("Active CPUs : " + std::to_string(activeCores));
}

void System::checkCPUSupport() {
    logInfo(LittleEndian() ? "System: Little Endian" : "System: Big Endian");
    // Cleared first so that a feature the probe cannot answer for reads as unsupported, also when
    // this runs again.
    x86_MMX_Support = x86_SSE_Support = x86_SSE2_Support = x86_SSE3_Support = false;
    ppc_AltiVec_Support = false;
    sys::SystemProbe& probe = sys::systemProbe();
    if (const auto v = probe.cpuFeature("sse3"))
        x86_SSE3_Support = *v > 0;
    if (const auto v = probe.cpuFeature("sse2"))
        x86_SSE2_Support = *v > 0;
    if (const auto v = probe.cpuFeature("sse"))
        x86_SSE_Support = *v > 0;
    if (const auto v = probe.cpuFeature("mmx"))
        x86_MMX_Support = *v > 0;
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    logInfo("MMX: " + flag(x86_MMX_Support) + " SSE :" + flag(x86_SSE_Support) +
            " SSE2 :" + flag(x86_SSE2_Support) + " SSE3 :" + flag(x86_SSE3_Support));
}

// Tries the per-process maximum, then the two fixed limits, and stops at the first value the
// system accepts. If all are refused, it halves down from 1000000: with a soft limit of 256 the
// last value tried is 488, since the next, 244, is not above 256.
void System::setMaxFileHandles() {
    sys::SystemProbe& probe = sys::systemProbe();
    rlimit limits{};
    if (!probe.getOpenFileLimits(limits))
        return;
    const rlim_t current = limits.rlim_cur;
    // Only a value above the present soft limit is tried: the limit is never lowered.
    auto tryValue = [&](rlim_t value) {
        if (current != RLIM_INFINITY && value <= current)
            return false;
        // The hard limit is passed back unchanged; only the soft limit differs.
        rlimit wanted = limits;
        wanted.rlim_cur = value;
        return probe.setOpenFileLimits(wanted);
    };
    // An unlimited soft limit leaves nothing to raise.
    if (current == RLIM_INFINITY)
        return;
    const auto maximum = probe.maxFilesPerProcess();
    if (tryValue(maximum ? static_cast<rlim_t>(*maximum) : kFallback) || tryValue(kLadderTop) ||
        tryValue(kFallback))
        return;
    // Halve from the top until a value is accepted or none above the present limit is left.
    for (rlim_t value = kLadderTop / 2; value > current; value /= 2)
        if (tryValue(value))
            return;
}

// Fills both figures or neither: if the probe lacks one, stat stays all zero and logMemoryUsage
// prints zeros.
void System::getMemStats(MemoryStat& stat) {
    stat = MemoryStat{};
    sys::SystemProbe& probe = sys::systemProbe();
    const auto free = probe.freeMemory();
    if (!free)
        return;
    const auto physical = probe.physicalMemory();
    if (!physical)
        return;
    stat.physicalMemory = *physical;
    stat.freeMemory = *free;
}

void System::logMemoryUsage() {
    MemoryStat stat;
    std::ostringstream text;
    text << "\nCurrent Memory footprint:\n";
    getMemStats(stat);
    // Integer division drops the remainder, so anything under 1048576 bytes shows as 0.
    text << std::setw(30) << stat.physicalMemory / 1048576 << " total Mbytes of physical memory.\n";
    text << std::setw(30) << stat.freeMemory / 1048576 << " free  Mbytes of physical memory.\n";
    text << "\n";
    logInfo(text.str());
}

int32_t System::getMemFree() {
    return -1;
}

bool System::getMachineUUID(std::string& uuid) {
    const auto id = sys::systemProbe().machineUUID();
    // An identifier of 512 bytes or more counts as a failure, and uuid then keeps its old value.
    if (!id || id->size() >= 512)
        return false;
    uuid = *id;
    return true;
}

void System::getOSVersionString(std::string& text) {
    int major = 0, minor = 0, patch = 0;
    sys::systemProbe().osVersion(major, minor, patch);
    text = "Mac OS X : " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(patch);
}

// Checks that floor goes down and ceil goes up on both sides of zero, and that a floored value
// survives the trip through int32_t. For -3.14159 the results must be -4 and -3; plain truncation
// would give -3 for both.
bool System::mathAssessments() {
    static const struct {
        float input;
        int32_t floor, ceiling;
    } cases[] = {
        {3.14159f, 3, 4},   {4.5623f, 4, 5},          {-3.14159f, -4, -3},
        {-4.5623f, -5, -4}, {65536.5f, 65536, 65537}, {-65536.5f, -65537, -65536},
        {-0.4f, -1, 0},     {-0.5f, -1, 0},           {-0.6f, -1, 0},
    };
    bool ok = true;
    for (const auto& c : cases) {
        const float down = std::floor(c.input);
        const float back = static_cast<float>(static_cast<int32_t>(down));
        ok = back == static_cast<float>(c.floor) && ok;
        // The ceiling of -0.4 is negative zero, which compares equal to the 0 in the table.
        ok = std::ceil(c.input) == static_cast<float>(c.ceiling) && ok;
    }
    return ok;
}

// Both clocks are brought to nanoseconds before scaling, so one factor serves both: 2000000
// microseconds times 1000 times 1e-9 is 2 seconds. With any other TimerMethod, seconds is left as
// it was.
void System::getTimefromCPU(double& seconds) {
    if (TimerMethod == TIMER_MACH_ABSOLUTE_TIME)
        seconds = static_cast<double>(cpuTick()) * SecondsPerCPUTick;
    else if (TimerMethod == TIMER_MICROSECONDS)
        seconds = static_cast<double>(uS()) * 1000.0 * SecondsPerCPUTick;
}

int logCPU() {
    return 0;
}

} // namespace zelvar
