/*
 * Checks what the system probe reports against the same facts taken from the running Linux kernel,
 * read from /proc and /sys or printed by standard commands. The expected values are thus those of
 * the machine the tests run on, and where a source may be absent the test expects no value or
 * skips the comparison. Each test that needs a probe makes its own, so no order between them
 * matters. The parsing of release numbers is tested apart from the machine, with a fixed table.
 */
#include "platform/system/system_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zelvar::sys {
namespace {

// What a shell command prints, without the final line end.
std::string run(const std::string& command) {
    // The exit status is ignored: a command that cannot be started or prints nothing gives an
    // empty string, which callers use as the sign that a source is absent.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The number of processors in a kernel list such as "0-3,6,8-9".
int countList(const std::string& list) {
    int n = 0;
    std::istringstream parts(list);
    for (std::string part; std::getline(parts, part, ',');) {
        const size_t dash = part.find('-');
        // A range counts both its ends, and std::stoi(part) stops at the dash, so it reads the
        // first number. "0-3,6,8-9" gives 4 + 1 + 2 = 7.
        n += dash == std::string::npos ? 1 : std::stoi(part.substr(dash + 1)) - std::stoi(part) + 1;
    }
    return n;
}

TEST(SystemProbe, ProcessorsAgreeWithTheKernel) {
    SystemProbe probe;
    const auto cpus = probe.activeCPUs();
    ASSERT_TRUE(cpus);
    std::ifstream online("/sys/devices/system/cpu/online");
    std::string list;
    // Without this file only the comparison with nproc below remains.
    if (std::getline(online, list)) {
        EXPECT_EQ(*cpus, countList(list)) << list;
    }
    // nproc counts the processors this process may use, never more than are online.
    const int usable = std::stoi(run("nproc"));
    EXPECT_GE(*cpus, usable);
    EXPECT_GE(usable, 1);
}

TEST(SystemProbe, MachineAndReleaseAgreeWithUname) {
    SystemProbe probe;
    EXPECT_EQ(probe.machine().value_or(""), run("uname -m"));
    int major = -1, minor = -1, patch = -1;
    ASSERT_TRUE(probe.osVersion(major, minor, patch));
    // awk splits at dots and dashes, and adding 0 turns a missing or non-numeric part into 0, so
    // "6.1.0-18-amd64" becomes 6.1.0.
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              run("uname -r | awk -F'[.-]' '{print ($1+0) \".\" ($2+0) \".\" ($3+0)}'"));
}

TEST(SystemProbe, MemoryAgreesWithProcMeminfo) {
    SystemProbe probe;
    const auto physical = probe.physicalMemory();
    ASSERT_TRUE(physical);
    // The kernel's kB here are units of 1024 bytes, hence the factor.
    const uint64_t total =
        std::stoull(run("sed -n 's/^MemTotal: *\\([0-9]*\\) kB/\\1/p' /proc/meminfo")) * 1024;
    EXPECT_EQ(*physical, total) << "bytes, in 64 bits";
    const auto free = probe.freeMemory();
    ASSERT_TRUE(free);
    // Free memory changes from moment to moment, so only its upper bound can be checked.
    EXPECT_LE(*free, *physical);
}

TEST(SystemProbe, FilesAndProcessorFromProc) {
    SystemProbe probe;
    const auto nrOpen = probe.maxFilesPerProcess();
    ASSERT_TRUE(nrOpen);
    EXPECT_EQ(std::to_string(*nrOpen), run("cat /proc/sys/fs/nr_open"));

    rlimit limits{};
    ASSERT_TRUE(probe.getOpenFileLimits(limits));
    // The child shell inherits the limits of this process, so its soft limit is the one the probe
    // should see.
    EXPECT_EQ(std::to_string(limits.rlim_cur), run("sh -c 'ulimit -Sn'"));

    const std::string product = run("cat /sys/class/dmi/id/product_name 2>/dev/null");
    const std::string model =
        run("sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1");
    // The product name takes precedence and the processor's model name is the fallback. Where
    // neither can be read, nothing is compared.
    if (!product.empty() || !model.empty()) {
        EXPECT_EQ(probe.model().value_or(""), product.empty() ? model : product);
    }

    const std::string mhz = run("sed -n 's/^cpu MHz[[:space:]]*: //p' /proc/cpuinfo | head -1");
    // Some processors have no such line in cpuinfo, and the probe must then give no value.
    // Otherwise megahertz are turned into hertz and compared to within 1 Hz.
    if (mhz.empty())
        EXPECT_FALSE(probe.cpuFrequency());
    else
        EXPECT_NEAR(static_cast<double>(probe.cpuFrequency().value_or(0)), std::stod(mhz) * 1e6,
                    1.0);

#if defined(__x86_64__)
    // A blank at each end lets the search below match whole words, so "sse" is not found inside
    // "sse2".
    const std::string flags =
        std::string(1, ' ')
            .append(run("sed -n 's/^flags[[:space:]]*: //p' /proc/cpuinfo | head -1"))
            .append(1, ' ');
    // Linux lists SSE3 under the name pni.
    const struct {
        const char *name, *flag;
    } features[] = {{"mmx", "mmx"}, {"sse", "sse"}, {"sse2", "sse2"}, {"sse3", "pni"}};
    // An empty answer becomes -1, which equals neither 1 nor 0 and so fails.
    for (const auto& f : features)
        EXPECT_EQ(probe.cpuFeature(f.name).value_or(-1),
                  flags.find(std::string(" ") + f.flag + " ") != std::string::npos ? 1 : 0)
            << f.name;
    // An unknown name must give no value, which differs from a known feature that is absent.
    EXPECT_FALSE(probe.cpuFeature("avx512-something"));
#endif
}

TEST(SystemProbe, MachineIdentifier) {
    SystemProbe probe;
    std::string id = run("cat /etc/machine-id 2>/dev/null");
    const auto uuid = probe.machineUUID();
    // A machine id has 32 digits; with anything else, a missing file included, the probe must
    // return no identifier.
    if (id.size() != 32) {
        EXPECT_FALSE(uuid);
        return;
    }
    ASSERT_TRUE(uuid);
    for (char& c : id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The digits are upper-cased and grouped as 8-4-4-4-12, the usual form of a UUID.
    EXPECT_EQ(*uuid, id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" +
                         id.substr(16, 4) + "-" + id.substr(20));
}

TEST(SystemProbe, ReleaseNumbers) {
    const struct {
        const char* release;
        bool ok;
        int major, minor, patch;
    } cases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.133.1-microsoft", true, 5, 15, 133},
        {"6.18.44-fc-v2771", true, 6, 18, 44},
        {"4.19", true, 4, 19, 0},
        {"10", true, 10, 0, 0},
        {"v6.1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int major = -1, minor = -1, patch = -1;
        EXPECT_EQ(parseRelease(c.release, major, minor, patch), c.ok) << c.release;
        // After a refusal the three numbers are not looked at, so the zeros in those rows carry no
        // meaning.
        if (c.ok) {
            EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." +
                          std::to_string(patch),
                      std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                          std::to_string(c.patch));
        }
    }
}

} // namespace
} // namespace zelvar::sys
