// One pitch period in the frequency domain: the segments' spectra at the target formants and
// pitch, the phase bridge at a segment change, band limit, glottal source, ensemble, level and
// the inverse transform into period buffer B.

#include "cantovox/veltrane.h"

#include "cantovox/fft_tools.h"

#include <algorithm>
#include <cmath>

namespace acme {

namespace {

// Turns one pitch period of a voice into 512 samples. Formants from the current segment, blended
// with the previous one's during a fade, steer the segment spectra, which are joined and then
// shaped in place: band limit, glottal source, ensemble, level. The inverse transform fills buffer
// B, after the former B has moved to A for the read-out. Bridge rotation, ensemble phases and last
// spectrum live in the session, so periods must be made in playing order.
constexpr int kValues = VeltraneSession::kValues;
constexpr int kHarmonics = kValues / 2;
constexpr double kTwoPiOver2To32 = 2.0 * 3.14159265358979323846 / 4294967296.0;

// The formant correction curves (kHz in, kHz out).
float correction3(float x) {
    // Worked in Hz: 2.5 kHz gives d = -1325 and about 2.94 kHz; the curve peaks at 3.525 kHz for
    // an input of 3.825.
    const float d = 1000.0f * x - 3825.0f;
    return (3525.0f - d * d / 3000.0f) / 1000.0f;
}
float correction2(float x) {
    // Rises over the whole range below 25 kHz: 1.5 kHz gives about 1.79 kHz.
    const float d = 1000.0f * x - 25000.0f;
    return (16700.0f - 0.000027f * d * d) / 1000.0f;
}
float correction1(float x) {
    // Never returns less than 0.24 kHz, reached at 0.1 kHz; 0.5 kHz gives 0.56 kHz.
    const float d = 1000.0f * x - 100.0f;
    return (240.0f + 0.002f * d * d) / 1000.0f;
}

// bin k ×= dry + wet Σ e^(jkθ) over the copies; harmonic 256 stays. The rotations advance by
// one multiplication per bin from 1 at bin 0.
void applyEnsemble(float* spectrum, float amount, const uint32_t* phases) {
    if (!(amount > 0.0f))
        return;
    // Both mixes meet at 0.5: one copy has dry and wet at 0.707, and just above it dry is 0.707
    // for the input and copy 0 while the other six enter from zero.
    const bool many = amount > 0.5f;
    const int copies = many ? 7 : 1;
    float dry, wet;
    if (!many) {
        const float m = std::sqrt(2.0f * amount + 1.0f);
        dry = 1.0f / m;
        wet = 2.0f * amount / m;
    } else {
        // At amount 1, m is the root of 8, so the input and all seven copies weigh 0.354 and their
        // squares sum to 1.
        const float m = std::sqrt(12.0f * (amount - 0.5f) + 2.0f);
        dry = 1.0f / m;
        wet = 2.0f * (amount - 0.5f) / m;
    }
    float stepRe[7], stepIm[7], rotRe[7], rotIm[7];
    for (int j = 0; j < copies; ++j) {
        const double theta = phases[j] * kTwoPiOver2To32;
        stepRe[j] = static_cast<float>(std::cos(theta));
        stepIm[j] = static_cast<float>(std::sin(theta));
        rotRe[j] = 1.0f;
        rotIm[j] = 0.0f;
    }
    for (int k = 0; k < kHarmonics; ++k) {
        // Slot 256 holds harmonic 256, not an imaginary part of bin 0, so bin 0 takes zero here
        // and skips the write below.
        const float re = spectrum[k], im = k > 0 ? spectrum[kHarmonics + k] : 0.0f;
        float nr, ni;
        const float r0 = re * rotRe[0] - im * rotIm[0], i0 = re * rotIm[0] + im * rotRe[0];
        if (!many) {
            nr = dry * re + wet * r0;
            ni = dry * im + wet * i0;
        } else {
            float sr = 0.0f, si = 0.0f;
            for (int j = 1; j < 7; ++j) {
                sr += re * rotRe[j] - im * rotIm[j];
                si += re * rotIm[j] + im * rotRe[j];
            }
            nr = dry * (re + r0) + wet * sr;
            ni = dry * (im + i0) + wet * si;
        }
        spectrum[k] = nr;
        if (k > 0)
            spectrum[kHarmonics + k] = ni;
        for (int j = 0; j < copies; ++j) {
            // The new real part waits in r because the imaginary update still needs the old one.
            const float r = rotRe[j] * stepRe[j] - rotIm[j] * stepIm[j];
            rotIm[j] = rotRe[j] * stepIm[j] + rotIm[j] * stepRe[j];
            rotRe[j] = r;
        }
    }
}

// Every period, whatever the amount: the copies drift apart at fixed rates.
void driftEnsemble(uint32_t* phases, float rate) {
    static constexpr double kRates[7] = {0.0107, -0.0107, 0.0057, -0.0057, 0.0031, 0.0095, -0.0146};
    for (int j = 0; j < 7; ++j) {
        // Going through a signed 64-bit integer lets negative steps wrap modulo one turn; at rate
        // 1 copy 0 gains 0.0107 turn a period and copy 1 loses as much.
        const double step = std::round(static_cast<double>(rate) * 4294967296.0 * kRates[j]);
        phases[j] += static_cast<uint32_t>(static_cast<int64_t>(step));
    }
}

} // namespace

SFormants Veltrane::computeFormants(VeltraneSession& s, const VeltraneCCs& cc) const {
    SFormants F = s.current.getFormantOut();
    const double fade = s.current.getFormantFade();
    if (fade < 1.0) {
        const SFormants P = s.previous.getFormantOut();
        // A segment without formants borrows the previous segment's whole set; if only the
        // previous one lacks them, the current set stays unblended.
        if (!F.given) {
            F = P;
        } else if (P.given) {
            const float t = static_cast<float>(1.0 - fade);
            for (int i = 0; i < 4; ++i)
                F.formants[i] += (P.formants[i] - F.formants[i]) * t;
            F.noise += (P.noise - F.noise) * t;
        }
    }
    const float d = cc.formantCorrection;
    float& f1 = F.formants[0];
    float& f2 = F.formants[1];
    float& f3 = F.formants[2];
    const float f4 = F.formants[3];
    // Corrected from the top down, so each formant is capped by its already final upper neighbour
    // and the order f1 <= f2 <= f3 <= f4 holds. The caps apply even when d is 0.
    f3 += (correction3(f3) - f3) * d;
    f3 = std::max(std::min(f3, f4), 0.0f);
    f2 += (correction2(f2) - f2) * d;
    f2 = std::max(std::min(f2, f3), 0.0f);
    f1 += (correction1(f1) - f1) * d;
    f1 = std::max(std::min(f1, f2), 0.0f);
    for (float& v : F.formants)
        v *= cc.formantScale;
    return F;
}

void Veltrane::generateWaveform(VeltraneSession& s, const VeltraneCCs& cc,
                                const RenderingSession& rs, double /*unused*/, float w,
                                uint32_t increment) const {
    // 1. Period hand-over: the newest period becomes the previous one.
    if (s.firstPeriod) {
        // With no earlier period to hand over, both read speeds start equal.
        s.incrementA = s.incrementB = increment;
    } else {
        s.incrementA = s.incrementB;
        s.incrementB = increment;
        s.phaseA = s.phaseB;
        s.phaseB = s.mainPhase;
        std::copy(s.bufferB, s.bufferB + kValues, s.bufferA);
        std::copy(s.wrappedB, s.wrappedB + kValues + 4, s.wrappedA);
    }

    // 2-4. The current segment at the target formants, all scaled by the tract.
    SFormants F = computeFormants(s, cc);
    const double fader = s.current.getFader();
    // Tract scale 0.5 gives c = 2, doubling formants and lookup pitch alike; scales under 0.01,
    // zero included, are held at 100.
    const float c =
        cc.tractScale >= 0.01f || std::isnan(cc.tractScale) ? 1.0f / cc.tractScale : 100.0f;
    for (float& v : F.formants)
        v *= c;
    const bool lpc = db_.lpcNoise != 0;
    s.current.mixSpectrumOut(F, kValues, s.scratch, s.work, s.spectrum, w * c, cc.breathiness,
                             cc.noiseGain, 0.0f, lpc ? s.lattice : nullptr, s.random);

    // 5. The previous segment sounds under the current one while it fades in.
    if (fader < 1.0) {
        // A local filter, so that the previous segment's coefficients don't overwrite the current
        // ones before the two are blended.
        float lattice[33];
        s.previous.mixSpectrumOut(F, kValues, s.scratch, s.work, s.previousSpectrum, w * c,
                                  cc.breathiness, cc.noiseGain, 0.0f, lpc ? lattice : nullptr,
                                  s.random);
        const float t = static_cast<float>(1.0 - fader);
        if (lpc)
            for (int i = 0; i < 33; ++i)
                s.lattice[i] += (lattice[i] - s.lattice[i]) * t;
        if (s.segmentChanged) {
            if (db_.spliceMode == 0) {
                // Aligns the new segment's phases with the last period before the two are summed,
                // as opposed phases would cancel. The rotation is given to the segment for later
                // periods and also applied here, since this spectrum is already made.
                FFTTools::getBridgeRotation(s.lastSpectrum, s.spectrum, kHarmonics, s.scratch);
                s.current.rotatePhases(kValues, s.scratch);
                FFTTools::complexMulTarget(s.scratch, kHarmonics, s.spectrum);
            }
            s.segmentChanged = 0;
        }
        for (int i = 0; i < kValues; ++i)
            s.spectrum[i] += (s.previousSpectrum[i] - s.spectrum[i]) * t;
    }

    // 6. The engine's odd-harmonic effect.
    if (rs.oddHarmonicFlip >= 1.0f)
        FFTTools::applyHarmonicSpin(kHarmonics, s.spectrum);

    // 7.
    std::copy(s.spectrum, s.spectrum + kValues, s.lastSpectrum);

    // 8. Band limit: harmonics above e lie above half the sample rate.
    const uint64_t e = ((uint64_t{1} << 31) + increment - 1) / increment;
    // e is half the phase range over the increment, rounded up: an increment of 2^25 (128 samples
    // a period) gives 64, so harmonics 65 to 256 are cleared. From 256 on there is nothing to
    // clear.
    if (e < (uint64_t{1} << 24) && e <= 255) {
        for (int k = static_cast<int>(e) + 1; k <= kHarmonics; ++k)
            s.spectrum[k] = 0.0f;
        for (int k = static_cast<int>(e) + 1; k < kHarmonics; ++k)
            s.spectrum[kHarmonics + k] = 0.0f;
    }

    // 9. Glottal source.
    if (cc.glottalTable != 0) {
        // At full tracking an octave above 261.63 Hz halves the stretch. The floor keeps the base
        // of the power positive.
        const float k = std::pow(std::max(1e-4f, w / 261.62558f), -cc.glottalKeyTracking);
        float stretch = std::exp2(cc.glottalStretch) * k;
        if (!std::isfinite(stretch))
            stretch = 1.0f;
        FFTTools::stretchWaveResize(bank_.spectrum(static_cast<int>(cc.glottalTable)),
                                    SpectralWaveformBank::kSize / 2, kHarmonics, stretch,
                                    s.scratch);
        FFTTools::complexMulTarget(s.scratch, kHarmonics, s.spectrum);
    }

    // 10-11. Ensemble, then its drift.
    applyEnsemble(s.spectrum, cc.ensembleAmount, s.ensemblePhases);
    // Drifting after the mix means this period used the phases left by the one before.
    driftEnsemble(s.ensemblePhases, cc.ensembleRate);

    // 12-13. Level, then one unscaled inverse transform of 512 points.
    const float level = (w / 261.6255798f) * (1.0f / 512.0f);
    for (float& v : s.spectrum)
        v *= level;
    // Index 9 is the 512-point transform, since the constructor stores sizes by powers of two from
    // 1.
    transforms_[9]->do_ifft_ext_buffer(s.spectrum, s.bufferB, s.scratch);
    // Index 511 then reads entries 511 to 514, which are samples 510, 511, 0 and 1, without
    // wrapping.
    s.wrappedB[0] = s.bufferB[kValues - 1];
    std::copy(s.bufferB, s.bufferB + kValues, s.wrappedB + 1);
    std::copy(s.bufferB, s.bufferB + 3, s.wrappedB + kValues + 1);

    // 14.
    if (s.firstPeriod) {
        // Buffer A gets the same period, so a crossfade from A to B has valid data from the start.
        std::copy(s.bufferB, s.bufferB + kValues, s.bufferA);
        std::copy(s.wrappedB, s.wrappedB + kValues + 4, s.wrappedA);
        s.firstPeriod = 0;
    }
}

} // namespace acme
