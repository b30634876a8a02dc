// The singer object: initialisation, session start, the render loop's read-out and its
// refusals of what it cannot use.
#include <gtest/gtest.h>

#include "cantovox2/cantovox2.h"
#include "pitch_measure.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "singer_host.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace singer_test {
namespace {

using namespace zelvar::VIMOPluginSDK;
using zelvar::engine::SessionBuffer;

// The singer as an object, with the engine's host record.
struct Direct {
    // Declared before the singer, so the host record outlives the object that was given it.
    zelvar::engine::EngineHost host;
    acme::Cantovox2 singer;
    explicit Direct(int32_t sdk = kSDKVersion) {
        // The version is in place before the singer receives the host record; a test passes an old
        // one to see the voice refused.
        host.setSDKVersion(sdk);
        singer.setHost(host.host());
    }
};

// Pins the status for each kind of initialisation string. A database path that does not exist
// gives 11, while a file that exists but does not hold a voice gives 6, the same as strings that
// yield no frames.
TEST(SingerInit, StatusByInitialisationString) {
    const std::string folder = scratchDir() + "/recordings";
    std::filesystem::create_directories(folder);
    const std::string notVoice = scratchDir() + "/not_a_voice.qvrfmt";
    std::ofstream(notVoice) << "RIFF....ZSWT nonsense";
    struct Case {
        std::string init;
        int32_t status;
    } cases[] = {
        {generatedVoicePath(), 1},
        {scratchDir() + "/missing/voice_db.qvrfmt", 11},
        {scratchDir() + "/take.zwav", 6}, // a recording on its own loads nothing
        {folder + "/*", 6},               // no recordings, no frames
        {notVoice, 6},
    };
    for (const Case& c : cases) {
        // A new singer for each case, so no voice or status carries over from the one before.
        Direct d;
        EXPECT_EQ(d.singer.initEx(c.init.c_str(), nullptr), c.status) << c.init;
    }
    // The voice is the one that gave 1 above, so the 9 can only come from the host's SDK version.
    Direct old(1900);
    EXPECT_EQ(old.singer.initEx(generatedVoicePath().c_str(), nullptr), 9);
}

// An unchanged frame count shows that the second load replaces the frames; if it appended them,
// the count would double.
TEST(SingerInit, ASecondInitialisationLoadsAfreshVoice) {
    Direct d;
    ASSERT_EQ(d.singer.initEx(generatedVoicePath().c_str(), nullptr), 1);
    const size_t frames = d.singer.voice().frames.size();
    EXPECT_EQ(d.singer.initEx(generatedVoicePath().c_str(), nullptr), 1);
    EXPECT_EQ(d.singer.voice().frames.size(), frames);
}

// 4,097 entries make 4,096 steps with both ends included. Since t[i] and t[4096 - i] add up to 1,
// a fade-out read backwards from the same table keeps the sum of both gains constant.
TEST(SingerInit, CrossfadeTableRisesSymmetricallyFromZeroToOne) {
    Direct d;
    ASSERT_EQ(d.singer.initEx(generatedVoicePath().c_str(), nullptr), 1);
    const auto& t = d.singer.crossfadeTable();
    ASSERT_EQ(t.size(), 4097u);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[4096], 1.0f);
    EXPECT_NEAR(t[2048], 0.5f, 1e-6);
    for (size_t i = 0; i <= 4096; ++i) {
        // The table's own single-precision steps lose a few bits near 1.
        EXPECT_NEAR(t[i] + t[4096 - i], 1.0f, 1e-6f) << i;
        if (i > 0) {
            EXPECT_GE(t[i], t[i - 1] - 1e-6f) << i;
        }
    }
}

