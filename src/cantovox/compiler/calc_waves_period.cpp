// One pitch period of a recording analysed into a frame of the first-generation voice: seven
// two-period spectra half a period apart (the middle one is the frame's), optional smoothing
// across them, the noise limit from their likeness, the level normalisation, the 8-bit or float
// packing, and the LPC noise filter of the stretch around the period.

#include "cantovox/compiler/calc_waves.h"

#include "cantovox/compiler/period_analysis.h"
#include "cantovox/fft_tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace acme {

namespace {

constexpr int kSpectrum = 512; // two periods resampled to 512 values per period, folded
constexpr int kBins = 256;
constexpr double kTwo32 = 4294967296.0;

// The stored form of a reflection coefficient: times 128, rounded, within -127..127.
int8_t storedCoefficient(double k) {
    if (!std::isfinite(k))
        return 0;
    const double v = std::floor(128.0 * k + 0.5);
    return static_cast<int8_t>(std::clamp(v, -127.0, 127.0));
}

} // namespace

PeriodAnalyser::PeriodAnalyser(SpectralAnalysis& voice, const VoiceCompilerSettings& settings,
                               const float* window, const float* hann, const float* spectral,
                               const float* lpc, int64_t count, double rate, int64_t offset)
    : voice_(voice), settings_(settings), window_(window), hann_(hann), spectral_(spectral),
      lpc_(lpc), count_(count), rate_(rate), offset_(offset), chunk_(1024),
      values_(static_cast<size_t>(voice.waveDataSize)) {
    for (int i = 1; i <= 7; ++i)
        spectra_[i].assign(kSpectrum, 0.0f);
}

void PeriodAnalyser::fitLpc(double p, double P) {
    const auto s0 = static_cast<int64_t>(p - 5.0 * P);
    const int L = std::max(66, static_cast<int>(8.0 * P));
    const auto end = static_cast<int64_t>(p - 5.0 * P + L);
    const auto step = static_cast<uint32_t>(std::llround(kTwo32 / L));
    // Sample s0 + j under the window at phase j * step (wrapping at 2^32), for every j the
    // 33 lags reach.
    const int64_t span = std::max<int64_t>(end - s0, 0);
    windowed_.assign(static_cast<size_t>(span + 33), 0.0);
    for (int64_t j = 0; j < span + 33; ++j) {
        const int64_t n = s0 + j;
        if (n < 0 || n >= count_)
            continue;
        const uint32_t phase = static_cast<uint32_t>(j) * step;
        const uint32_t i = phase >> 20;
        const float f = static_cast<float>(phase & 0xFFFFFu) / 1048576.0f;
        const float w = hann_[i] + (hann_[i + 1] - hann_[i]) * f;
        windowed_[static_cast<size_t>(j)] = static_cast<double>(lpc_[n]) * w;
    }
    double r[33];
    for (int k = 0; k <= 32; ++k) {
        double sum = 0.0;
        for (int64_t j = 0; j < span; ++j)
            sum += windowed_[static_cast<size_t>(j)] * windowed_[static_cast<size_t>(j + k)];
        r[k] = sum / L;
    }
    // A recursion that breaks down keeps the previous period's filter.
    PeriodAnalysis::levinsonDurbin(r, reflection_, error_);
}

