// The synthesiser: generated tables, timing, noise and spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "talker/st/stsynth.h"

using namespace acme::tos;

namespace {

constexpr double kPi = 3.14159265358979323846;

SP frame(int pitch, int f1, int a1, int f2, int a2, int f3, int a3, int noise = 0, int period = 0) {
    SP s{};
    s.w[kSpPitch] = static_cast<std::int16_t>(pitch);
    s.w[kSpNoiseAmp] = static_cast<std::int16_t>(noise);
    s.w[kSpNoisePeriod] = static_cast<std::int16_t>(period);
    s.w[kSpF1] = static_cast<std::int16_t>((f1 + 16) >> 5);
    s.w[kSpA1] = static_cast<std::int16_t>(a1);
    s.w[kSpF2] = static_cast<std::int16_t>((f2 + 16) >> 5);
    s.w[kSpA2] = static_cast<std::int16_t>(a2);
    s.w[kSpF3] = static_cast<std::int16_t>((f3 + 16) >> 5);
    s.w[kSpA3] = static_cast<std::int16_t>(a3);
    return s;
}

std::vector<float> render(stsynth& s, int blocks) {
    std::vector<float> out;
    float b[16];
    for (int i = 0; i < blocks && s.current() < s.end_frame() && !s.done(); ++i) {
        s.synth16(b);
        out.insert(out.end(), b, b + 16);
    }
    return out;
}

double magnitude_at(const std::vector<float>& x, double hz, double rate) {
    std::complex<double> acc = 0;
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));
        acc += w * x[i] * std::polar(1.0, -2 * kPi * hz * i / rate);
    }
    return std::abs(acc);
}

} // namespace

TEST(Stsynth, StepKernel) {
    const auto& k = sinc_kernel();
    for (int p = 0; p < 256; ++p) {
        double sum = 0;
        for (float t : k[p])
            sum += t;
        ASSERT_NEAR(sum, 1.0, 1e-5) << "phase " << p;
    }
    const float phase0[8] = {0.00593f, -0.07879f, 0.22155f, 0.70076f,
                             0.22155f, -0.07879f, 0.00593f, 0.00187f};
    for (int t = 0; t < 8; ++t)
        EXPECT_NEAR(k[0][t], phase0[t], 0.003) << "tap " << t;
}

TEST(Stsynth, SineTable) {
    const auto& s = sinetab();
    const int peaks[16] = {0, 2, 5, 8, 11, 14, 16, 19, 22, 25, 28, 31, 33, 36, 39, 42};
    for (int r = 0; r < 16; ++r) {
        int peak = 0;
        for (int i = 0; i < 256; ++i) {
            peak = std::max(peak, static_cast<int>(s[r][i]));
            // One sine cycle: zero at the start, mirrored about the quarter, negated in the second
            // half.
            if (i < 128) {
                ASSERT_EQ(s[r][i + 128], -s[r][i]) << r << "/" << i;
            }
            if (i <= 64) {
                ASSERT_EQ(s[r][128 - i], s[r][i]) << r << "/" << i;
            }
        }
        EXPECT_EQ(s[r][0], 0);
        EXPECT_EQ(peak, peaks[r]) << "row " << r;
        EXPECT_EQ(s[r][64], peaks[r]) << "row " << r;
    }
    // Entries worked out by hand, 2.83 r sin(2 pi i / 256): within one unit.
    const struct {
        int row, index, value;
    } entries[] = {{15, 32, 30}, {7, 21, 9}, {10, 10, 6}, {3, 100, 5}, {12, 250, -4}};
    for (const auto& e : entries)
        EXPECT_LE(std::abs(s[e.row][e.index] - e.value), 1) << e.row << "/" << e.index;
}

TEST(Stsynth, RatesAndFrameLengths) {
    stsynth s;
    // trunc(rate x 2^24 / 7,979.2207), worked out in exact rational arithmetic: at 48 kHz the
    // quotient is 100,925,441.002, so any rounding on the way loses the last unit.
    const struct {
        float rate;
        std::uint32_t step;
    } steps[] = {{48000.0f, 100925441u},
                 {44100.0f, 92725248u},
                 {96000.0f, 201850882u},
                 {22050.0f, 46362624u}};
    for (const auto& c : steps) {
        s.set_outfs(c.rate);
        EXPECT_EQ(s.tick_step(), c.step) << c.rate;
    }
    s.set_outfs(48000.0f);
    const std::uint32_t step = s.tick_step();
    for (float bad : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 1e-30f}) {
        s.set_outfs(bad);
        EXPECT_EQ(s.tick_step(), step) << bad;
    }
    struct C {
        int ticks, length;
    };
    // Single-precision steps: powers of two come out one tick short.
    for (const C c :
         {C{79, 79}, C{316, 316}, C{158, 158}, C{40, 40}, C{20, 20}, C{64, 63}, C{32, 31}}) {
        s.set_rate(c.ticks);
        EXPECT_EQ(s.frame_length(), c.length) << c.ticks;
    }
}

