// Facts about the machine, read from /proc, /sys, sysconf, uname and getrlimit; the system
// probe of the base library asks these questions. A test may put a probe of its own in
// place to play a machine it does not have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace zelvar::sys {

class SystemProbe {
public:
    virtual ~SystemProbe() = default;

    // Processor architecture (uname's machine, "x86_64").
    virtual std::optional<std::string> machine();
    // The machine's product name, else the processor's model name.
    virtual std::optional<std::string> model();
    // Current and highest processor frequency in Hz; none where the machine does not say
    // (common in virtual machines).
    virtual std::optional<uint64_t> cpuFrequency();
    virtual std::optional<uint64_t> cpuFrequencyMax();
    // Processors online.
    virtual std::optional<int32_t> activeCPUs();
    // A vector extension: "mmx", "sse", "sse2" or "sse3"; 1 when present, 0 when not, none
    // when the question means nothing on this processor.
    virtual std::optional<int32_t> cpuFeature(const std::string& name);
    // The kernel's ceiling for a process's open files (/proc/sys/fs/nr_open).
    virtual std::optional<int32_t> maxFilesPerProcess();
    // The open-file limits of this process.
    virtual bool getOpenFileLimits(rlimit& limits);
    virtual bool setOpenFileLimits(const rlimit& limits);
    // Physical and free memory in bytes.
    virtual std::optional<uint64_t> physicalMemory();
    virtual std::optional<uint64_t> freeMemory();
    // The machine's identifier (/etc/machine-id) as an upper-case UUID text.
    virtual std::optional<std::string> machineUUID();
    // Operating-system (kernel) release numbers.
    virtual bool osVersion(int& major, int& minor, int& patch);
};

// The probe in use: the machine's own unless a test has put another in place.
SystemProbe& systemProbe();
// nullptr restores the machine's own. The caller keeps ownership.
void setSystemProbe(SystemProbe* probe);

// Parses "6.1.0-18-amd64" into 6, 1, 0 (missing numbers are 0); false without a leading
// number.
bool parseRelease(const std::string& release, int& major, int& minor, int& patch);

} // namespace zelvar::sys
