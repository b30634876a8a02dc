// The first generation's rendering, driven directly: the period crossfade follows the main phase
// through the squeezed curve, the ensemble seed, the control values, the 2 ms fade-in, the band
// limit and the brightness stream it does not read.
#include <gtest/gtest.h>

#include "base/random.h"
#include "cantovox/veltrane.h"
#include "flat_voice.h"
#include "generated_voice.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "platform/fft/fft_real.h"
#include "singer_host.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using acme::Veltrane;
using acme::VeltraneCCs;
using acme::VeltraneSession;
namespace sdk = zelvar::VIMOPluginSDK;
using singer_test::basePosition;
using singer_test::scratchDir;

struct Plugin {
    zelvar::engine::EngineHost host;
    Veltrane singer;
    int status = 0;
    explicit Plugin(const std::string& voice) {
        singer.setHost(host.host());
        status = singer.initEx(voice.c_str(), nullptr);
    }
};

// The one-vowel voice with the given period squeeze and crossfade shape.
std::string vowelVoice(float squarify, float shape) {
    const std::string path = scratchDir() + "/vowel-" + std::to_string(squarify) + "-" +
                             std::to_string(shape) + ".qvrfmt";
    acme::SpectralAnalysisCv2 voice;
    generated_voice::Options o;
    o.phonemes = {"A"};
    generated_voice::build(voice, o);
    voice.windowSquarify = squarify;
    voice.crossfadeShape = shape;
    if (!voice.saveSpectrumFile(path))
        throw std::runtime_error("cannot write " + path);
    return path;
}

const VeltraneSession& stateOf(zelvar::engine::SessionBuffer& voice) {
    return *Veltrane::sessionState(voice.session());
}

double catmullRom(const float* wave, uint32_t phase) {
    const uint32_t j = phase >> 23;
    const double t = (phase & 0x7FFFFF) / 8388608.0;
    const double y0 = wave[(j - 1) & 511], y1 = wave[j], y2 = wave[(j + 1) & 511],
                 y3 = wave[(j + 2) & 511];
    return y1 + (y2 - y1) * (3 * t * t - 2 * t * t * t) + (y3 - y1) * (t * t * t - t * t) / 2 +
           (y2 - y0) * (t * t * t - 2 * t * t + t) / 2;
}

// The curve by hand: t = min(1, i·s/4096), a = (1 − cos πt)/2, a + k(3a² − 2a³ − a), read at the
// top 12 bits of the phase and interpolated with the low 20.
double curve(double s, double k, uint32_t phase) {
    const auto at = [&](int i) {
        const double t = std::min(1.0, i * s / 4096.0);
        const double a = 0.5 - 0.5 * std::cos(3.14159265358979323846 * t);
        return a + k * (3 * a * a - 2 * a * a * a - a);
    };
    const int i = static_cast<int>(phase >> 20);
    return at(i) + (at(i + 1) - at(i)) * (phase & 0xFFFFF) / 1048576.0;
}

// Sample by sample over a whole period after the first: out = a + (b − a)·x with x the curve at
// the main phase. With a squeeze of 8 the previous period is gone after an eighth of the period.
TEST(VeltraneRender, PeriodCrossfadeFollowsTheMainPhase) {
    const struct { float squarify, shape; } cases[] = {{8.0f, 1.0f}, {1.0f, 0.5f}, {2.0f, 0.0f}};
    for (const auto& c : cases) {
        Plugin p(vowelVoice(c.squarify, c.shape));
        ASSERT_EQ(p.status, 1);
        zelvar::engine::SessionBuffer voice(512);
        voice.reset(48000.0, 200.0, nullptr);
        voice.setStreamFrom(sdk::kCtlLyricPosition, 0, basePosition("A"));
        voice.prepareBlock();
        p.singer.startSession(voice.session(), nullptr);
        voice.prepareBlock();
        ASSERT_TRUE(p.singer.render(voice.session(), 300)); // past the first period
        int fullyNew = 0;
        for (int i = 0; i < 240; ++i) {
            const VeltraneSession before = stateOf(voice);
            voice.prepareBlock();
            ASSERT_TRUE(p.singer.render(voice.session(), 1));
            const VeltraneSession& after = stateOf(voice);
            if (after.mainPhase < before.mainPhase)
                continue; // a new period started at this sample
            const uint32_t phase = before.mainPhase + before.incrementB;
            const double a = catmullRom(before.bufferA, before.phaseA + before.incrementA);
            const double b = catmullRom(before.bufferB, before.phaseB + before.incrementB);
            const double x = curve(c.squarify, c.shape, phase);
            EXPECT_NEAR(voice.output()[0], a + (b - a) * x, 1e-4 * (std::fabs(a) + std::fabs(b)))
                << "squeeze " << c.squarify << " sample " << i;
            if (x == 1.0)
                ++fullyNew;
        }
        // The curve reaches 1 at 1/squeeze of the period (240 samples) and holds.
        EXPECT_NEAR(fullyNew, 240.0 * (1.0 - 1.0 / c.squarify), 3.0) << c.squarify;
    }
}

