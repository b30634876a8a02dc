/*
 * Turns kernel text files and system calls into plain values about the running machine. A query
 * goes to its source when called and keeps no result, so a later call can give a different answer.
 * Small helpers fetch trimmed text or page counts, the methods parse and check them, and an
 * unusable answer becomes nullopt or false. Callers reach the methods through systemProbe(), whose
 * target setSystemProbe() can swap.
 */
#include "platform/system/system_probe.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace zelvar::sys {

namespace {

SystemProbe gMachine;
SystemProbe* gProbe = nullptr;

// Trailing whitespace is stripped, and an unreadable file, an empty one and a blank first line all
// give nullopt. Text that does come back is therefore never empty, which lets model() fall through
// to its second source.
std::optional<std::string> firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}

// The value of the first "name : value" line of /proc/cpuinfo.
std::optional<std::string> cpuinfo(const std::string& name) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        // The file pads names with tabs before the colon, so the key must be trimmed before it can
        // equal a name such as "cpu MHz".
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
            key.pop_back();
        if (key != name)
            continue;
        size_t start = colon + 1;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
            ++start;
        return line.substr(start);
    }
    return std::nullopt;
}

std::optional<uint64_t> pagesTimesSize(int name) {
    const long pages = ::sysconf(name), size = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot give; the casts below would turn that into a huge
    // number. Multiplying in 64 bits keeps 2000000 pages of 4096 bytes at 8192000000, which 32
    // bits cannot hold.
    if (pages <= 0 || size <= 0)
        return std::nullopt;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

} // namespace

std::optional<std::string> SystemProbe::machine() {
    utsname u{};
    if (::uname(&u) != 0 || !*u.machine)
        return std::nullopt;
    return std::string(u.machine);
}

std::optional<std::string> SystemProbe::model() {
    if (auto product = firstLine("/sys/class/dmi/id/product_name"))
        return product;
    return cpuinfo("model name");
}

std::optional<uint64_t> SystemProbe::cpuFrequency() {
    const auto mhz = cpuinfo("cpu MHz");
    if (!mhz)
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(mhz->c_str(), &end);
    // strtod leaves end at the start when it finds no number, and the negated comparison also
    // turns away NaN. Adding 0.5 rounds to whole Hz: "2399.998" gives 2399998000.
    if (end == mhz->c_str() || !(v > 0))
        return std::nullopt;
    return static_cast<uint64_t>(v * 1e6 + 0.5);
}

std::optional<uint64_t> SystemProbe::cpuFrequencyMax() {
    const auto khz = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!khz)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(khz->c_str(), &end, 10);
    if (end == khz->c_str() || v == 0)
        return std::nullopt;
    // The file holds kHz, so 3600000 becomes 3600000000 Hz.
    return static_cast<uint64_t>(v) * 1000;
}

std::optional<int32_t> SystemProbe::activeCPUs() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (n <= 0)
        return std::nullopt;
    return static_cast<int32_t>(n);
}

std::optional<int32_t> SystemProbe::cpuFeature(const std::string& name) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // The builtin takes only a string literal, so the name cannot be passed on and needs a branch
    // of its own. Other names end in nullopt, not 0.
    if (name == "mmx")
        return __builtin_cpu_supports("mmx") ? 1 : 0;
    if (name == "sse")
        return __builtin_cpu_supports("sse") ? 1 : 0;
    if (name == "sse2")
        return __builtin_cpu_supports("sse2") ? 1 : 0;
    if (name == "sse3")
        return __builtin_cpu_supports("sse3") ? 1 : 0;
#else
    (void)name;
#endif
    return std::nullopt;
}

std::optional<int32_t> SystemProbe::maxFilesPerProcess() {
    const auto text = firstLine("/proc/sys/fs/nr_open");
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || v <= 0 || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

bool SystemProbe::getOpenFileLimits(rlimit& limits) {
    return ::getrlimit(RLIMIT_NOFILE, &limits) == 0;
}

bool SystemProbe::setOpenFileLimits(const rlimit& limits) {
    return ::setrlimit(RLIMIT_NOFILE, &limits) == 0;
}

std::optional<uint64_t> SystemProbe::physicalMemory() {
    return pagesTimesSize(_SC_PHYS_PAGES);
}

std::optional<uint64_t> SystemProbe::freeMemory() {
    return pagesTimesSize(_SC_AVPHYS_PAGES);
}

std::optional<std::string> SystemProbe::machineUUID() {
    const auto id = firstLine("/etc/machine-id");
    if (!id || id->size() != 32)
        return std::nullopt;
    std::string uuid;
    for (size_t i = 0; i < 32; ++i) {
        const char c = (*id)[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // Dashes go in before digits 8, 12, 16 and 20, giving groups of 8-4-4-4-12:
        // 0123456789abcdef0123456789abcdef becomes 01234567-89AB-CDEF-0123-456789ABCDEF.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            uuid += '-';
        uuid += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return uuid;
}

bool SystemProbe::osVersion(int& major, int& minor, int& patch) {
    utsname u{};
    return ::uname(&u) == 0 && parseRelease(u.release, major, minor, patch);
}

SystemProbe& systemProbe() {
    // The choice is made per call, so a reference obtained before a swap still points to the
    // earlier probe. An installed probe must outlive its use here.
    return gProbe ? *gProbe : gMachine;
}

void setSystemProbe(SystemProbe* probe) {
    gProbe = probe;
}

// The outputs are written only on success. Parsing stops at the first character that does not
// continue the number-dot pattern: "6.1.0-18" stops at the dash, and "6." gives 6, 0, 0.
bool parseRelease(const std::string& release, int& major, int& minor, int& patch) {
    int parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (at >= release.size() || !std::isdigit(static_cast<unsigned char>(release[at]))) {
            if (i == 0)
                return false;
            break;
        }
        long v = 0;
        // The bound stops a number after at most seven significant digits, so it fits an int. A
        // digit left over is not a dot and ends the parsing.
        while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at])) &&
               v < 1000000)
            v = v * 10 + (release[at++] - '0');
        parts[i] = static_cast<int>(v);
        if (at >= release.size() || release[at] != '.')
            break;
        ++at;
    }
    major = parts[0];
    minor = parts[1];
    patch = parts[2];
    return true;
}

} // namespace zelvar::sys
