/*
 * Turns each stored pulse into a spectrum relative to a falling 1/k slope, all in one table. Each
 * pulse is laid out in a work buffer, scaled, transformed and divided by the slope, which borrows
 * the place of spectrum 0. That place therefore gets its own content only after the last division.
 */
#include "singer/glottal_source_bank.h"

#include "singer/glottal_waveforms.h"
#include "platform/fft/fft_real.h"
#include "singer/fft_tools.h"

#include <algorithm>

namespace acme {

void SpectralWaveCv2formBank::fillWaveTables() {
    using G = GlottalWaveforms;
    constexpr int kBins = kSize / 2;
    tables_.assign(static_cast<size_t>(kSpectra) * kSize, 0.0f);
    FFTReal fft(kSize);
    std::vector<float> work(kSize, 0.0f);

    // The reference: a 1/k slope on the real parts.
    float* reference = tables_.data();
    // Bin 0 takes the value of bin 1, since 1/k has no value at k = 0.
    reference[0] = 16000000.0f;
    for (int k = 1; k <= kBins; ++k)
        reference[k] = 16000000.0f / static_cast<float>(k);

    struct Source {
        const int8_t* chirp;
        const int16_t* pulse;
        int length;
        float gain;
        float scale;
    };
    // Row s - 1 becomes spectrum s, so the order of the rows fixes the spectrum numbers. A row
    // with a null chirp uses pulse, length and gain instead.
    const Source sources[kSpectra - 1] = {
        {G::chirp_patent2, nullptr, 0, 0.0f, 0.45f},
        {G::cd2802_chirp_render_hack, nullptr, 0, 0.0f, 0.45f},
        {G::decap_5200, nullptr, 0, 0.0f, 0.6f},
        {G::dirac, nullptr, 0, 0.0f, 0.9f},
        {G::votrax_kinda, nullptr, 0, 0.0f, 0.45f},
        {G::klatt_kinda, nullptr, 0, 0.0f, 0.45f},
        {G::square, nullptr, 0, 0.0f, 0.6f},
        {G::pulses, nullptr, 0, 0.0f, 0.6f},
        {nullptr, G::klatt_harry(), G::kKlattHarryLength, 0.25f, 0.75f},
        {nullptr, G::klatt_paul(), G::kKlattPaulLength, 0.25f, 0.6f},
        {nullptr, G::klatt_betty(), G::kKlattBettyLength, 1.5f, 0.6f},
    };
    for (int s = 1; s < kSpectra; ++s) {
        const Source& src = sources[s - 1];
        // The adapters write only part of the buffer, and a chirp covers less than a long pulse,
        // so the previous pulse would otherwise show through.
        std::fill(work.begin(), work.end(), 0.0f);
        if (src.chirp != nullptr)
            G::AdaptTmsChirp(src.chirp, work.data());
        else
            G::AdaptKlattChirp(src.pulse, src.length, src.gain, work.data());
        for (float& v : work)
            v *= src.scale;
        float* out = tables_.data() + static_cast<size_t>(s) * kSize;
        fft.do_fft(out, work.data());
        // The slope's imaginary parts are 0, so this multiplies bin k by k / 16,000,000.
        FFTToolsCv2::complexDivTarget(reference, kBins, out);
    }
    // Spectrum 0 is the neutral entry.
    std::fill(reference, reference + kSize, 0.0f);
    reference[0] = 1.0f;
    reference[kBins] = 1.0f;
}

} // namespace acme
