#include "platform/fft/fft_plans.h"

#include <fftw3.h>

#include <sys/stat.h>
#include <time.h>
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

// Fills the planning arrays with ordinary numbers: planning leaves anything in them, and
// subnormal values would slow the runs being timed.
void fillArrays(float* real, fftwf_complex* spectrum, long n) {
    for (long i = 0; i < n; ++i)
        real[i] = 0.25f + 0.001f * static_cast<float>(i % 97);
    for (long k = 0; k <= n / 2; ++k) {
        spectrum[k][0] = 0.5f - 0.002f * static_cast<float>(k % 31);
        spectrum[k][1] = 0.125f + 0.003f * static_cast<float>(k % 13);
    }
}

double nowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Whether plan `a` runs faster than plan `b` (both over the planning arrays). They take turns,
// several rounds of a batch each, and each keeps its fastest batch: a busy moment slows a batch
// of one as much as one of the other, and the quiet batches decide.
bool runsFaster(fftwf_plan a, fftwf_plan b, float* real, fftwf_complex* spectrum, long n) {
    const long runs = n >= 8192 ? 4 : 65536 / n;
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < 9; ++round) {
        for (int which = 0; which < 2; ++which) {
            const int k = (round + which) % 2; // alternate which goes first
            fillArrays(real, spectrum, n);
            const double start = nowSeconds();
            for (long r = 0; r < runs; ++r)
                fftwf_execute(k == 0 ? a : b);
            const double took = nowSeconds() - start;
            if (took < best[k])
                best[k] = took;
        }
    }
    // Within 3 %, the two are alike: no reason to prefer either.
    return best[0] < 0.97 * best[1];
}

// Keeps the faster of a measured plan and FFTW's estimate for the same problem, destroying the
// other; true when the measured plan was kept.
template <typename MakePlan>
bool keepFaster(fftwf_plan& measured, MakePlan make, float* real, fftwf_complex* spectrum, long n) {
    fftwf_plan estimated = make(FFTW_ESTIMATE);
    if (estimated == nullptr)
        return true;
    if (measured != nullptr && !runsFaster(estimated, measured, real, spectrum, n)) {
        fftwf_destroy_plan(estimated);
        return true;
    }
    if (measured != nullptr)
        fftwf_destroy_plan(measured);
    measured = estimated;
    return false;
}

std::string exportedWisdom() {
    char* text = fftwf_export_wisdom_to_string();
    std::string copy = text != nullptr ? text : "";
    std::free(text);
    return copy;
}

// Measured plans for the aligned transforms when measure is set (remembered in wisdomPath), else
// FFTW's estimate; estimates for the rest.
Plans makePlans(long n, const std::string& wisdomPath, bool measure) {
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
    } else if (!measure) {
        plans.forward = fftwf_plan_dft_r2c_1d(length, real, spectrum, FFTW_ESTIMATE);
        plans.inverse = fftwf_plan_dft_c2r_1d(length, spectrum, real, FFTW_ESTIMATE);
    } else {
        auto makeForward = [&](unsigned flags) {
            return fftwf_plan_dft_r2c_1d(length, real, spectrum, flags);
        };
        auto makeInverse = [&](unsigned flags) {
            return fftwf_plan_dft_c2r_1d(length, spectrum, real, flags);
        };
        const std::string before = exportedWisdom();
        bool measured = false;
        fftwf_plan forward = measuredPlan(makeForward, &measured);
        fftwf_plan inverse = measuredPlan(makeInverse, &measured);
        // A measurement is only as good as the moment it was made: on a busy machine the
        // planner may time a slow candidate as the fastest. A new measurement is remembered
        // only when both plans beat FFTW's estimate timed beside them; otherwise this run uses
        // the estimate where it won, the planner forgets the measurement, and a later run
        // measures again. Remembered plans passed that test when they were written: timing them
        // again at every start cost more than most short runs take.
        if (measured) {
            const bool forwardKept = keepFaster(forward, makeForward, real, spectrum, n);
            const bool inverseKept = keepFaster(inverse, makeInverse, real, spectrum, n);
            if (forwardKept && inverseKept) {
                writeWisdom(wisdomPath);
            } else {
                fftwf_forget_wisdom();
                fftwf_import_wisdom_from_string(before.c_str());
            }
        }
        plans.forward = forward;
        plans.inverse = inverse;
    }
    if (n <= kLongestComplexLength) {
        // Callers' arrays are nearly always aligned; the rare other one gets a plain plan.
        const unsigned loose = FFTW_ESTIMATE | FFTW_UNALIGNED;
        plans.forwardUnaligned = fftwf_plan_dft_r2c_1d(length, real, spectrum, loose);
        plans.inverseUnaligned = fftwf_plan_dft_c2r_1d(length, spectrum, real, loose);
    }
    fftwf_free(real);
    fftwf_free(spectrum);
    return plans;
}

// Plans from FFTW's estimate, made while the planner holds no wisdom (an estimate would use
// measured wisdom of the same problem); the wisdom is restored afterwards.
Plans makeEstimatedPlans(long n) {
    const std::string wisdom = exportedWisdom();
    fftwf_forget_wisdom();
    Plans plans = makePlans(n, {}, false);
    fftwf_forget_wisdom();
    fftwf_import_wisdom_from_string(wisdom.c_str());
    return plans;
}

// The plans of length n from a cache, made by make (under the planner lock) when missing.
template <typename Make> const Plans& cachedPlans(std::map<long, Plans>& cache, long n, Make make) {
    std::lock_guard<std::mutex> guard(planLock());
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    // Other modules of the process hold their own copy of these caches but share FFTW's
    // planner; its own lock keeps their planning apart.
    static const bool threadSafe = (fftwf_make_planner_thread_safe(), true);
    (void)threadSafe;
    return cache.emplace(n, make()).first->second;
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
    return cachedPlans(cache, n, [n] {
        const std::string wisdomPath = wisdomFilePath();
        readWisdomOnce(wisdomPath);
        return makePlans(n, wisdomPath, true);
    });
}

const Plans& reproduciblePlansFor(long n) {
    static auto& cache = *new std::map<long, Plans>; // never destroyed, as plansFor's
    return cachedPlans(cache, n, [n] { return makeEstimatedPlans(n); });
}

} // namespace zv_fft