// Recomputes the read-out independently of the singer. The top 9 bits of the phase pick one of 512
// samples and the low 23 bits are the fraction: phase 0xC00000 gives j = 1 and t = 0.5. The curve
// is a cubic Hermite through y0 and y1, with half the difference of the neighbours as the slope at
// each end.
float cubicAt(const float* wave, uint32_t phase) {
    const uint32_t j = phase >> 23;
    const double t = (phase & 0x7FFFFF) / 8388608.0;
    // The mask wraps the period around: at j = 0 the sample before is number 511, and at j = 511
    // the one after is number 0.
    const double ym1 = wave[(j - 1) & 511], y0 = wave[j], y1 = wave[(j + 1) & 511],
                 y2 = wave[(j + 2) & 511];
    return static_cast<float>(y0 + (y1 - y0) * (3 * t * t - 2 * t * t * t) +
                              0.5 * (y1 - ym1) * (t * t * t - 2 * t * t + t) +
                              0.5 * (y2 - y0) * (t * t * t - t * t));
}

// Renders a single sample first, so the expected value can be worked out by hand from the wave,
// the phase and the fade-in gain.
TEST(SingerRender, FirstSampleAndFadeIn) {
    Direct d;
    ASSERT_EQ(d.singer.initEx(singleVowelVoicePath().c_str(), nullptr), 1);
    SessionBuffer voice(256);
    voice.reset(44100.0, 220.0, nullptr);
    voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
    // Tests that drive the singer object directly call prepareBlock themselves before each render;
    // those that go through singer.instance leave it out.
    voice.prepareBlock();
    RenderingSession* rs = voice.session();
    d.singer.startSession(rs, nullptr);
    ASSERT_TRUE(d.singer.render(rs, 1));
    const acme::Cantovox2Session& s = *acme::Cantovox2::sessionState(rs);
    // The phase is a 32-bit fraction of one period, so the step is note / rate x 2^32, cut to a
    // whole number: 220 Hz at 44,100 Hz gives 21,426,140.
    const uint32_t increment = static_cast<uint32_t>(220.0f * (1.0 / 44100.0) * 4294967296.0);
    EXPECT_EQ(s.currentIncrement, increment);
    // The phase steps before the wave is read, so the first sample lies at one increment, not at
    // 0. The gain has also made one step by then: 1 / 88.2, about 0.0113.
    const float expected =
        static_cast<float>((1.0 / 44100.0) / 0.002) * cubicAt(s.currentWave, increment);
    // Without this check a silent singer would match an expected value of zero.
    EXPECT_NE(expected, 0.0f);
    EXPECT_NEAR(voice.output()[0], expected, 1e-6f * std::fabs(expected) + 1e-9f);

    // 0.002 s is 88.2 samples at 44,100 Hz: the gain is full from sample 89 on.
    voice.prepareBlock();
    // With the first sample this makes 88 in all, and 88 / 88.2 is about 0.998, just short of full
    // gain.
    ASSERT_TRUE(d.singer.render(rs, 87));
    EXPECT_LT(s.fadeIn, 1.0f);
    voice.prepareBlock();
    ASSERT_TRUE(d.singer.render(rs, 1));
    EXPECT_EQ(s.fadeIn, 1.0f);
}

// At 48,000 Hz a 300 Hz note has a period of 160 samples, so 4,800 samples hold 30 periods.
TEST(SingerRender, PeriodsFollowTheNoteFrequency) {
    // A new period starts at every wrap of the phase: F x duration periods.
    Direct d;
    ASSERT_EQ(d.singer.initEx(generatedVoicePath().c_str(), nullptr), 1);
    SessionBuffer voice(4800);
    voice.reset(48000.0, 300.0, nullptr);
    voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
    voice.prepareBlock();
    d.singer.startSession(voice.session(), nullptr);
    ASSERT_TRUE(d.singer.render(voice.session(), 4800)); // 0.1 s
    const auto& s = *acme::Cantovox2::sessionState(voice.session());
    // 30 wraps plus the first period; the phase has run 4,800 increments.
    EXPECT_EQ(uint64_t{s.currentIncrement} * 4800 / 4294967296ull, 29u);
}