// The EQ fade is the database's own (info offset 88), and every segment a voice starts uses it.
TEST(VeltraneRender, EqFadeComesFromTheDatabase) {
    for (double fade : {0.05, 0.08, 0.2}) {
        acme::SpectralAnalysisCv2 voice;
        generated_voice::build(voice);
        voice.reserved88 = fade;
        const std::string path = scratchDir() + "/eqfade-" + std::to_string(fade) + ".qvrfmt";
        ASSERT_TRUE(voice.saveSpectrumFile(path));
        Plugin p(path);
        ASSERT_EQ(p.status, 1);
        EXPECT_EQ(p.singer.eqFade(), fade);
        zelvar::engine::SessionBuffer session(64);
        session.reset(48000.0, 200.0, nullptr);
        session.prepareBlock();
        p.singer.startSession(session.session(), nullptr);
        EXPECT_EQ(stateOf(session).current.eqFade, fade);
    }
}

// Eight draws of the shared generator at a voice's start; the last seven set the ensemble.
TEST(VeltraneRender, EnsembleSeedSkipsTheFirstOfEightDraws) {
    Plugin p(vowelVoice(8.0f, 1.0f));
    ASSERT_EQ(p.status, 1);
    for (unsigned seed : {1u, 79u, 2026u}) {
        zelvar::Psrand(seed);
        double draws[8];
        for (double& d : draws)
            d = zelvar::PUrand();
        zelvar::Psrand(seed);
        zelvar::engine::SessionBuffer voice(64);
        voice.reset(48000.0, 200.0, nullptr);
        voice.prepareBlock();
        p.singer.startSession(voice.session(), nullptr);
        const VeltraneSession& s = stateOf(voice);
        for (int j = 0; j < 7; ++j) {
            EXPECT_EQ(s.ensemblePhases[j], static_cast<uint32_t>(draws[j + 1] * 4294967296.0))
                << "seed " << seed << " phase " << j;
            EXPECT_NE(s.ensemblePhases[j], static_cast<uint32_t>(draws[j] * 4294967296.0));
        }
        EXPECT_EQ(s.noisePosition, 254u << 23);
        EXPECT_EQ(s.lattice[0], 1.0f / 2147483648.0f);
        EXPECT_EQ(s.noiseState, 28);
    }
}

// The control values from the streams, by hand.
TEST(VeltraneRender, ControlValuesFromTheStreams) {
    std::vector<std::vector<float>> values(sdk::kSessionControlSlots, std::vector<float>(1, 0.0f));
    std::vector<const float*> streams(sdk::kSessionControlSlots);
    const auto set = [&](int control, float v) { values[static_cast<size_t>(control)][0] = v; };
    for (const auto& d : sdk::kNeutralSessionControls)
        set(d.control, d.value);
    for (size_t i = 0; i < values.size(); ++i)
        streams[i] = values[i].data();
    VeltraneCCs cc;
    acme::readVeltraneCCs(streams.data(), 0, 261.6255653f, cc);
    EXPECT_FLOAT_EQ(cc.timeRate, 1.0f);
    EXPECT_FLOAT_EQ(cc.formantScale, 1.0f);
    EXPECT_FLOAT_EQ(cc.formantCorrection, 0.0f);
    EXPECT_FLOAT_EQ(cc.glottalStretch, 0.0f);
    EXPECT_FLOAT_EQ(cc.tractScale, 1.0f);
    EXPECT_FLOAT_EQ(cc.noiseGain, 1.0f);
    EXPECT_EQ(cc.glottalTable, 0u);

    set(sdk::kCtlPhonemeRate, 3.0f);       // 2^(3 − 2) = 2
    set(sdk::kCtlRateKeyTracking, 1.0f);   // × (523.25 / 261.63)^1 = 2
    set(sdk::kCtlTimbreShift, 1200.0f);    // one octave: factor 2
    set(sdk::kCtlFormantScale, 3.0f);      // 2^1 × 2
    set(sdk::kCtlSegmentRate, 0.0f);       // 2^−2
    set(sdk::kCtlFormantCorrection, 0.5f); // 4 × 0.5 − 1
    set(sdk::kCtlSourceStretch, 1.5f);     // 1.5 − 1 + 1
    set(sdk::kCtlSpectralScale, 0.75f);    // × 2
    acme::readVeltraneCCs(streams.data(), 0, 523.2511306f, cc);
    EXPECT_FLOAT_EQ(cc.timeRate, 4.0f);
    EXPECT_FLOAT_EQ(cc.formantScale, 4.0f);
    EXPECT_FLOAT_EQ(cc.segmentSpeed, 0.25f);
    EXPECT_FLOAT_EQ(cc.formantCorrection, 1.0f);
    EXPECT_FLOAT_EQ(cc.glottalStretch, 1.5f);
    EXPECT_FLOAT_EQ(cc.tractScale, 1.5f);
    EXPECT_FLOAT_EQ(cc.centsFactor, 2.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float stream;
        uint32_t table;
    } glottal[] = {{0.0f, 0},   {0.99f, 0},  {1.0f, 1},   {3.9f, 3},   {11.99f, 11},
                   {12.0f, 11}, {12.7f, 11}, {-1.0f, 11}, {-0.5f, 11}, {nan, 11}};
    for (const auto& g : glottal) {
        set(sdk::kCtlGlottalSource, g.stream);
        acme::readVeltraneCCs(streams.data(), 0, 261.6255653f, cc);
        EXPECT_EQ(cc.glottalTable, g.table) << g.stream;
    }
}

