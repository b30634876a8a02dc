// Frame look-ups by time, used by every voice while rendering.

#include "cantovox/spectral_analysis.h"

#include "cantovox/fft_tools.h"
#include "singer/frame_slice.h"

#include <algorithm>
#include <cmath>

namespace acme {

// The look-ups below read frames[hint] and frames[hint + 1] after this call and blend them by
// fraction, so with two or more frames hint has to come back no higher than frames.size() - 2.
void SpectralAnalysis::getSliceIndex(double t, int& hint, float& fraction) const {
    findFrameSlice(frames, t, hint, fraction);
}

float SpectralAnalysis::getPitch(double t, int& hint) const {
    // Fewer than two frames leave no pair to blend: a single frame gives its own pitch, an empty
    // database gives 0, and hint is left as it was.
    if (frames.size() < 2)
        return frames.empty() ? 0.0f : frames[0].pitch;
    float fraction = 0.0f;
    getSliceIndex(t, hint, fraction);
    const float a = frames[hint].pitch, b = frames[hint + 1].pitch;
    // Linear blend: 200 Hz and 210 Hz with a fraction of 0.25 give 202.5 Hz.
    return a + (b - a) * fraction;
}

float SpectralAnalysis::getNoiseLimit(double t, int& hint) const {
    if (frames.size() < 2)
        return frames.empty() ? 0.0f : frames[0].noiseLimit;
    float fraction = 0.0f;
    getSliceIndex(t, hint, fraction);
    const float a = frames[hint].noiseLimit, b = frames[hint + 1].noiseLimit;
    return a + (b - a) * fraction;
}

void SpectralAnalysis::getFilterLadder(double t, int& hint, float* out) const {
    // The same index reads both arrays, so a database with fewer filters than frames gives zeros
    // for the gain and the coefficients.
    if (frames.size() < 2 || lpcData.size() < frames.size()) {
        std::fill(out, out + 33, 0.0f);
        return;
    }
    float fraction = 0.0f;
    getSliceIndex(t, hint, fraction);
    const SpectralLpcData& a = lpcData[hint];
    const SpectralLpcData& b = lpcData[hint + 1];
    out[0] = a.gain + (b.gain - a.gain) * fraction;
    for (int k = 0; k < 32; ++k) {
        // A stored 64 becomes 0.5 and a stored -128 becomes -1.
        const float ca = a.coefficients[k] / 128.0f, cb = b.coefficients[k] / 128.0f;
        out[1 + k] = ca + (cb - ca) * fraction;
    }
}

void SpectralAnalysis::getWave(double t, int n, float* out, int& hint, bool noisy) const {
    const int count = static_cast<int>(frames.size());
    if (count == 0) {
        std::fill(out, out + 2 * std::max(n, 0), 0.0f);
        return;
    }
    const uint32_t mode = noisy ? noisyWaveInterpolationMode : waveInterpolationMode;
    float fraction = 0.0f;
    getSliceIndex(t, hint, fraction);
    if (mode == 0)
        fraction = 0.0f;
    const int last = count - 1;
    // With one frame hint is not used, and the clamp to last below makes both sides of the fade
    // frame 0.
    const int i = count < 2 ? 0 : hint;
    const int h = waveDataSize / 2;
    if (mode == 2) {
        // Neighbours beyond either end repeat the edge frame: with 10 frames, i = 8 gives 7, 8, 9,
        // 9 and i = 0 gives 0, 0, 1, 2.
        const int a = std::max(i - 1, 0), b = i, c = std::min(i + 1, last),
                  d = std::min(i + 2, last);
        if (floatFrames)
            FFTTools::cubicFadeWaves(floatFrame(a), h, floatFrame(b), h, floatFrame(c), h,
                                     floatFrame(d), h, n, fraction, out);
        else
            FFTTools::cubicFadeWaves8bit(byteFrame(a), h, byteFrame(b), h, byteFrame(c), h,
                                         byteFrame(d), h, n, fraction, out);
        return;
    }
    const int next = std::min(i + 1, last);
    if (floatFrames)
        FFTTools::crossfadeWaves(floatFrame(i), h, floatFrame(next), h, n, fraction, out);
    else
        FFTTools::crossfadeWaves8bit(byteFrame(i), h, byteFrame(next), h, n, fraction, out);
}

bool SpectralAnalysis::getDiphone(const SegmentKey& key, PlayableSegment& out) const {
    ContextKey context;
    context.keys[ContextKey::kPrevious] = key.first;
    context.keys[ContextKey::kCurrent] = key.second;
    return segmenter.getDiphone(context, out, false);
}

const float* SpectralAnalysis::floatFrame(int index) const {
    // The cast comes before the addition, so dataOffset counts floats here and bytes in byteFrame.
    return reinterpret_cast<const float*>(waveData.data()) + frames[index].dataOffset;
}

const int8_t* SpectralAnalysis::byteFrame(int index) const {
    return reinterpret_cast<const int8_t*>(waveData.data()) + frames[index].dataOffset;
}

} // namespace acme
