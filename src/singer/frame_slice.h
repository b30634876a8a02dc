#pragma once
// The frame look-up both singers make while rendering: which pair of frames on the voice's
// ascending timeline lies around a time, and how far between them it is.

#include <algorithm>
#include <cmath>
#include <vector>

namespace acme {

// Moves hint to i, the pair (i, i + 1) around t, and gives t's place between their times in
// fraction (0 to 1; 1 where both frames share one time). The search starts from hint and strides
// by 4096 and 64 frames first, so a voice's next call costs a step or two. Fewer than two frames:
// fraction 0 and hint unchanged.
template <class Frame>
void findFrameSlice(const std::vector<Frame>& frames, double t, int& hint, float& fraction) {
    fraction = 0.0f;
    const int n = static_cast<int>(frames.size());
    if (n < 2)
        return;
    // The pair (i, i + 1) must exist whatever hint the caller hands in.
    int i = std::clamp(hint, 0, n - 2);
    auto time = [&frames](int k) { return frames[static_cast<size_t>(k)].time; };
    while (i > 4096 && time(i - 4096) > t)
        i -= 4096;
    while (i > 64 && time(i - 64) > t)
        i -= 64;
    while (i > 0 && time(i) > t)
        --i;
    while (i < n - 4097 && t > time(i + 4096))
        i += 4096;
    while (i < n - 65 && t > time(i + 64))
        i += 64;
    while (i < n - 2 && t > time(i + 1))
        ++i;
    hint = i;
    const double f = (t - time(i)) / (time(i + 1) - time(i));
    fraction = std::isnan(f) ? 1.0f : static_cast<float>(std::clamp(f, 0.0, 1.0));
}

} // namespace acme
