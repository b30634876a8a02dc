// The singer's output held to the plain reference reading of its render loop, period synthesis
// and segment player, over a fraction of a second of each mode.
#include <gtest/gtest.h>

#include "base/random.h"
#include "cantovox2/cantovox2.h"
#include "cantovox2_reference.h"
#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "test_voice.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reference {
namespace {

using namespace zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;

// A phoneme table block whose line L holds lines[L] (phonetic text, syllables blank-separated).
std::unique_ptr<acme::LyrebindPData> makeTable(const std::vector<std::pair<int, std::string>>& lines) {
    auto t = std::make_unique<acme::LyrebindPData>();
    std::memset(static_cast<void*>(t.get()), 0, sizeof(acme::LyrebindPData));
    t->header.type = blocks::kPhonemeTableBlock;
    uint16_t n = 0;
    size_t next = 0;
    for (int line = 0; line < acme::LyrebindPData::kMaxLines; ++line) {
        // Every line gets a start, even one without text, whose start then equals that of the line
        // after it. `lines` must be sorted by line number without repeats, since only entry `next`
        // is compared and one out of order would block those behind it. With one record per
        // letter, "mA li", "sAt" and "tA" start at 0, 4 and 7, and every later line starts at 9,
        // which is also the count.
        t->lineStarts[line] = n;
        if (next < lines.size() && lines[next].first == line) {
            zelvar::PhonemeSyllables syllables;
            zelvar::AppendPhonemeString(lines[next].second.c_str(), syllables);
            for (size_t s = 0; s < syllables.size(); ++s)
                for (const auto& p : syllables[s])
                    t->records[n++] = blocks::Phoneme::from(p, static_cast<uint8_t>(s));
            ++next;
        }
    }
    t->count = n;
    return t;
}

// Gives the lyric position that names a single symbol when no table is in use. Positions advance
// by 256 per step counted from id 128, so id 130 would give 512 and an id below 128 a negative
// position.
float basePosition(const char* symbol) {
    const int id = static_cast<int>(zelvar::xsampa2ID(zelvar::makePhonemeCode(symbol)));
    return 256.0f * static_cast<float>(id - 128);
}

// The module with a voice of the variant, loaded from a database file as the engine would.
struct Module {
    // Declared before the singer, so that it is destroyed after the singer that was handed its
    // interface.
    zelvar::engine::EngineHost host;
    acme::Cantovox2 singer;
    explicit Module(const VoiceVariant& variant) {
        acme::SpectralAnalysisCv2 voice;
        buildVoice(voice, variant);
        // The process id keeps test processes running side by side from writing over each other's
        // file. Cases within one process can share the name because each removes the file once it
        // is loaded.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("zv_cv2_reference_" + std::to_string(::getpid()) + ".qvrfmt"))
                                     .string();
        // These checks are EXPECT because a fatal gtest assertion cannot be used in a constructor;
        // after a failure the case therefore still runs on.
        EXPECT_TRUE(voice.saveSpectrumFile(path));
        singer.setHost(host.host());
        EXPECT_EQ(singer.initEx(path.c_str(), nullptr), 1);
        std::remove(path.c_str());
    }
};

// One comparison run. Designated initialisers must follow the field order here. `positions` needs
// at least one entry, because compare() takes its size minus one, and `every` must not be 0,
// because compare() divides by it. `name` is only a pointer, so a composed string has to outlive
// the call.
struct Case {
    const char* name;
    VoiceVariant voice;
    double rate = 44100.0;
    double hz = 220.0;
    int block = 256;
    double seconds = 0.6;
    float oddFlip = 0.0f;
    std::vector<std::pair<SessionControl, float>> streams;
    // Lyric positions: the first from block 0, each next one `every` blocks later.
    std::vector<float> positions;
    // Counted in blocks, so its duration depends on block size and rate: 20 blocks of 256 at 44100
    // Hz are about 116 ms.
    int every = 20;
    bool table = false;
    uint32_t keyState = 0;
    double bendTo = 0.0; // when above 0, the note frequency from block `every` on
};

// Both renders of one case, production first; the random generator starts alike for both.
void compare(const Case& c) {
    SCOPED_TRACE(c.name);
    Module m(c.voice);
    auto table = makeTable({{0, "mA li"}, {1, "sAt"}, {2, "tA"}});
    zelvar::engine::SessionBuffer buffer(c.block);
    buffer.reset(c.rate, c.hz, c.table ? table.get() : nullptr);
    for (const auto& [control, value] : c.streams)
        buffer.setStreamFrom(control, 0, value);
    buffer.setKeyState(c.keyState);
    // The defaults give 26460 samples, which is 103 full blocks of 256 and a last one of 92, so a
    // short final block is covered too.
    const long total = std::lround(c.seconds * c.rate);
    const auto hzAt = [&](long index) { return c.bendTo > 0.0 && index >= c.every ? c.bendTo : c.hz; };
    const auto setBlock = [&](long index) {
        // Past the end of the list the last position is held. With six positions and `every` at
        // 15, the last one starts at block 75 and stays to the end.
        const size_t p = std::min(c.positions.size() - 1, static_cast<size_t>(index / c.every));
        buffer.setStreamFrom(kCtlLyricPosition, 0, c.positions[p]);
        buffer.setFrequency(hzAt(index));
    };

    std::vector<float> produced, expected;
    // The generator is shared by both renders, so each is seeded just before its own session
    // starts, after its singer has been constructed. The renders run one after the other;
    // interleaving them would mix their draws.
    zelvar::Psrand(1234);
    // Block 0 is set up before the session starts, so that the start already sees its position and
    // frequency. The loop below sets the same values again for its first pass.
    setBlock(0);
    buffer.prepareBlock();
    buffer.session()->oddHarmonicFlip = c.oddFlip;
    m.singer.startSession(buffer.session(), nullptr);
    for (long done = 0, b = 0; done < total; done += c.block, ++b) {
        const int n = static_cast<int>(std::min<long>(c.block, total - done));
        setBlock(b);
        buffer.prepareBlock();
        ASSERT_TRUE(m.singer.render(buffer.session(), n));
        produced.insert(produced.end(), buffer.output(), buffer.output() + n);
    }

    // The reference sings with the voice as the module loaded it from the file, not with the one
    // built in memory, so both work from the same data. It borrows voice and bank from `m`, which
    // must outlive it.
    Singer ref(m.singer.voice(), m.singer.sourceBank());
    zelvar::Psrand(1234);
    ref.startSession(c.table ? table.get() : nullptr);
    std::vector<float> out(static_cast<size_t>(c.block));
    for (long done = 0, b = 0; done < total; done += c.block, ++b) {
        const int n = static_cast<int>(std::min<long>(c.block, total - done));
        setBlock(b);
        // The reference takes the stream pointers directly instead of a session, so the blocks are
        // not prepared again here. The same setBlock() calls replay the controls of the first
        // render.
        const float* streams[kSessionControlSlots];
        for (int i = 0; i < kSessionControlSlots; ++i)
            streams[i] = buffer.stream(static_cast<SessionControl>(i));
        ref.render(streams, n, c.rate, static_cast<float>(hzAt(b)), c.oddFlip, c.keyState < 2,
                   out.data());
        expected.insert(expected.end(), out.begin(), out.begin() + n);
    }

    // Fatal, because the loop below indexes both vectors with one counter.
    ASSERT_EQ(produced.size(), expected.size());
    float peak = 0.0f, worst = 0.0f;
    size_t worstAt = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        peak = std::max(peak, std::fabs(expected[i]));
        const float d = std::fabs(produced[i] - expected[i]);
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    // Two silent renders would agree perfectly, so a case without sound must fail here.
    EXPECT_GT(peak, 1e-3f) << "the case must sing something";
    // The tolerance scales with the loudest reference sample: at a peak of 0.5 no sample may
    // differ by more than 0.000002.
    EXPECT_LE(worst, 4e-6f * peak) << "worst at sample " << worstAt << ": " << produced[worstAt]
                                   << " instead of " << expected[worstAt];
}

const float kA = basePosition("A");

// Without a table the position itself names the vowel, and a single entry holds it for the whole
// render.
TEST(RenderCv2, HeldVowel) {
    compare({.name = "held A", .positions = {kA}});
}

TEST(RenderCv2, SoundFromTheFirstSample) {
    // Without a silent pause to start from, the 2 ms fade-in shapes the start.
    VoiceVariant v;
    v.pause = false;
    compare({.name = "no pause", .voice = v, .positions = {kA}});
}

TEST(RenderCv2, OddBlocksAndAnotherRate) {
    compare({.name = "48 kHz, blocks of 100", .rate = 48000.0, .hz = 310.0, .block = 100,
             .positions = {kA}});
}

TEST(RenderCv2, SingingAPhonemeTable) {
    // Syllables of line 0, then line 1: diphones, phase bridges, formant fades and loops.
    const std::vector<float> positions = {0.0f, 0.5f, 1.0f, 1.5f, 256.0f, 256.5f};
    compare({.name = "table", .positions = positions, .every = 15, .table = true});
    // A key state of 2 is the first value for which the reference's timer gets keyBelowTwo as
    // false; the other cases leave it at 0.
    compare({.name = "table, sustained key", .positions = positions, .every = 15, .table = true,
             .keyState = 2});
    compare({.name = "table, quarter positions", .positions = {0.0f, 0.3f, 1.0f, 1.3f, 512.3f},
             .every = 15, .table = true});
}

TEST(RenderCv2, NoiseModes) {
    const std::vector<float> positions = {256.0f, 256.5f, 0.0f, 0.5f};
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        VoiceVariant v;
        v.noiseCalcMode = mode;
        // Kept in a variable of its own because the case stores only the pointer.
        const std::string name = "noise mode " + std::to_string(mode);
        compare({.name = name.c_str(), .voice = v,
                 .streams = {{kCtlNoiseLevel, 0.6f}, {kCtlNoiseSlope, 0.3f}},
                 .positions = positions, .every = 25, .table = true});
    }
}

