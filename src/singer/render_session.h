#pragma once
// What both singers' render loops read from the engine's rendering session the same way: its
// control streams, held to usable values, whether it can be rendered at all, and the phase
// increment of a period. Inline: read for every sub-block on the audio thread.

#include "sdk/rendering_session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace acme {

// A stream value the sequencer cannot mean (NaN, infinite) counts as the stream's neutral value;
// finite values are held to a range where every derived control stays finite.
inline float streamValue(const float* const* streams, int control, int at, float neutral, float lo,
                         float hi) {
    const float v = streams[control][at];
    return std::isfinite(v) ? std::clamp(v, lo, hi) : neutral;
}

// A session the engine filled badly (a stream the singer reads missing, no usable sample rate,
// never started) is not read.
inline bool sessionUsable(const zelvar::VIMOPluginSDK::RenderingSession* rs,
                          std::span<const int> readStreams) {
    if (rs->output == nullptr || rs->keyState == nullptr || rs->started != 1)
        return false;
    for (int c : readStreams)
        if (rs->controls[c] == nullptr)
            return false;
    return std::isfinite(rs->sampleRate) && rs->sampleRate >= 1.0;
}

// cyclesPerSample × 2^32, kept within one period of at least two samples and above 0, so that a
// period always ends.
inline uint32_t phaseIncrement(double cyclesPerSample) {
    constexpr double kTwo32 = 4294967296.0;
    const double v = cyclesPerSample * kTwo32;
    if (!(v >= 1.0))
        return 1;
    return static_cast<uint32_t>(std::min(v, kTwo32 / 2.0));
}

} // namespace acme
