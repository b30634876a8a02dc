// The system probe: facts about the machine written to the process log, and the raise of
// the open-file limit. Every member is static; the class is never instantiated.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace zelvar {

// The clock getTimefromCPU reads.
enum TimerMethod_t : int32_t {
    TIMER_MACH_ABSOLUTE_TIME = 0, // the monotonic clock in nanoseconds
    TIMER_MICROSECONDS = 1,       // the microsecond clock
};

struct MemoryStat {
    uint64_t physicalMemory; // bytes
    uint64_t freeMemory;     // bytes
    uint64_t unused[6];
};
static_assert(sizeof(MemoryStat) == 64);

class System {
public:
    System() = delete;

    static TimerMethod_t TimerMethod;
    static double SecondsPerCPUTick;
    static double CpuSpeed; // MHz
    static int32_t activeCores;
    static struct tm* StartTime;
    static bool x86_MMX_Support;
    static bool x86_SSE_Support;
    static bool x86_SSE2_Support;
    static bool x86_SSE3_Support;
    static bool ppc_AltiVec_Support;
    static bool multitasking_Support;

    // Probes the machine and logs what it finds; only the first call in a process does.
    static void init(TimerMethod_t method);
    static void initCPUSpeed();
    static void checkCPUSupport();
    // Raises the soft limit of open files as far as the system allows; never lowers it.
    static void setMaxFileHandles();
    static void getMemStats(MemoryStat& stat);
    static void logMemoryUsage();
    static int32_t getMemFree();
    static bool getMachineUUID(std::string& uuid);
    static void getOSVersionString(std::string& text);
    static bool mathAssessments();
    // Seconds by the chosen timer (0 until initCPUSpeed has run).
    static void getTimefromCPU(double& seconds);
};

// Does nothing; 0.
int logCPU();

} // namespace zelvar