TEST(RenderCv2, SpliceEqualisersAndOwnFormants) {
    VoiceVariant eq;
    eq.spliceMode = 1;
    compare({.name = "splice mode 1", .voice = eq, .positions = {0.0f, 0.5f, 1.0f, 256.0f},
             .every = 15, .table = true});
    VoiceVariant own;
    own.formantMode = 1;
    compare({.name = "formant mode 1, corrected", .voice = own,
             .streams = {{kCtlFormantCorrection, 0.4f}, {kCtlFormantScale, 2.2f}},
             .positions = {0.0f, 0.5f, 1.0f, 1.5f}, .every = 12, .table = true});
}

TEST(RenderCv2, TimbreControls) {
    compare({.name = "glottal source, stretch, brightness, scale",
             .streams = {{kCtlGlottalSource, 4.0f},
                         {kCtlSourceStretch, 1.3f},
                         {kCtlSourceKeyTracking, 0.5f},
                         {kCtlBrightness, 6.0f},
                         {kCtlSpectralScale, 0.8f},
                         {kCtlFormantCorrection, 0.5f},
                         {kCtlTimbreShift, 150.0f}},
             .positions = {kA}});
    compare({.name = "glottal source 9, dark", .streams = {{kCtlGlottalSource, 9.0f},
                                                           {kCtlBrightness, -9.0f}},
             .positions = {kA}});
    compare({.name = "one ensemble copy, odd harmonics flipped", .oddFlip = 1.0f,
             .streams = {{kCtlEnsemble, 0.3f}, {kCtlEnsembleDrift, 0.01f}},
             .positions = {kA}});
    compare({.name = "seven-part ensemble",
             .streams = {{kCtlEnsemble, 0.8f}, {kCtlEnsembleDrift, -0.02f}},
             .positions = {kA}});
    compare({.name = "rates", .streams = {{kCtlPhonemeRate, 2.5f}, {kCtlSegmentRate, 1.6f},
                                          {kCtlRateKeyTracking, 0.5f}},
             .positions = {0.0f, 0.5f, 1.0f, 1.5f}, .every = 10, .table = true});
}