TEST(Stsynth, FirstBlockLoadsTheFirstFrame) {
    const SP frames[2] = {frame(66, 610, 15, 880, 15, 2500, 10), frame(-1, 0, 0, 0, 0, 0, 0)};
    stsynth s;
    s.setsp(frames, frames + 2, false);
    float b[16];
    s.synth16(b);
    EXPECT_EQ(s.current(), frames + 1);
    EXPECT_EQ(s.period(), 66 * 65536);
}

TEST(Stsynth, PitchScaling) {
    const SP frames[3] = {frame(40, 610, 15, 880, 15, 2500, 10),
                          frame(66, 610, 15, 880, 15, 2500, 10),
                          frame(90, 610, 15, 880, 15, 2500, 10)};
    const double middle_c = std::floor(7979.2207f * 0.003822256 * 65536.0 + 0.5);
    struct C {
        float depth, factor;
        int pitch_index;
        double period;
    };
    const C cases[] = {
        {0.0f, 1.0f, 0, middle_c},
        {0.0f, 1.0f, 2, middle_c},     // one pitch at depth 0: 261.6 Hz
        {1.0f, 1.0f, 1, 33 * 65536.0}, // half the pitch word: 241.8 Hz
        {1.0f, 2.0f, 1, 66 * 65536.0}, // an octave down
    };
    for (const auto& c : cases) {
        stsynth s;
        s.set_outfs(48000.0f);
        s.pitch_scale_on = true;
        s.pitch_depth = c.depth;
        s.pitch_factor = c.factor;
        s.setsp(frames + c.pitch_index, frames + 3, false);
        float b[16];
        s.synth16(b);
        EXPECT_NEAR(s.period(), c.period, 1.0)
            << c.depth << " " << c.factor << " " << c.pitch_index;
    }
    EXPECT_NEAR(7979.2207 / (middle_c / 65536.0), 261.6, 0.1);
    EXPECT_NEAR(7979.2207 / 33.0, 241.8, 0.1);
}

TEST(Stsynth, SilenceDecaysToExactZero) {
    std::vector<SP> frames(40, frame(66, 0, 0, 0, 0, 0, 0));
    frames[0] = frames[1] = frame(66, 610, 15, 880, 15, 2500, 10);
    stsynth s;
    s.set_outfs(44100.0f);
    s.setsp(frames.data(), frames.data() + frames.size(), false);
    const auto out = render(s, 100000);
    ASSERT_GT(out.size(), 1000u);
    EXPECT_NE(out[200], 0.0f);
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_EQ(out[out.size() - 100], 0.0f);
}

TEST(Stsynth, NoiseStartsOneFrameLateAndNeedsAPeriod) {
    struct C {
        int period;
        bool noisy_second_frame;
    };
    for (const C c : {C{7, true}, C{0, false}}) {
        std::vector<SP> frames(6, frame(66, 0, 0, 0, 0, 0, 0, 12, c.period));
        stsynth s;
        s.set_outfs(44100.0f);
        s.set_rate(79);
        s.setsp(frames.data(), frames.data() + frames.size(), false);
        const auto out = render(s, 100000);
        // One frame is 80 ticks, about 442 samples at 44.1 kHz.
        double first = 0, second = 0;
        for (std::size_t i = 0; i < 400 && i < out.size(); ++i)
            first += std::fabs(out[i]);
        for (std::size_t i = 460; i < 860 && i < out.size(); ++i)
            second += std::fabs(out[i]);
        EXPECT_EQ(first, 0.0) << c.period;
        EXPECT_EQ(second > 0.0, c.noisy_second_frame) << c.period;
    }
}

TEST(Stsynth, SteadyVowelSpectrumPeaksAtTheFormants) {
    // Every vowel and glide of the phoneme table, at the host rates the voice serves. The
    // oscillators run 2.6 % flat against the table (F / 8192 cycles per tick).
    const double f0 = 7979.2207 / 33.0;
    for (const double rate : {22050.0, 48000.0, 96000.0}) {
        for (int e = 0; e <= kLastVowel; ++e) {
            const Phoneme& p = PhonemeTable[e];
            SCOPED_TRACE(std::string(p.code, 2) + " at " + std::to_string(rate));
            const int f[3] = {p.f1, p.f2, p.f3};
            std::vector<SP> frames(120, frame(33, f[0], 15, f[1], 13, f[2], 11));
            stsynth s;
            s.set_outfs(static_cast<float>(rate));
            s.setsp(frames.data(), frames.data() + frames.size(), false);
            auto out = render(s, 100000);
            const auto skip = static_cast<std::ptrdiff_t>(rate / 10);
            out.erase(out.begin(), out.begin() + skip);
            out.resize(static_cast<std::size_t>(rate / 3));
            for (int i = 0; i < 3; ++i) {
                const double target = 0.974 * f[i];
                // The strongest harmonic within a band around the formant, bounded by its
                // neighbours.
                const double lo =
                    i == 0 ? 100 : std::max(target - 400, 0.5 * (target + 0.974 * f[i - 1]));
                const double hi = i == 2
                                      ? target + 400
                                      : std::min(target + 400, 0.5 * (target + 0.974 * f[i + 1]));
                double best_hz = 0, best = -1;
                for (int k = 1; k * f0 < hi; ++k) {
                    if (k * f0 < lo)
                        continue;
                    const double m = magnitude_at(out, k * f0, rate);
                    if (m > best)
                        best = m, best_hz = k * f0;
                }
                EXPECT_NEAR(best_hz, target, f0 + 1) << "formant " << i + 1;
            }
        }
    }
}

