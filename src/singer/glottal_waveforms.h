#pragma once
// The stored glottal pulse shapes the singer can shape its pitch periods with, and the two
// adapters that lay a pulse out in a 16,384-sample buffer.

#include <cstdint>

namespace acme {

struct GlottalWaveforms {
    static constexpr int kChirpLength = 52;
    static constexpr int kKlattHarryLength = 636;
    static constexpr int kKlattPaulLength = 604;
    static constexpr int kKlattBettyLength = 627;

    // Eight short excitations of 52 signed values (chirp_patent1 is kept but used by nothing).
    static const int8_t chirp_patent1[kChirpLength];
    static const int8_t chirp_patent2[kChirpLength];
    static const int8_t cd2802_chirp_render_hack[kChirpLength];
    static const int8_t decap_5200[kChirpLength];
    static const int8_t dirac[kChirpLength];
    static const int8_t votrax_kinda[kChirpLength];
    static const int8_t klatt_kinda[kChirpLength];
    static const int8_t square[kChirpLength];
    static const int8_t pulses[kChirpLength];

    // Three longer glottal pulses of 16-bit samples (see klatt_pulses.cpp for how they are made).
    static const int16_t* klatt_harry();
    static const int16_t* klatt_paul();
    static const int16_t* klatt_betty();

    // Each chirp value times 64, 128 times in a row, from buffer value 4,096 on.
    static void AdaptTmsChirp(const int8_t* chirp, float* buffer);
    // The n pulse values resampled linearly onto buffer values 4,096 to 12,287, times gain.
    static void AdaptKlattChirp(const int16_t* pulse, int n, float gain, float* buffer);
};

} // namespace acme
