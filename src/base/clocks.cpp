/*
 * Sleeps, and reads the monotonic clock in nanoseconds, from which the coarser units are derived.
 */
#include "base/clocks.h"

#include <cerrno>
#include <ctime>

namespace zelvar {

void PmilliSleep(unsigned long ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the time left in its second argument, so after a signal the wait resumes
    // instead of starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t cpuTick() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t uS() {
    return cpuTick() / 1000;
}

double PTimeMilli() {
    return static_cast<double>(uS()) * 0.001;
}

} // namespace zelvar