TEST(Stsynth, EachOscillatorRunsAtItsFrameWord) {
    // One oscillator at a time, under a low pitch (40 Hz harmonics) so the peak resolves the
    // oscillator's own frequency: word / 256 cycles per tick, 2.6 % below word x 32 Hz.
    const double rate = 48000;
    const int pitch = 200;
    const double f0 = 7979.2207 / pitch;
    for (int slot = 0; slot < 3; ++slot) {
        for (const int word : {40, 70, 100}) {
            SCOPED_TRACE("oscillator " + std::to_string(slot + 1) + " word " +
                         std::to_string(word));
            SP one{};
            one.w[kSpPitch] = static_cast<std::int16_t>(pitch);
            one.w[kSpF1 + 2 * slot] = static_cast<std::int16_t>(word);
            one.w[kSpA1 + 2 * slot] = 15;
            std::vector<SP> frames(300, one);
            stsynth s;
            s.set_outfs(static_cast<float>(rate));
            s.setsp(frames.data(), frames.data() + frames.size(), false);
            auto out = render(s, 4000);
            out.erase(out.begin(), out.begin() + 4800);
            out.resize(48000);
            const double expected = word * 7979.2207 / 256.0;
            double best_hz = 0, best = -1;
            for (int k = 1; k * f0 < expected + 300; ++k) {
                if (k * f0 < expected - 300)
                    continue;
                const double m = magnitude_at(out, k * f0, rate);
                if (m > best)
                    best = m, best_hz = k * f0;
            }
            EXPECT_NEAR(best_hz, expected, f0 / 2 + 1);
        }
    }
}

TEST(Stsynth, LittleEnergyAboveTheKernelCutoff) {
    std::vector<SP> frames(120, frame(33, 250, 15, 2320, 13, 3220, 11));
    for (double rate : {22050.0, 44100.0}) {
        stsynth s;
        s.set_outfs(static_cast<float>(rate));
        s.setsp(frames.data(), frames.data() + frames.size(), false);
        auto out = render(s, 100000);
        out.resize(8192);
        double below = 0, above = 0;
        for (double hz = 100; hz < rate / 2; hz += 50)
            (hz < 0.7 * rate / 2 ? below : above) += magnitude_at(out, hz, rate);
        EXPECT_LT(above, 0.1 * below) << rate;
    }
}

// The fourth oscillator sounds for its first six cycles of a line only. With the formant
// increments 0 the first three stay at phase 0 (silent) and only that burst is heard: amplitude
// level 15 (peak 42, so 42/256 after scaling), 100/256 cycle per tick (F2 word 0). Six cycles
// take ticks 0 to 15 (phase below 6 at 15 x 100/256 = 5.86); tick 15's value (sine of 0.86
// cycle, -0.78 of the peak) holds until tick 16, at 16 x 5.527 samples (44,100 Hz) plus the step
// kernel's 3 samples: about sample 91. Five cycles would end near 75, seven near 102.
TEST(Stsynth, OnsetBurstOfSixCycles) {
    const SP frames[3] = {frame(200, 0, 0, 0, 15, 0, 0), frame(200, 0, 0, 0, 15, 0, 0),
                          frame(200, 0, 0, 0, 15, 0, 0)};
    stsynth s;
    for (int line = 0; line < 2; ++line) { // a new line sounds it again
        SCOPED_TRACE(line);
        s.setsp(frames, frames + 3, false);
        const std::vector<float> out = render(s, 30);
        ASSERT_EQ(out.size(), 480u);
        float peak = 0;
        int lastLoud = -1;
        for (int i = 0; i < 480; ++i) {
            peak = std::max(peak, std::fabs(out[i]));
            if (std::fabs(out[i]) > 0.05f)
                lastLoud = i;
        }
        EXPECT_NEAR(peak, 42.0f / 256.0f, 0.03f);
        EXPECT_GE(lastLoud, 85);
        EXPECT_LE(lastLoud, 97);
        for (int i = 120; i < 480; ++i)
            ASSERT_LT(std::fabs(out[i]), 0.01f) << i;
    }
}