// The first period starts at the first sample and the output rises linearly over 2 ms. During
// the first period both buffers hold the same waveform.
TEST(VeltraneRender, VoicesFadeInOverTwoMilliseconds) {
    Plugin p(vowelVoice(8.0f, 1.0f));
    ASSERT_EQ(p.status, 1);
    zelvar::engine::SessionBuffer voice(240);
    voice.reset(48000.0, 200.0, nullptr);
    voice.setStreamFrom(sdk::kCtlLyricPosition, 0, basePosition("A"));
    voice.prepareBlock();
    p.singer.startSession(voice.session(), nullptr);
    voice.prepareBlock();
    ASSERT_TRUE(p.singer.render(voice.session(), 100));
    const VeltraneSession& s = stateOf(voice);
    ASSERT_EQ(s.incrementB, static_cast<uint32_t>(200.0 / 48000.0 * 4294967296.0));
    for (int i = 0; i < 100; ++i) {
        const double value = catmullRom(s.bufferB, s.incrementB * static_cast<uint32_t>(i + 1));
        const double gain = std::min(1.0, (i + 1) / 96.0); // 0.002 s is 96 samples
        EXPECT_NEAR(voice.output()[i], gain * value, 1e-5 * std::fabs(value) + 1e-9) << i;
    }
}

// Harmonic k of a period sounds at k times its pitch: above e = ceil(2^31 / increment) it is
// dropped (only when e ≤ 255).
TEST(VeltraneRender, BandLimitDropsHarmonicsAboveHalfTheRate) {
    Plugin p(vowelVoice(8.0f, 1.0f));
    ASSERT_EQ(p.status, 1);
    const struct {
        uint32_t increment;
        int lastKept;
    } cases[] = {{1u << 30, 2}, {1u << 29, 4}, {1u << 28, 8}, {429496730u, 5}};
    FFTReal fft(512);
    for (const auto& c : cases) {
        zelvar::engine::SessionBuffer voice(64);
        voice.reset(48000.0, 200.0, nullptr);
        voice.setStreamFrom(sdk::kCtlLyricPosition, 0, basePosition("A"));
        voice.prepareBlock();
        p.singer.startSession(voice.session(), nullptr);
        VeltraneSession& s = *Veltrane::sessionState(voice.session());
        const float w = static_cast<float>(c.increment / 4294967296.0 * 48000.0);
        p.singer.generateWaveform(s, VeltraneCCs{}, *voice.session(), 0.0, w, c.increment);
        std::vector<float> spectrum(512);
        fft.do_fft(spectrum.data(), s.bufferB);
        double kept = 0.0, above = 0.0;
        for (int k = 1; k < 256; ++k) {
            const double m = std::hypot(spectrum[static_cast<size_t>(k)],
                                        spectrum[256 + static_cast<size_t>(k)]);
            (k <= c.lastKept ? kept : above) += m;
        }
        EXPECT_GT(kept, 0.0) << c.increment;
        EXPECT_LT(above, 1e-5 * kept) << c.increment;
    }
}

