// Sleeping and the monotonic clocks (time since system start).
#pragma once

#include <cstdint>

namespace zelvar {

// Sleeps ms milliseconds.
void PmilliSleep(unsigned long ms);
// Milliseconds since system start.
double PTimeMilli();
// Nanoseconds since system start.
uint64_t cpuTick();
// Microseconds since system start: the time stamp of log lines.
uint64_t uS();

} // namespace zelvar
