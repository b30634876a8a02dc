// One pitch period: the period spectrum from the playing segments, glottal source, ensemble,
// scale and the inverse transform; and the LPC-ladder noise added in the time domain.

#include "cantovox2/cantovox2.h"

#include "singer/fft_tools.h"
#include "singer/lattice_noise.h"

#include <algorithm>
#include <cmath>

namespace acme {

namespace {

constexpr int kValues = Cantovox2Session::kValues;
constexpr int kHarmonics = kValues / 2;
constexpr double kTwoPiOver2To32 = 2.0 * 3.14159265358979323846 / 4294967296.0;

SFormants blend(const SFormants& t, const SFormants& q, float amount) {
    SFormants r = t;
    for (int i = 0; i < 4; ++i)
        r.formants[i] = t.formants[i] + (q.formants[i] - t.formants[i]) * amount;
    r.noise = t.noise + (q.noise - t.noise) * amount;
    return r;
}

void scaleFormants(SFormants& f, float m) {
    for (float& v : f.formants)
        v *= m;
}

// z := alpha z + beta Σ z e^(i k phi_j), harmonic by harmonic; the rotations advance by
// multiplication from 1 at harmonic 0, harmonic 256 stays.
void applyEnsemble(float* spectrum, float ensemble, const uint32_t* phases) {
    if (!(ensemble > 0.0f))
        return;
    const bool seven = ensemble > 0.5f;
    float alpha, beta;
    int parts;
    if (!seven) {
        const float n = std::sqrt(2.0f * ensemble + 1.0f);
        alpha = 1.0f / n;
        beta = 2.0f * ensemble / n;
        parts = 1;
    } else {
        const float d = 2.0f * (ensemble - 0.5f);
        const float n = std::sqrt(6.0f * d + 2.0f);
        alpha = 1.0f / n;
        beta = d / n;
        parts = 7;
    }
    float stepRe[7], stepIm[7], rotRe[7], rotIm[7];
    for (int j = 0; j < parts; ++j) {
        const double angle = phases[j] * kTwoPiOver2To32;
        stepRe[j] = static_cast<float>(std::cos(angle));
        stepIm[j] = static_cast<float>(std::sin(angle));
        rotRe[j] = 1.0f;
        rotIm[j] = 0.0f;
    }
    for (int k = 0; k < kHarmonics; ++k) {
        const float zr = spectrum[k], zi = k > 0 ? spectrum[kHarmonics + k] : 0.0f;
        float nr, ni;
        if (!seven) {
            const float cr = zr * rotRe[0] - zi * rotIm[0], ci = zr * rotIm[0] + zi * rotRe[0];
            nr = alpha * zr + beta * cr;
            ni = alpha * zi + beta * ci;
        } else {
            const float ar = zr + (zr * rotRe[0] - zi * rotIm[0]);
            const float ai = zi + (zr * rotIm[0] + zi * rotRe[0]);
            float br = 0.0f, bi = 0.0f;
            for (int j = 1; j < 7; ++j) {
                br += zr * rotRe[j] - zi * rotIm[j];
                bi += zr * rotIm[j] + zi * rotRe[j];
            }
            nr = alpha * ar + beta * br;
            ni = alpha * ai + beta * bi;
        }
        spectrum[k] = nr;
        if (k > 0)
            spectrum[kHarmonics + k] = ni;
        for (int j = 0; j < parts; ++j) {
            const float r = rotRe[j] * stepRe[j] - rotIm[j] * stepIm[j];
            rotIm[j] = rotRe[j] * stepIm[j] + rotIm[j] * stepRe[j];
            rotRe[j] = r;
        }
    }
}

void driftPhases(uint32_t* phases, float drift) {
    const double r = static_cast<double>(drift) * 4294967296.0;
    static constexpr double kRates[7] = {0.0107, -0.0107, 0.0057, -0.0057, 0.0031, 0.0095, -0.0146};
    for (int j = 0; j < 7; ++j) {
        const double step = kRates[j] < 0 ? -std::round(-kRates[j] * r) : std::round(kRates[j] * r);
        phases[j] += static_cast<uint32_t>(static_cast<int64_t>(step));
    }
}

} // namespace

SFormants Cantovox2::computeFormants(Cantovox2Session& s, const Cantovox2CCs& cc, int which) const {
    SFormants t = which == 0 ? s.current.getFormantOut() : s.previous.getFormantOut();
    const double fade = s.current.getFormantFade();
    if (voice_.formantMode == 0 && fade < 1.0) {
        const SFormants q = s.previous.getFormantOut();
        if (!t.given)
            t = q;
        else if (q.given)
            t = blend(t, q, static_cast<float>(1.0 - fade));
    }
    const float c = cc.formantCorrection;
    float& f1 = t.formants[0];
    float& f2 = t.formants[1];
    float& f3 = t.formants[2];
    const auto sq = [](float x) { return x * x; };
    f3 = f3 + ((sq(1000.0f * f3 - 3825.0f) * -0.00033333333f + 3525.0f) * 0.001f - f3) * c;
    if (f3 < 0.0f)
        f3 = 0.0f;
    f2 = f2 + ((sq(1000.0f * f2 - 25000.0f) * -0.000027f + 16700.0f) * 0.001f - f2) * c;
    f2 = std::max(0.0f, std::min(f2, f3));
    f1 = f1 + ((sq(1000.0f * f1 - 100.0f) * 0.002f + 240.0f) * 0.001f - f1) * c;
    f1 = std::max(0.0f, std::min(f1, f2));
    scaleFormants(t, cc.formantScale);
    return t;
}

void Cantovox2::generateWaveform(Cantovox2Session& s, const Cantovox2CCs& cc,
                                 const RenderingSession& rs, double /*unused*/, double frequency,
                                 uint32_t increment) const {
    const float F = static_cast<float>(frequency);
    // 1. Period hand-over.
    if (!s.firstPeriod) {
        s.previousIncrement = s.currentIncrement;
        s.currentIncrement = increment;
        s.previousReadPhase = s.currentReadPhase;
        s.currentReadPhase = s.periodPhase;
        std::copy(s.currentRead, s.currentRead + Cantovox2Session::kRead, s.previousRead);
    } else {
        s.previousIncrement = s.currentIncrement = increment;
    }

    // 2-4. The current segment's spectrum at the target formants.
    SFormants target = computeFormants(s, cc, 0);
    const double a = s.current.getFader();
    const float m = cc.spectralScale >= 0.01f ? 1.0f / cc.spectralScale : 100.0f;
    scaleFormants(target, m);
    const bool lpc = voice_.lpcNoise != 0;
    s.current.mixSpectrumOut(target, kValues, s.scratchA, s.scratchB, F * m, cc.noiseSlope,
                             cc.noiseLevel, cc.brightness, s.periodSpectrum,
                             lpc ? s.ladder : nullptr, s.random);

    // 5. While the current segment fades in, the previous one sounds under it.
    if (a < 1.0) {
        SFormants target2 = target;
        if (voice_.formantMode >= 1) {
            target2 = computeFormants(s, cc, 1);
            scaleFormants(target2, m);
        }
        float local[33];
        s.previous.mixSpectrumOut(target2, kValues, s.scratchA, s.scratchB, F * m, cc.noiseSlope,
                                  cc.noiseLevel, cc.brightness, s.previousSpectrum,
                                  lpc ? local : nullptr, s.random);
        if (lpc) {
            const float w = static_cast<float>(1.0 - a);
            for (int i = 0; i < 33; ++i)
                s.ladder[i] += (local[i] - s.ladder[i]) * w;
        }
        if (s.phonemeChanged) {
            if (voice_.spliceMode == 0) {
                FFTToolsCv2::getBridgeRotation(s.lastSpectrum, s.periodSpectrum, kHarmonics,
                                               s.scratchA);
                s.current.rotatePhases(kValues, s.scratchA);
                FFTToolsCv2::complexMulTarget(s.scratchA, kHarmonics, s.periodSpectrum);
            }
            s.phonemeChanged = 0;
        }
        const float w = static_cast<float>(1.0 - a);
        for (int i = 0; i < kValues; ++i)
            s.periodSpectrum[i] += (s.previousSpectrum[i] - s.periodSpectrum[i]) * w;
    }

    // 6. The engine's odd-harmonic effect.
    if (rs.oddHarmonicFlip >= 1.0f)
        for (int k = 1; k < kHarmonics; k += 2)
            s.periodSpectrum[k] = -s.periodSpectrum[k];

    // 7.
    std::copy(s.periodSpectrum, s.periodSpectrum + kValues, s.lastSpectrum);

    // 8. Band limit: harmonic k sounds at k × F, so keep only the harmonics strictly below the
    // output's Nyquist frequency, k < 2^31 / P.
    const uint64_t half = uint64_t{1} << 31;
    const uint64_t c = (half + increment - 1) / increment - 1;
    if (c < (uint64_t{1} << 24) && c <= 255) {
        for (int k = static_cast<int>(c) + 1; k <= kHarmonics; ++k)
            s.periodSpectrum[k] = 0.0f;
        for (int k = static_cast<int>(c) + 1; k < kHarmonics; ++k)
            s.periodSpectrum[kHarmonics + k] = 0.0f;
    }

    // 9. Glottal source.
    if (cc.glottalSource != 0) {
        const float p = std::max(F / 261.62558f, 0.0001f);
        const float stretch = std::pow(p, -cc.sourceKeyTracking) * std::exp2(cc.sourceStretch);
        FFTToolsCv2::stretchWaveResize(bank_.spectrum(static_cast<int>(cc.glottalSource)),
                                       SpectralWaveCv2formBank::kSize / 2, kHarmonics,
                                       std::isfinite(stretch) ? stretch : 1.0f, s.scratchA);
        FFTToolsCv2::complexMulTarget(s.scratchA, kHarmonics, s.periodSpectrum);
    }

    // 10-11. Ensemble and its drift.
    applyEnsemble(s.periodSpectrum, cc.ensemble, s.ensemblePhases);
    driftPhases(s.ensemblePhases, cc.ensembleDrift);

    // 12-13. Scale, then one inverse transform of 512 points.
    const float scale = (F / 261.62558f) / 512.0f;
    for (float& v : s.periodSpectrum)
        v *= scale;
    transforms_[9]->do_ifft_ext_buffer(s.periodSpectrum, s.currentWave, s.scratchA);

    s.currentRead[0] = s.currentWave[kValues - 1];
    std::copy(s.currentWave, s.currentWave + kValues, s.currentRead + 1);
    std::copy(s.currentWave, s.currentWave + 7, s.currentRead + kValues + 1);

    // 14.
    if (s.firstPeriod)
        std::copy(s.currentRead, s.currentRead + Cantovox2Session::kRead, s.previousRead);
    s.firstPeriod = 0;
}

float Cantovox2::latticeSample(Cantovox2Session& s) const {
    return latticeNoiseSample(s.ladder, s.lattice, s.noiseState);
}

void Cantovox2::calcLadderNoise(Cantovox2Session& s, float* out, int n, float gain) const {
    for (int i = 0; i < n; ++i)
        out[i] = latticeSample(s) * gain;
}

void Cantovox2::mixLadderNoise(Cantovox2Session& s, float* out, int n, float level,
                               float sampleRate, float spectralScale) const {
    const double x = static_cast<double>(spectralScale) * voice_.voiceSampleRate / sampleRate;
    mixResampledNoise(s.noiseBuffer, s.noisePosition, noiseReadStep(x), out, n,
                      [&] { return latticeSample(s) * level; });
}

} // namespace acme