// Each block starts on one phoneme and carries the other only at sample 149, its last. A singer
// that read the position anywhere earlier would get both cases the wrong way round.
TEST(SingerRender, LyricPositionIsReadAtTheBlocksLastSample) {
    Singer singer;
    ASSERT_EQ(singer.status, 1);
    struct Case {
        const char* early;
        const char* last;
        bool sings;
    } cases[] = {{"#", "A", true}, {"A", "#", false}};
    for (const Case& c : cases) {
        SessionBuffer voice(150);
        voice.reset(48000.0, 220.0, nullptr);
        voice.setStreamFrom(kCtlLyricPosition, 0, basePosition(c.early));
        voice.setStreamFrom(kCtlLyricPosition, 149, basePosition(c.last));
        std::string error;
        ASSERT_TRUE(singer.instance->startSession(voice, nullptr, error));
        // Energy is summed over 20 blocks, 3,000 samples, so the verdict does not hang on the
        // first block, where the voice is still fading in.
        double energy = 0.0;
        for (int block = 0; block < 20; ++block) {
            ASSERT_TRUE(singer.instance->render(voice, 150, error)) << error;
            for (int i = 0; i < 150; ++i)
                energy += double(voice.output()[i]) * voice.output()[i];
        }
        EXPECT_EQ(energy > 1e-3, c.sings) << c.early << " then " << c.last;
    }
}

TEST(SingerRender, AVoiceWithoutFramesRendersZerosAndFails) {
    Direct d;
    EXPECT_EQ(d.singer.initEx((scratchDir() + "/x.zwav").c_str(), nullptr), 6);
    SessionBuffer voice(64);
    voice.reset(48000.0, 220.0, nullptr);
    voice.prepareBlock();
    d.singer.startSession(voice.session(), nullptr);
    // Filled with a value other than zero, so the zeros checked below must have been written by
    // render.
    std::fill(voice.output(), voice.output() + 64, 5.0f);
    EXPECT_FALSE(d.singer.render(voice.session(), 64));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(voice.output()[i], 0.0f);
}

// Harmonic k of a period sounds at k x P x rate / 2^32: no kept harmonic may reach the
// output's Nyquist frequency, at any rate the engine runs.
TEST(SingerRender, BandLimitKeepsEveryHarmonicBelowNyquist) {
    Direct d;
    ASSERT_EQ(d.singer.initEx(singleVowelVoicePath().c_str(), nullptr), 1);
    struct Case {
        double rate, hz;
        // The highest k for which k x increment stays below 2^31, half the phase range. At 44,100
        // Hz a 1,000 Hz step or more cuts early: 8,000 Hz gives 22,050 / 8,000 = 2.75, so 2.
        int highestKept; // from the rate and the note, by hand
    } cases[] = {
        {44100, 441, 50},
        {44100, 8000, 2},
        {22050, 220.5, 50},
        {22050, 1000, 11},
        {48000, 480, 50},
        {48000, 220, 109},
        {96000, 1000, 48},
        {96000, 4000, 12},
        {192000, 1920, 50},
        {192000, 8000, 12},
        {192000, 880, 109},
        // 6,000 Hz is exactly 1/32 of the rate: harmonic 16 would sit on Nyquist itself.
        {192000, 6000, 15},
    };
    // Cutting the increment to a whole number decides the borderline cases. For 441 Hz at 44,100
    // Hz it is 42,949,672, and 50 times that is 2,147,483,600, just under 2^31, so harmonic 50
    // stays. For 6,000 Hz at 192,000 Hz it is exactly 2^27, so harmonic 16 lands on 2^31 and has
    // to go.
    for (const Case& c : cases) {
        SessionBuffer voice(512);
        voice.reset(c.rate, c.hz, nullptr);
        voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
        voice.prepareBlock();
        d.singer.startSession(voice.session(), nullptr);
        ASSERT_TRUE(d.singer.render(voice.session(), 512));
        const auto& s = *acme::Cantovox2::sessionState(voice.session());
        const float* spectrum = s.periodSpectrum; // as transformed
        int highest = 0;
        for (int k = 1; k <= 256; ++k) {
            // A harmonic counts as kept if either of its two parts, at k and at 256 + k, is not
            // zero; k = 256 has only the first.
            const bool sounds = spectrum[k] != 0.0f || (k < 256 && spectrum[256 + k] != 0.0f);
            if (sounds) {
                highest = k;
                // The product needs 64 bits, because a high harmonic times the increment can
                // exceed 32.
                EXPECT_LT(uint64_t(k) * s.currentIncrement, uint64_t{1} << 31)
                    << c.rate << " Hz, " << c.hz << " Hz: harmonic " << k;
            }
        }
        EXPECT_EQ(highest, std::min(c.highestKept, 255)) << c.rate << " Hz, " << c.hz << " Hz";
    }
}