// The ensemble's level: harmonic 0 (which every copy holds in phase) grows by m = √(2a + 1) up
// to a = 0.5 and by √(12(a − 0.5) + 2) above, so the two forms meet at 0.5.
TEST(VeltraneRender, EnsembleLevelByAmount) {
    acme::SpectralAnalysis flat;
    cantovox_test::fillFlatVoice(flat);
    const std::string path = scratchDir() + "/flat.qvrfmt";
    ASSERT_TRUE(flat.saveSpectrumFile(path));
    Plugin p(path);
    ASSERT_EQ(p.status, 1);
    const struct {
        float amount;
        double gain;
    } cases[] = {{0.0f, 1.0},
                 {0.25f, std::sqrt(1.5)},
                 {0.5f, std::sqrt(2.0)},
                 {0.5001f, std::sqrt(2.0012)},
                 {0.75f, std::sqrt(5.0)},
                 {1.0f, std::sqrt(8.0)}};
    FFTReal fft(512);
    double dry = 0.0;
    for (const auto& c : cases) {
        zelvar::engine::SessionBuffer voice(64);
        voice.reset(48000.0, 200.0, nullptr);
        voice.prepareBlock();
        p.singer.startSession(voice.session(), nullptr);
        VeltraneSession& s = *Veltrane::sessionState(voice.session());
        VeltraneCCs cc;
        cc.ensembleAmount = c.amount;
        p.singer.generateWaveform(s, cc, *voice.session(), 0.0, 200.0f,
                                  static_cast<uint32_t>(200.0 / 48000.0 * 4294967296.0));
        std::vector<float> spectrum(512);
        fft.do_fft(spectrum.data(), s.bufferB);
        if (c.amount == 0.0f)
            dry = spectrum[0];
        ASSERT_NE(dry, 0.0);
        EXPECT_NEAR(spectrum[0] / dry, c.gain, 1e-4) << c.amount;
    }
}

// The brightness stream (session byte 928) has no effect, and may even be missing.
TEST(VeltraneRender, BrightnessStreamIsNotRead) {
    Plugin p(singer_test::generatedVoicePath());
    ASSERT_EQ(p.status, 1);
    std::vector<float> runs[3];
    for (int run = 0; run < 3; ++run) {
        zelvar::Psrand(11);
        zelvar::engine::SessionBuffer voice(256);
        voice.reset(48000.0, 220.0, nullptr);
        voice.setStreamFrom(sdk::kCtlLyricPosition, 0, basePosition("s"));
        voice.setStreamFrom(sdk::kCtlBrightness, 0, run == 1 ? 30.0f : 0.0f);
        voice.prepareBlock();
        p.singer.startSession(voice.session(), nullptr);
        for (int block = 0; block < 20; ++block) {
            voice.prepareBlock();
            if (run == 2)
                voice.session()->controls[sdk::kCtlBrightness] = nullptr;
            ASSERT_TRUE(p.singer.render(voice.session(), 256));
            runs[run].insert(runs[run].end(), voice.output(), voice.output() + 256);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    double energy = 0.0;
    for (float v : runs[0])
        energy += v * v;
    EXPECT_GT(energy, 0.0);
}

// A sample rate of 0 or not a number, or a note frequency of 0, leaves the voice silent
// instead of stalling the period clock.
TEST(VeltraneRender, UnusableRatesAreSilent) {
    Plugin p(singer_test::generatedVoicePath());
    ASSERT_EQ(p.status, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double rate, hz;
    } cases[] = {{0.0, 220.0}, {nan, 220.0}, {48000.0, 0.0}, {48000.0, nan}, {-48000.0, 220.0}};
    for (const auto& c : cases) {
        zelvar::engine::SessionBuffer voice(256);
        voice.reset(48000.0, 220.0, nullptr);
        voice.setStreamFrom(sdk::kCtlLyricPosition, 0, basePosition("A"));
        voice.prepareBlock();
        p.singer.startSession(voice.session(), nullptr);
        voice.session()->sampleRate = c.rate;
        voice.setFrequency(c.hz);
        voice.prepareBlock();
        voice.session()->sampleRate = c.rate;
        std::fill(voice.output(), voice.output() + 256, 1.0f);
        EXPECT_TRUE(p.singer.render(voice.session(), 256));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(voice.output()[i], 0.0f) << c.rate << " " << c.hz;
    }
}

} // namespace
