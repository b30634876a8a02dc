#include "platform/fft/fft_plans.h"

#include <fftw3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace zv_fft {
namespace {

std::mutex& planLock() {
    static std::mutex lock;
    return lock;
}

bool makeFolders(const std::string& path) {
    if (path.empty())
        return true;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat info {};
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Measuring a plan takes a large part of a second for the lengths the singer uses, so what
// was measured once is kept in the wisdom file and read back by later runs. The file is a
// cache: failing to read or write it only costs time.
void readWisdomOnce(const std::string& path) {
    static bool done = false;
    if (done)
        return;
    done = true;
    fftwf_import_system_wisdom();
    if (!path.empty())
        fftwf_import_wisdom_from_filename(path.c_str());
}

void writeWisdom(const std::string& path) {
    if (path.empty())
        return;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && !makeFolders(path.substr(0, slash)))
        return;
    // Written beside the target and renamed, so a run reading it never sees half a file.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    if (fftwf_export_wisdom_to_filename(temporary.c_str()) == 0 ||
        std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

// A measured plan, from the wisdom when it knows the problem; *measured tells whether the
// planner had to time candidates.
template <typename MakePlan> fftwf_plan measuredPlan(MakePlan make, bool* measured) {
    if (fftwf_plan plan = make(FFTW_MEASURE | FFTW_WISDOM_ONLY))
        return plan;
    *measured = true;
    return make(FFTW_MEASURE);
}

Plans makePlans(long n, const std::string& wisdomPath) {
    const int length = static_cast<int>(n);
    Plans plans;
    // Planning overwrites these arrays; they are released once the plans exist.
    float* real = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    if (n > kLongestComplexLength) {
        // Used at start-up only (the glottal source tables): a measured plan would cost more
        // time than it saves.
        float* other = fftwf_alloc_real(static_cast<size_t>(n));
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        plans.forwardHalfComplex = fftwf_plan_r2r_1d(length, real, other, FFTW_R2HC, flags);
        plans.inverseHalfComplex = fftwf_plan_r2r_1d(length, other, real, FFTW_HC2R, flags);
        fftwf_free(other);
    } else {
        bool measured = false;
        plans.forward = measuredPlan(
            [&](unsigned flags) { return fftwf_plan_dft_r2c_1d(length, real, spectrum, flags); },
            &measured);
        plans.inverse = measuredPlan(
            [&](unsigned flags) { return fftwf_plan_dft_c2r_1d(length, spectrum, real, flags); },
            &measured);
        // Callers' arrays are nearly always aligned; the rare other one gets a plain plan.
        const unsigned loose = FFTW_ESTIMATE | FFTW_UNALIGNED;
        plans.forwardUnaligned = fftwf_plan_dft_r2c_1d(length, real, spectrum, loose);
        plans.inverseUnaligned = fftwf_plan_dft_c2r_1d(length, spectrum, real, loose);
        if (measured)
            writeWisdom(wisdomPath);
    }
    fftwf_free(real);
    fftwf_free(spectrum);
    return plans;
}

} // namespace

std::string wisdomFilePath() {
    if (const char* file = std::getenv("ZELVAR_FFT_WISDOM"))
        return file;
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        cache = std::string(home) + "/.cache";
    else
        return {};
    return cache + "/zelvar/fftw3f.wisdom";
}

const Plans& plansFor(long n) {
    // Never destroyed: transform objects with static lifetime may still run during exit.
    static auto& cache = *new std::map<long, Plans>;
    std::lock_guard<std::mutex> guard(planLock());
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    // Other modules of the process hold their own copy of this cache but share FFTW's planner;
    // its own lock keeps their planning apart.
    static const bool threadSafe = (fftwf_make_planner_thread_safe(), true);
    (void)threadSafe;
    const std::string wisdomPath = wisdomFilePath();
    readWisdomOnce(wisdomPath);
    return cache.emplace(n, makePlans(n, wisdomPath)).first->second;
}

} // namespace zv_fft