TEST(SingerRender, NothingAbove8kHzFoldsBackAt44kHz) {
    // Before the mend, harmonic 3 of an 8 kHz note (24 kHz) came back as 20.1 kHz.
    Singer singer;
    RenderRequest r;
    r.rate = 44100.0;
    r.hz = 8000.0;
    r.position = basePosition("i");
    r.seconds = 0.3;
    const auto out = renderVoice(singer, r);
    // Measures one frequency by correlating with a cosine and a sine, which makes the result
    // independent of phase.
    auto power = [&](double hz) {
        double re = 0, im = 0;
        // Skips the first 0.1 s, where the voice starts. The 8,820 samples left last 0.2 s and
        // hold whole cycles of both tones, 1,600 and 4,020, so the strong note hardly leaks into
        // the weak measurement.
        for (size_t i = 4410; i < out.size(); ++i) {
            re += out[i] * std::cos(2 * M_PI * hz * i / r.rate);
            im += out[i] * std::sin(2 * M_PI * hz * i / r.rate);
        }
        return re * re + im * im;
    };
    ASSERT_GT(power(8000.0), 0.0);
    // One millionth in power is one thousandth in amplitude, or 60 dB below the note.
    EXPECT_LT(power(20100.0), 1e-6 * power(8000.0));
}

// Sessions an engine could hand over broken: silence, never a crash or a hang.
TEST(SingerRender, BrokenSessionsRenderSilence) {
    Singer singer;
    ASSERT_EQ(singer.status, 1);
    // These calls go through the plugin's own function table, so the test sees the raw return
    // values.
    PluginStruct* ps = singer.instance->pluginStruct();
    struct Case {
        const char* what;
        void (*breakIt)(RenderingSession&);
    } cases[] = {
        {"rate 0", [](RenderingSession& s) { s.sampleRate = 0.0; }},
        {"rate NaN", [](RenderingSession& s) { s.sampleRate = std::nan(""); }},
        {"rate infinite", [](RenderingSession& s) { s.sampleRate = INFINITY; }},
        {"rate negative", [](RenderingSession& s) { s.sampleRate = -48000.0; }},
        {"note 0 Hz", [](RenderingSession& s) { s.frequencyFactor1 = 0.0; }},
        {"note NaN", [](RenderingSession& s) { s.frequencyFactor2 = std::nan(""); }},
        {"note infinite", [](RenderingSession& s) { s.frequencyFactor1 = INFINITY; }},
        {"no key state", [](RenderingSession& s) { s.keyState = nullptr; }},
        {"no lyric stream", [](RenderingSession& s) { s.controls[kCtlLyricPosition] = nullptr; }},
        {"no rate stream", [](RenderingSession& s) { s.controls[kCtlPhonemeRate] = nullptr; }},
        {"no brightness stream", [](RenderingSession& s) { s.controls[kCtlBrightness] = nullptr; }},
    };
    for (const Case& c : cases) {
        SessionBuffer voice(256);
        voice.reset(48000.0, 220.0, nullptr);
        voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
        voice.prepareBlock();
        ps->dispatch(ps, kOpStartSession, voice.session(), nullptr);
        // The damage comes after a proper start, so render has to notice it by itself and cannot
        // rely on a check made at the start.
        c.breakIt(*voice.session());
        std::fill(voice.output(), voice.output() + 256, 7.0f);
        // A session that still has an output buffer is answered with 1 and a block of zeros. The
        // result 0 is kept for the cases below where there is no session or no buffer to fill.
        EXPECT_EQ(ps->render(ps, voice.session(), 256), 1) << c.what;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(voice.output()[i], 0.0f) << c.what;
    }
    // Without an output there is nowhere to write: refused, nothing touched.
    SessionBuffer voice(256);
    voice.reset(48000.0, 220.0, nullptr);
    voice.prepareBlock();
    ps->dispatch(ps, kOpStartSession, voice.session(), nullptr);
    voice.session()->output = nullptr;
    EXPECT_EQ(ps->render(ps, voice.session(), 256), 0);
    EXPECT_EQ(ps->render(ps, nullptr, 256), 0);
    // Starting a null session has to return without a crash; there is no result to compare.
    ps->dispatch(ps, kOpStartSession, nullptr, nullptr);
    // A session the singer never started is not read.
    SessionBuffer fresh(256);
    fresh.reset(48000.0, 220.0, nullptr);
    fresh.prepareBlock();
    EXPECT_EQ(ps->render(ps, fresh.session(), 256), 1);
    EXPECT_EQ(fresh.output()[0], 0.0f);
}

