// Frame lookups used while rendering, and the splice equalisation built at initialisation.

#include "singer/fft_tools.h"
#include "singer/frame_slice.h"
#include "singer/spectral_analysis.h"

#include <algorithm>
#include <cmath>

namespace acme {

// The index is not checked, so callers clamp it first. dataOffset is added after the cast, so it
// steps in whole floats: an offset of 512 lands 2048 bytes into the wave data.
const float* SpectralAnalysisCv2::floatFrame(int index) const {
    return reinterpret_cast<const float*>(waveData.data()) + frames[index].dataOffset;
}

// The same lookup for 8-bit frames, where one element is one byte and dataOffset is therefore a
// byte offset.
const int8_t* SpectralAnalysisCv2::byteFrame(int index) const {
    return reinterpret_cast<const int8_t*>(waveData.data()) + frames[index].dataOffset;
}

// After this call the getters read the pair hint and hint + 1 and blend them by fraction, so the
// search has to run before either frame is touched.
void SpectralAnalysisCv2::getSliceIndex(double t, int& hint, float& fraction) const {
    findFrameSlice(frames, t, hint, fraction);
}

// Fills out with 2 * count floats blended from the frames around t. The noise flag only selects
// which of the two interpolation settings applies; the frames read are the same.
void SpectralAnalysisCv2::getWave(double t, unsigned count, float* out, int& hint,
                                  bool noise) const {
    const int n = static_cast<int>(frames.size());
    const int nOut = static_cast<int>(count);
    if (n == 0) {
        // A voice without frames gives silence. For a count of 0 one float is still cleared, so
        // out must have room for at least one value.
        std::fill(out, out + 2 * count + (count == 0 ? 1 : 0), 0.0f);
        return;
    }
    const uint32_t mode = noise ? noiseInterpolationMode : interpolationMode;
    float fraction = 0.0f;
    getSliceIndex(t, hint, fraction);
    // Mode 0 discards the position between frames, so the blend below is asked for at the earlier
    // frame alone.
    if (mode == 0)
        fraction = 0.0f;
    // Keeps i + 1 a valid frame. The single-frame case is split off because std::clamp is
    // undefined when its upper bound, here n - 2 = -1, is below the lower one.
    const int i = n < 2 ? 0 : std::clamp(hint, 0, n - 2);
    const int last = n - 1;
    const int bins = static_cast<int>(waveDataSize / 2);
    if (mode == 2) {
        // The cubic blend needs a neighbour on each side of the pair, and the ends of the voice
        // repeat their edge frame. With 3 frames, i = 0 reads 0, 0, 1, 2 and i = 1 reads 0, 1, 2,
        // 2.
        const int index[4] = {std::max(i - 1, 0), i, std::min(i + 1, last), std::min(i + 2, last)};
        const int sizes[4] = {bins, bins, bins, bins};
        if (floatFrames) {
            const float* s[4] = {floatFrame(index[0]), floatFrame(index[1]), floatFrame(index[2]),
                                 floatFrame(index[3])};
            FFTToolsCv2::cubicFadeWaves(s, sizes, nOut, fraction, out);
        } else {
            const int8_t* s[4] = {byteFrame(index[0]), byteFrame(index[1]), byteFrame(index[2]),
                                  byteFrame(index[3])};
            FFTToolsCv2::cubicFadeWaves8bit(s, sizes, nOut, fraction, out);
        }
        return;
    }
    const int next = std::min(i + 1, last);
    if (floatFrames)
        FFTToolsCv2::crossfadeWaves(floatFrame(i), bins, floatFrame(next), bins, nOut, fraction,
                                    out);
    else
        FFTToolsCv2::crossfadeWaves8bit(byteFrame(i), bins, byteFrame(next), bins, nOut, fraction,
                                        out);
}

float SpectralAnalysisCv2::getPitch(double t, int& hint) const {
    const int n = static_cast<int>(frames.size());
    if (n < 2)
        return n == 0 ? 0.0f : frames[0].pitch;
    float fraction;
    getSliceIndex(t, hint, fraction);
    const float a = frames[hint].pitch, b = frames[hint + 1].pitch;
    return a + (b - a) * fraction;
}

float SpectralAnalysisCv2::getNoiseLimit(double t, int& hint) const {
    const int n = static_cast<int>(frames.size());
    if (n < 2)
        return n == 0 ? 0.0f : frames[0].noiseLimit;
    float fraction;
    getSliceIndex(t, hint, fraction);
    const float a = frames[hint].noiseLimit, b = frames[hint + 1].noiseLimit;
    return a + (b - a) * fraction;
}

// Writes 33 floats, the gain followed by 32 coefficients. lpcData runs parallel to frames, so when
// it is shorter the result is all zeros instead of a read past its end.
void SpectralAnalysisCv2::getFilterLadder(double t, int& hint, float* out) const {
    const int n = static_cast<int>(frames.size());
    if (n < 2 || lpcData.size() < frames.size()) {
        std::fill(out, out + 33, 0.0f);
        return;
    }
    float fraction;
    getSliceIndex(t, hint, fraction);
    const SpectralLpcDataCv2& a = lpcData[hint];
    const SpectralLpcDataCv2& b = lpcData[hint + 1];
    out[0] = a.gain + (b.gain - a.gain) * fraction;
    for (int k = 0; k < 32; ++k) {
        // Undoes the scaling by 128: stored values -128 to 127 become -1 to 0.9921875, and the
        // linear blend stays inside that range.
        const float ca = a.coefficients[k] / 128.0f, cb = b.coefficients[k] / 128.0f;
        out[1 + k] = ca + (cb - ca) * fraction;
    }
}

// Needs the frames and the segment inventory in place, since it measures spectra through getWave
// and getPitch. The slices are rebuilt from nothing on each call and handed to the segmenter once
// all gains are known.
void SpectralAnalysisCv2::generateSpectrumEq() {
    eqSlices.clear();
    segmenter.fillSpectrumEqSliceCv2Vec(eqSlices);
    constexpr int kBins = 256, kValues = 2 * kBins;
    // Loop points and segment points lie in different places on the timeline, so each keeps its
    // own search position.
    int hintA = 0, hintB = 0;
    // One block holds four loop spectra, four segment spectra and the unstretched loop frame, 9 *
    // 512 floats. It must not be resized, because the pointers below point into it.
    std::vector<float> scratch(9 * kValues, 0.0f);
    float* loop[4];
    float* seg[4];
    for (int k = 0; k < 4; ++k) {
        loop[k] = scratch.data() + k * kValues;
        seg[k] = scratch.data() + (4 + k) * kValues;
    }
    float* raw = scratch.data() + 8 * kValues;

    for (auto& slice : eqSlices) {
        slice.startGains.resize(kValues, 0.0f);
        slice.endGains.resize(kValues, 0.0f);
        for (int side = 0; side < 2; ++side) {
            const double loopTime = side == 0 ? slice.secondLoopStart : slice.firstLoopStart;
            const double step = side == 0 ? -0.01 : 0.01;
            const double segmentTime = side == 0 ? slice.segmentEnd : slice.segmentStart;
            std::vector<float>& gains = side == 0 ? slice.endGains : slice.startGains;
            for (int k = 1; k <= 4; ++k) {
                const double t1 = loopTime + step * k;
                getWave(t1, kBins, raw, hintA, false);
                const double t2 = segmentTime + 0.01 * k;
                const float p1 = getPitch(t1, hintA);
                const float p2 = getPitch(t2, hintB);
                // The loop frame is stretched by the pitch ratio before the comparison: 220 Hz
                // against 200 Hz gives 1.1. A segment pitch near zero would blow the ratio up, so
                // it falls back to 1.
                const float ratio = p2 > 0.001f ? p1 / p2 : 1.0f;
                FFTToolsCv2::stretchWave(raw, kBins, ratio, loop[k - 1]);
                getWave(t2, kBins, seg[k - 1], hintB, false);
            }
            for (int b = 0; b <= kBins; ++b) {
                double energyLoop = 0.0, energySeg = 0.0;
                for (int k = 0; k < 4; ++k) {
                    energyLoop += double(loop[k][b]) * loop[k][b];
                    energySeg += double(seg[k][b]) * seg[k][b];
                    // Bins 0 and 256 have a single value; the others keep a second one 256 places
                    // further on. Without this test, bin 0 would add the value of bin 256 to its
                    // energy.
                    if (b >= 1 && b < kBins) {
                        energyLoop += double(loop[k][kBins + b]) * loop[k][kBins + b];
                        energySeg += double(seg[k][kBins + b]) * seg[k][kBins + b];
                    }
                }
                const float a = static_cast<float>(std::sqrt(energyLoop));
                const float s = static_cast<float>(std::sqrt(energySeg));
                float gain;
                // Comparing products keeps a silent segment bin away from the division: with s = 0
                // the first test holds and the gain is spliceGainMax. With the limits 10 and 0.1,
                // a = 3 and s = 2 give 1.5, while a = 30 and s = 2 give 10.
                if (a >= s * spliceGainMax)
                    gain = spliceGainMax;
                else if (s * spliceGainMin >= a)
                    gain = spliceGainMin;
                else
                    gain = a / std::max(s, 1e-12f);
                gains[b] = gain;
                // Both values of a bin get the same gain, which scales its magnitude and keeps its
                // phase. Together the two writes fill all 512 entries.
                if (b >= 1 && b < kBins)
                    gains[b + kBins] = gain;
            }
        }
    }
    segmenter.applySpectrumEqSliceCv2Vec(eqSlices);
}

} // namespace acme
