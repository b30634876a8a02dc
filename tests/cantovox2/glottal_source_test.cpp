// The stored glottal pulses and the spectra made from them.
#include <gtest/gtest.h>

#include "singer/glottal_source_bank.h"
#include "singer/glottal_waveforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace acme {
namespace {

using G = GlottalWaveforms;

TEST(GlottalPulses, KlattPulsesHaveTheirLengthsRangesAndPeaks) {
    struct Case {
        const int16_t* pulse;
        int length;
        int lowest, highest, peakAt, lowestAt; // lowestAt -1: anywhere
    } cases[] = {
        {G::klatt_harry(), 636, -4041, 32767, 441, -1},
        {G::klatt_paul(), 604, -32768, 22280, 319, 327},
        {G::klatt_betty(), 627, -959, 3701, 317, -1},
    };
    for (const Case& c : cases) {
        const int16_t* end = c.pulse + c.length;
        EXPECT_EQ(*std::min_element(c.pulse, end), c.lowest);
        EXPECT_EQ(*std::max_element(c.pulse, end), c.highest);
        EXPECT_EQ(std::max_element(c.pulse, end) - c.pulse, c.peakAt);
        if (c.lowestAt >= 0) {
            EXPECT_EQ(std::min_element(c.pulse, end) - c.pulse, c.lowestAt);
        }
    }
}

TEST(GlottalPulses, ChirpTablesHoldTheirValues) {
    // Spot checks against the printed tables, at both ends and in the middle.
    EXPECT_EQ(G::chirp_patent2[11], 0);
    EXPECT_EQ(G::chirp_patent2[12], 43);
    EXPECT_EQ(G::chirp_patent2[51], 1);
    EXPECT_EQ(G::cd2802_chirp_render_hack[5], -1);
    EXPECT_EQ(G::cd2802_chirp_render_hack[17], -93);
    EXPECT_EQ(G::cd2802_chirp_render_hack[45], -3);
    EXPECT_EQ(G::decap_5200[17], 3);
    EXPECT_EQ(G::decap_5200[36], 29);
    EXPECT_EQ(G::dirac[31], 127);
    EXPECT_EQ(G::votrax_kinda[31], -95);
    EXPECT_EQ(G::votrax_kinda[37], 21);
    EXPECT_EQ(G::klatt_kinda[51], 0);
    EXPECT_EQ(G::klatt_kinda[50], 45);
    EXPECT_EQ(G::square[31], 64);
    EXPECT_EQ(G::square[32], 0);
    EXPECT_EQ(G::pulses[40], -24);
    EXPECT_EQ(G::pulses[51], 24);
    EXPECT_EQ(G::chirp_patent1[40], 1);
}

TEST(GlottalPulses, KlattAdapterTreatsTheValueAfterTheLastAsZero) {
    std::vector<float> buffer(16384, -1.0f);
    const int16_t pulse[4] = {100, 200, 300, 400};
    G::AdaptKlattChirp(pulse, 4, 0.5f, buffer.data());
    EXPECT_EQ(buffer[4095], -1.0f) << "nothing before 4,096";
    EXPECT_FLOAT_EQ(buffer[4096], 50.0f);
    EXPECT_FLOAT_EQ(buffer[4096 + 1024], 75.0f); // halfway from 100 to 200
    EXPECT_FLOAT_EQ(buffer[4096 + 7168], 100.0f) << "from 400 toward 0";
    EXPECT_EQ(buffer[12288], -1.0f) << "nothing after 12,287";
}

TEST(GlottalSourceBank, NeutralEntryAndTheDiracsClosedForm) {
    SpectralWaveCv2formBank bank;
    bank.fillWaveTables();
    const float* neutral = bank.spectrum(0);
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(neutral[i], (i == 0 || i == 8192) ? 1.0f : 0.0f) << i;

    // Spectrum 4: an impulse of 127 x 64 x 0.9 held for 128 samples from 4,096 + 31 x 128,
    // transformed and tilted by k / 16,000,000.
    const float* dirac = bank.spectrum(4);
    const double pi = std::acos(-1.0), height = 127.0 * 64.0 * 0.9;
    for (int k : {1, 2, 7, 64, 100, 129, 1000, 4000}) {
        double re = 0.0, im = 0.0;
        for (int t = 4096 + 31 * 128; t < 4096 + 32 * 128; ++t) {
            re += height * std::cos(2.0 * pi * k * t / 16384.0);
            im += height * std::sin(2.0 * pi * k * t / 16384.0);
        }
        const double tilt = k / 16000000.0;
        EXPECT_NEAR(dirac[k], re * tilt, 1e-3 * std::max(1.0, std::fabs(re * tilt))) << k;
        EXPECT_NEAR(dirac[8192 + k], im * tilt, 1e-3 * std::max(1.0, std::fabs(im * tilt))) << k;
    }
    // Every spectrum is finite.
    for (int s = 0; s < SpectralWaveCv2formBank::kSpectra; ++s)
        for (int i = 0; i < 16384; ++i)
            ASSERT_TRUE(std::isfinite(bank.spectrum(s)[i])) << s << " " << i;
}

// Every other spectrum, worked out apart from the bank: its pulse laid out as the adapters do
// (a chirp value x 64, 128 times, from sample 4,096; a Klatt pulse resampled linearly onto 8,192
// samples from 4,096), times the table's scale, transformed by a plain sum at a few bins and
// tilted by k / 16,000,000. The scales are those of the bank's table; a wrong one changes every
// bin of that spectrum.
TEST(GlottalSourceBank, EverySpectrumIsItsScaledPulseTiltedByTheReference) {
    using G = GlottalWaveforms;
    struct Source {
        const int8_t* chirp;
        const int16_t* pulse;
        int length;
        double gain, scale;
    };
    const Source sources[] = {
        {G::chirp_patent2, nullptr, 0, 0, 0.45},
        {G::cd2802_chirp_render_hack, nullptr, 0, 0, 0.45},
        {G::decap_5200, nullptr, 0, 0, 0.6},
        {G::dirac, nullptr, 0, 0, 0.9},
        {G::votrax_kinda, nullptr, 0, 0, 0.45},
        {G::klatt_kinda, nullptr, 0, 0, 0.45},
        {G::square, nullptr, 0, 0, 0.6},
        {G::pulses, nullptr, 0, 0, 0.6},
        {nullptr, G::klatt_harry(), 636, 0.25, 0.75},
        {nullptr, G::klatt_paul(), 604, 0.25, 0.6},
        {nullptr, G::klatt_betty(), 627, 1.5, 0.6},
    };
    SpectralWaveCv2formBank bank;
    bank.fillWaveTables();
    const double pi = std::acos(-1.0);
    for (int s = 1; s <= 11; ++s) {
        const Source& src = sources[s - 1];
        std::vector<double> x(16384, 0.0);
        if (src.chirp != nullptr) {
            for (int i = 0; i < 52 * 128; ++i)
                x[4096 + i] = src.chirp[i / 128] * 64.0;
        } else {
            for (int i = 0; i < 8192; ++i) {
                const double at = static_cast<double>(i) * src.length / 8192.0;
                const int j = static_cast<int>(at);
                const double a = src.pulse[j], b = j + 1 < src.length ? src.pulse[j + 1] : 0.0;
                x[4096 + i] = (a + (b - a) * (at - j)) * src.gain;
            }
        }
        double size = 0.0; // bounds every bin's magnitude
        for (double& v : x) {
            v *= src.scale;
            size += std::fabs(v);
        }
        for (int k : {1, 3, 40, 333, 2000, 8192}) {
            double re = 0.0, im = 0.0;
            for (int t = 0; t < 16384; ++t) {
                const double phase =
                    2.0 * pi * static_cast<double>((int64_t{k} * t) % 16384) / 16384.0;
                re += x[t] * std::cos(phase);
                im += x[t] * std::sin(phase);
            }
            const double tilt = k / 16000000.0, tolerance = 1e-5 * size * tilt;
            EXPECT_NEAR(bank.spectrum(s)[k], re * tilt, tolerance)
                << "spectrum " << s << " bin " << k;
            if (k < 8192) {
                EXPECT_NEAR(bank.spectrum(s)[8192 + k], im * tilt, tolerance)
                    << "spectrum " << s << " bin " << k;
            }
        }
    }
}

} // namespace
} // namespace acme
