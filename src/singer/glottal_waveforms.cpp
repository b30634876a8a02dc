/*
 * Holds the short pulse tables and spreads a pulse over the middle of a large sample buffer. Short
 * chirps are held in steps, while the longer 16-bit pulses are interpolated between neighbours.
 * Both adapters start at value 4,096 and leave the values outside their range untouched, so the
 * caller clears the buffer beforehand.
 */
#include "singer/glottal_waveforms.h"

namespace acme {

// clang-format off
const int8_t GlottalWaveforms::chirp_patent1[kChirpLength] = {
    0, 42, -44, 50, -78, 18, 37, 20, 2, -31, -59, 2, 95, 90, 5, 15, 38, -4, -91, -91, -42, -35,
    -36, -4, 37, 43, 34, 33, 15, -1, -8, -18, -19, -17, -9, -10, -6, 0, 3, 2, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// AdaptTmsChirp reads exactly kChirpLength values from a table. A shorter list would be filled up
// with zeros, and a longer one would not compile.
const int8_t GlottalWaveforms::chirp_patent2[kChirpLength] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    43, -44, 51, -77, 18, 37, 20, 2, -30, -58, 3, 96, 91, 5, 15, 38, -4, -90, -91, -42, -35, -35,
    -3, 37, 43, 35, 34, 15, -1, -8, -17, -19, -17, -9, -9, -6, 1, 4, 3, 1};
const int8_t GlottalWaveforms::cd2802_chirp_render_hack[kChirpLength] = {
    0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    -93, -66, -18, 56, 120, 127, 62, -30, -32, 38, 25, -50, 6, 30, -48, 18, -51, -22, -34, -38, 2,
    -1, 6, -2, 0, -2, -5, -3, -3, 0, 0, 0, 0, 0, 0};
const int8_t GlottalWaveforms::decap_5200[kChirpLength] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 15, 40, 76, 108, 113, 80, 37, 38, 76, 68, 26, 50, 59, 19, 55, 26, 37, 31, 29,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int8_t GlottalWaveforms::dirac[kChirpLength] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int8_t GlottalWaveforms::votrax_kinda[kChirpLength] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    -95, 127, 96, 82, 56, 39, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int8_t GlottalWaveforms::klatt_kinda[kChirpLength] = {
    2, -13, 0, 45, 0, 0, 0, 2, 0, -13, -13, -13, -13, 13, 13, 0, 0, 7, 0, 0, 45, 0, 0, 3, 0, 0, 0,
    3, 0, 38, 109, 126, 124, 109, 93, 76, 57, 39, 26, 17, 10, 3, 26, 17, 10, 3, 0, 0, 3, 0, 45, 0};
const int8_t GlottalWaveforms::square[kChirpLength] = {
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int8_t GlottalWaveforms::pulses[kChirpLength] = {
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    -24, -24, -24, -24, -24, -24, -24, -24, 24, 24, 24, 24, 24, 24, 24, 24,
    -24, -24, -24, -24, 24, 24, 24, 24,
    -24, -24, 24, 24, -24, -24, 24, 24, -24, 24, -24, 24};
// clang-format on

void GlottalWaveforms::AdaptTmsChirp(const int8_t* chirp, float* buffer) {
    // 52 values of 128 samples fill 6,656 places, 4,096 to 10,751, so the buffer must hold at
    // least 10,752 floats.
    for (int j = 0; j < kChirpLength; ++j) {
        // The factor brings signed bytes to a range of -8,192 to 8,128.
        const float v = static_cast<float>(chirp[j]) * 64.0f;
        for (int r = 0; r < 128; ++r)
            buffer[4096 + j * 128 + r] = v;
    }
}

// Output i reads the pulse at i * n / 8192. With n = 636, i = 4,096 gives x = 318 exactly, and i =
// 8,191 gives about 635.92, a blend of the last value and the 0 assumed after it.
void GlottalWaveforms::AdaptKlattChirp(const int16_t* pulse, int n, float gain, float* buffer) {
    for (int i = 0; i < 8192; ++i) {
        const double x = static_cast<double>(i) * n / 8192.0;
        const int j = static_cast<int>(x);
        // Places outside the pulse count as 0, so the end slopes down to silence and nothing is
        // read past the last value. With n = 0 the whole range becomes 0.
        const float a = j >= 0 && j < n ? pulse[j] : 0.0f;
        const float b = j + 1 >= 0 && j + 1 < n ? pulse[j + 1] : 0.0f;
        buffer[4096 + i] = (a + (b - a) * static_cast<float>(x - j)) * gain;
    }
}

} // namespace acme