// Stream values no sequencer sends: the voice keeps singing finite samples.
TEST(SingerRender, ControlValuesOutOfRangeAreHarmless) {
    Singer singer;
    ASSERT_EQ(singer.status, 1);
    // The two finite values lie close to the largest float, about 3.4e38, so simple arithmetic on
    // them can overflow to infinity.
    const float values[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f};
    for (const SessionControlDefault& stream : kNeutralSessionControls) {
        for (float v : values) {
            SessionBuffer voice(256);
            voice.reset(48000.0, 220.0, nullptr);
            voice.setStreamFrom(kCtlLyricPosition, 0, basePosition("A"));
            // Set after the lyric position, so when that is the stream under test, the bad value
            // replaces "A".
            voice.setStreamFrom(stream.control, 0, v);
            std::string error;
            ASSERT_TRUE(singer.instance->startSession(voice, nullptr, error));
            float peak = 0.0f;
            for (int block = 0; block < 20; ++block) {
                ASSERT_TRUE(singer.instance->render(voice, 256, error));
                for (int i = 0; i < 256; ++i) {
                    // Checked before the peak is updated, because a NaN passed to std::max could
                    // go unnoticed.
                    ASSERT_TRUE(std::isfinite(voice.output()[i]))
                        << "stream " << stream.control << " = " << v;
                    peak = std::max(peak, std::fabs(voice.output()[i]));
                }
            }
            // Finite is not enough: a control that blew the gain up would still pass the check
            // above, so the level is bounded too.
            EXPECT_LT(peak, 100.0f) << "stream " << stream.control << " = " << v;
        }
    }
}

} // namespace
} // namespace singer_test

namespace singer_test {
namespace {

// Both voices sing the same request, and subtracting one render from the other cancels the sung
// part and leaves the noise.
TEST(SingerRender, LpcNoiseJoinsTheVoiceThatCarriesIt) {
    Singer plain, noisy(lpcVoicePath());
    ASSERT_EQ(noisy.status, 1);
    // At 22,050 Hz the 44,100 Hz noise passes two lattice samples per output sample and no
    // interpolation: its level is the lattice's own. Faster rates interpolate between lattice
    // samples, which can only lower the level, never raise it.
    double reference = 0;
    // 22,050 has to stay first, because the first pass sets the level that the other rates are
    // compared with.
    for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
        RenderRequest r;
        r.rate = rate;
        r.position = basePosition("A");
        r.seconds = 0.4;
        const auto a = renderVoice(plain, r);
        const auto b = renderVoice(noisy, r);
        double difference = 0;
        // Both renders have the same length, since renderVoice derives it from the rate and the
        // seconds alone, so one index serves both.
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(std::isfinite(b[i])) << rate << " " << i;
            difference += (double(b[i]) - a[i]) * (double(b[i]) - a[i]);
        }
        // The root mean square does not depend on the number of samples, so rates with renders of
        // different lengths can be compared.
        const double noise = std::sqrt(difference / double(a.size()));
        if (reference == 0) {
            reference = noise;
            EXPECT_GT(noise, 1e-3);
            continue;
        }
        // Interpolation may take away up to half of the level; the 2 percent above the reference
        // leaves room for chance in the noise.
        EXPECT_GT(noise, 0.5 * reference) << rate;
        EXPECT_LT(noise, 1.02 * reference) << rate;
    }
}

} // namespace
} // namespace singer_test