double PeriodAnalyser::analyse(double p, double P) {
    const bool lpc = voice_.lpcNoise != 0;
    if (lpc)
        fitLpc(p, P);

    float* S[9] = {};
    for (int i = 1; i <= 7; ++i) {
        S[i] = spectra_[i].data();
        // The two periods centred on p + (i - 4) P / 2.
        FFTTools::getSampleChunk(spectral_, count_, p - 3.0 * P + i * P / 2.0, P / 512.0, 1024,
                                 chunk_.data());
        FFTTools::overlapSampleBuffer(window_, kSpectrum, chunk_.data());
        fft_.do_fft(S[i], chunk_.data());
    }
    // Half a period later every odd harmonic has turned by half a turn: flipping them gives all
    // seven S4's phase origin.
    for (int i : {1, 3, 5, 7})
        FFTTools::flipOddHarmonics(kBins, S[i]);

    if (settings_.useBlur != 0) {
        for (int j = 0; j < kSpectrum; ++j) {
            const int h = j <= kBins ? j : j - kBins;
            const float ws = std::clamp(h / 4.0f - 1.5f, 0.0f, 1.0f);
            const float wb = std::clamp(1.5f - h / 4.0f, 0.0f, 1.0f);
            const float s1 = S[1][j], s2 = S[2][j], s3 = S[3][j], s4 = S[4][j], s5 = S[5][j],
                        s6 = S[6][j], s7 = S[7][j];
            // Above harmonic 6 the frame is sharpened against its neighbours, below harmonic 6
            // it is smoothed with them.
            S[4][j] +=
                ws * (0.6f * s2 + 1.2f * s6 - 0.45f * s1 - 0.75f * s3 - 0.45f * s5 - 0.15f * s7) +
                wb * (0.05f * s1 + 0.15f * s2 + 0.2f * s3 - 0.8f * s4 + 0.2f * s5 + 0.15f * s6 +
                      0.05f * s7);
        }
    }
    if (settings_.muteDC != 0)
        S[4][0] = 0.0f;
    const double theta = std::atan2(S[4][1], S[4][kBins + 1]);

    const int N = voice_.waveDataSize;
    const bool floats = voice_.floatFrames != 0;
    SpectralWave frame;
    frame.pitch = static_cast<float>(rate_ / P);
    frame.dataOffset =
        static_cast<int32_t>(floats ? voice_.waveData.size() / 4 : voice_.waveData.size());
    if (voice_.noiseCalcMode > 1) {
        const int limit =
            PeriodAnalysis::calcNoiseLimit(S, voice_.noiseAngleGain, voice_.noiseThresholdTestGain);
        frame.noiseLimit = static_cast<float>(limit) * frame.pitch;
    }

    // The harmonics up to N/2 in the half-complex layout of N values.
    std::fill(values_.begin(), values_.end(), 0.0f);
    for (int j = 0; j <= std::min(N / 2, kBins); ++j)
        values_[static_cast<size_t>(j)] = S[4][j];
    for (int j = 1; j <= std::min(N / 2 - 1, kBins - 1); ++j)
        values_[static_cast<size_t>(N / 2 + j)] = S[4][kBins + j];
    double energy = 0.0;
    for (float v : values_)
        energy += static_cast<double>(v) * v;
    double gain = 1.0;
    if (settings_.usePowerGain != 0) {
        const double root = std::sqrt(energy);
        gain = std::min(static_cast<double>(settings_.powerGain) * root,
                        static_cast<double>(settings_.powerGainMax)) /
               std::max(root, 1e-9);
    }

    const size_t at = voice_.waveData.size();
    if (floats) {
        voice_.waveData.resize(at + static_cast<size_t>(N) * 4);
        for (int i = 0; i < N; ++i) {
            const auto v = static_cast<float>(values_[static_cast<size_t>(i)] * gain);
            std::memcpy(voice_.waveData.data() + at + 4 * static_cast<size_t>(i), &v, 4);
        }
    } else {
        voice_.waveData.resize(at + static_cast<size_t>(N) + static_cast<size_t>(N / 32) * 4);
        unsigned char* bytes = voice_.waveData.data() + at;
        for (int b = 0; b < N / 32; ++b) {
            float scale = 1e-11f;
            for (int i = 32 * b; i < 32 * b + 32; ++i)
                scale = std::max(scale, std::fabs(values_[static_cast<size_t>(i)]));
            for (int i = 32 * b; i < 32 * b + 32; ++i) {
                const float y = values_[static_cast<size_t>(i)] * 127.0f / scale;
                const long q = std::clamp(std::lround(y), -128L, 127L);
                bytes[i] = static_cast<unsigned char>(static_cast<int8_t>(q));
            }
            const auto stored = static_cast<float>(scale / 127.0f * gain);
            std::memcpy(bytes + N + 4 * b, &stored, 4);
        }
    }
    frame.time = (static_cast<double>(offset_) + p) / rate_;
    voice_.voiceSampleRate = static_cast<float>(rate_);
    voice_.frames.push_back(frame);

    if (lpc) {
        SpectralLpcData data;
        for (int k = 1; k <= 32; ++k)
            data.coefficients[k - 1] = storedCoefficient(reflection_[k]);
        data.gain = static_cast<float>(error_ / 2147483648.0 *
                                       static_cast<double>(voice_.lpcNoiseGain) * gain);
        voice_.lpcData.push_back(data);
    }
    return theta;
}

} // namespace acme