TEST(RenderCv2, SourcePitchFollowingAndPeriodCrossfades) {
    // The recorded pitch wobbles around 200 Hz: half of it reaches the output pitch.
    compare({.name = "source pitch following", .streams = {{kCtlSourcePitchFollowing, 0.5f}},
             .positions = {0.0f, 0.5f, 1.0f}, .every = 20, .table = true});
    VoiceVariant windows;
    windows.windowKeytrack = 0.4f;
    windows.windowSquarify = 3.0f; // crossfades shorter than a period
    compare({.name = "period crossfade settings", .voice = windows, .hz = 150.0,
             .positions = {kA}});
}

TEST(RenderCv2, LpcNoise) {
    VoiceVariant v;
    v.lpc = true;
    compare({.name = "LPC noise", .voice = v,
             .streams = {{kCtlNoiseLevel, 0.5f}, {kCtlSpectralScale, 0.7f}},
             .positions = {0.0f, 0.5f, 1.0f, 256.0f}, .every = 15, .table = true});
}

TEST(RenderCv2, PitchGroupsAndLengthCaps) {
    VoiceVariant groups;
    // The groups meet at key 60, about 261.6 Hz, so the note starts above the border at 280 Hz and
    // ends below it at 220 Hz. The bend comes at block 40, after about 0.23 s.
    groups.pitchGroups = true;
    // The note bends from the upper group (middle C and above) into the lower one while the
    // vowel is held: the held loop is restarted for the new range.
    compare({.name = "pitch groups", .voice = groups, .hz = 280.0, .positions = {kA}, .every = 40,
             .bendTo = 220.0});
    VoiceVariant caps;
    caps.lenghtMode = 1;
    compare({.name = "length caps", .voice = caps,
             .positions = {0.0f, 0.5f, 1.0f, 1.5f, 256.0f, 256.5f}, .every = 10, .table = true});
}

TEST(RenderCv2, LoopFlags) {
    struct Flags {
        const char* name;
        // In the order r, i, p, b, copied over the variant's default of 0, 0, 0, 1 that the other
        // tests sing with.
        uint8_t f[4];
    } flags[] = {
        {"wrapping loop", {0, 0, 0, 0}},
        {"random start", {1, 0, 0, 0}},
        {"no loop crossfade", {0, 1, 0, 0}},
        {"fade out", {0, 0, 1, 1}},
    };
    for (const Flags& x : flags) {
        VoiceVariant v;
        std::memcpy(v.flagsA, x.f, 4);
        // The last position begins at block 125, sample 32000 or about 0.73 s, which the default
        // 0.6 s would never reach.
        compare({.name = x.name, .voice = v, .seconds = 1.0,
                 .positions = {0.0f, 0.5f, 1.0f, 2.0f, 256.0f, 256.5f}, .every = 25,
                 .table = true});
    }
}

} // namespace
} // namespace reference
