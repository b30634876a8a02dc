// The Atari ST voice behind the Talker's interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "talker/st/tos_talker.h"

using acme::TalkerCCs;
using acme::TosTalker;
using acme::TosTalkerData;

namespace {

TalkerCCs ccs(float cents = 0, float cc12 = 0.5f, float cc111 = 0.5f) {
    TalkerCCs c;
    c.pitch = cents;
    c.cc12 = cc12;
    c.cc111 = cc111;
    return c;
}

struct Voice {
    TosTalkerData line;
    TosTalker talker;
    Voice(const char* text, double rate) {
        line.convert(text);
        talker.setSampleRate(rate);
        talker.setLine(&line);
        talker.key(true);
    }
    std::vector<float> run(int frames, int segment, const TalkerCCs& c = ccs()) {
        std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
        for (int at = 0; at < frames; at += segment)
            talker.generate(out.data() + at, nullptr, std::min(segment, frames - at), 0, c);
        return out;
    }
};

// Samples up to the last non-zero one.
std::size_t sounding_length(const std::vector<float>& x) {
    std::size_t n = x.size();
    while (n > 0 && x[n - 1] == 0.0f)
        --n;
    return n;
}

// The lag of the strongest autocorrelation between lo and hi Hz, as a frequency.
double fundamental(const std::vector<float>& x, double rate, double lo, double hi) {
    double best = -1, best_lag = 1;
    const int last = static_cast<int>(rate / lo);
    const std::size_t n = x.size() - static_cast<std::size_t>(last); // the same span for every lag
    for (int lag = static_cast<int>(rate / hi); lag <= last; ++lag) {
        double r = 0;
        for (std::size_t i = 0; i < n; ++i)
            r += x[i] * x[i + static_cast<std::size_t>(lag)];
        if (r > best)
            best = r, best_lag = lag;
    }
    return rate / best_lag;
}

} // namespace

TEST(TosTalker, SegmentsShorterThanAChunkAreServedFromTheRemainder) {
    Voice a("hello there", 48000), b("hello there", 48000);
    std::vector<float> whole = a.run(4096, 16);
    std::vector<float> split(4096, 0.0f);
    const int pattern[] = {5, 11, 3, 29, 16, 1, 15, 48};
    int at = 0;
    for (int i = 0; at < 4096; ++i) {
        const int n = std::min(pattern[i % 8], 4096 - at);
        b.talker.generate(split.data() + at, nullptr, n, 0, ccs());
        at += n;
    }
    EXPECT_EQ(whole, split);
}

TEST(TosTalker, ReleaseFadesOverTwoHundredFiftySixSamples) {
    for (int segment : {16, 7, 100}) {
        Voice held("aaaaaaa", 48000), released("aaaaaaa", 48000);
        held.run(4800, segment);
        released.run(4800, segment);
        released.talker.key(false);
        const auto h = held.run(640, segment);
        const auto r = released.run(640, segment);
        // Once the fade has started, each sample is the held one times 1 - k/256.
        // The first sample of the fade keeps its full level, so the first one that differs is k
        // = 1.
        int k = -1;
        std::size_t start = 0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            if (k < 0 && r[i] != h[i])
                k = 1, start = i;
            if (k >= 0) {
                const float g = std::max(0.0f, 1.0f - static_cast<float>(k) / 256.0f);
                ASSERT_NEAR(r[i], h[i] * g, 1e-6f) << "segment " << segment << " sample " << i;
                ++k;
            }
        }
        EXPECT_GE(k, 256);
        EXPECT_LE(start, 17u) << "fade started late";
        EXPECT_EQ(r.back(), 0.0f);
    }
}

TEST(TosTalker, ConvertSkipsUnchangedText) {
    TosTalkerData line;
    EXPECT_EQ(line.getNbChars(), 0);
    EXPECT_EQ(line.first(), line.end()); // a fresh line plays nothing
    line.convert("h\xc3\xa9llo");
    EXPECT_EQ(line.getNbChars(), 6);
    auto* first = const_cast<acme::tos::SP*>(line.first());
    first[1].w[acme::tos::kSpF2] = 1234;
    line.convert("h\xc3\xa9llo");
    EXPECT_EQ(line.first()[1].w[acme::tos::kSpF2], 1234);
    line.convert("hello");
    EXPECT_NE(line.first()[1].w[acme::tos::kSpF2], 1234);
    // The end is one past the -1 frame.
    EXPECT_EQ(line.end()[-1].w[acme::tos::kSpPitch], -1);
    line.convert("");
    EXPECT_EQ(line.getNbChars(), 0);
}

TEST(TosTalker, SpeakingRate) {
    struct C {
        float cc12;
        int ticks;
    };
    for (const C c : {C{0.0f, 316}, C{0.25f, 158}, C{0.5f, 79}, C{0.75f, 40}, C{1.0f, 20}}) {
        Voice v("the", 48000);
        v.run(16, 16, ccs(0, c.cc12));
        EXPECT_EQ(v.talker.synthesiser().frame_length(), c.ticks) << c.cc12;
    }
}

TEST(TosTalker, OutputLastsAsLongAsItsFrames) {
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Voice v("Hello, this is the Atari speaking.", rate);
        // An octave down every period is a whole number of ticks, so no period restart moves
        // the tick clock and the length is exact.
        const TalkerCCs low = ccs(-1200);
        int frames = 0;
        while (v.line.first() + frames != v.line.end())
            ++frames;
        std::vector<float> out;
        while (!v.talker.synthesiser().done() && out.size() < rate * 10) {
            const auto seg = v.run(16, 16, low);
            out.insert(out.end(), seg.begin(), seg.end());
        }
        // Every frame lasts its length plus the tick that loads the next one; the end frame
        // plays only to the end of the chunk that loads it.
        const double expected = (frames - 1) * 80.0 * rate / 7979.2207;
        EXPECT_NEAR(static_cast<double>(out.size()), expected, 16 + rate / 7979.2207);
        EXPECT_EQ(v.run(64, 64, low), std::vector<float>(64, 0.0f));
        float peak = 0;
        for (float x : out) {
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(peak, 1.0f);
    }
}

TEST(TosTalker, KeysSetThePitch) {
    // "all" is unstressed and voiced throughout: every pitch word is 66. The window covers the
    // second and third words.
    struct C {
        float cents;
        double hz;
    };
    for (const C c : {C{0.0f, 241.8}, C{-1200.0f, 120.9}}) {
        Voice v("all all all all all", 48000);
        const auto out = v.run(24000, 64, ccs(c.cents));
        const std::vector<float> mid(out.begin() + 6000, out.begin() + 18000);
        // Between half and twice the expected pitch, so an octave error would show.
        EXPECT_NEAR(fundamental(mid, 48000, c.hz / 1.45, c.hz * 1.45), c.hz, c.hz * 0.02)
            << c.cents;
        EXPECT_NEAR(7979.2207 * 65536.0 / v.talker.synthesiser().period(), c.hz, 0.1);
    }
}

TEST(TosTalker, TextChangeSilencesAtOnce) {
    Voice v("aaaaaaa", 48000);
    v.run(4800, 64);
    v.talker.textHasChanged();
    const auto out = v.run(512, 5);
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
}

TEST(TosTalker, SilentUntilAKeyAndWithoutAUsableRate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double rate : {0.0, -48000.0, nan, std::numeric_limits<double>::infinity(), 1e-300}) {
        SCOPED_TRACE(rate);
        Voice v("hello", rate);
        const auto out = v.run(48000, 512);
        for (float x : out)
            ASSERT_EQ(x, 0.0f);
        // A usable rate later brings the voice back.
        v.talker.setSampleRate(48000);
        v.talker.setLine(&v.line);
        v.talker.key(true);
        const auto later = v.run(4800, 512);
        EXPECT_GT(sounding_length(later), 0u);
    }
    TosTalkerData line;
    line.convert("hello");
    TosTalker never_keyed;
    never_keyed.setSampleRate(48000);
    never_keyed.setLine(&line);
    std::vector<float> out(1024, 0.0f);
    never_keyed.generate(out.data(), nullptr, 1024, 0, ccs());
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
}

TEST(TosTalker, OddControlsStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const TalkerCCs c :
         {ccs(nan, nan, nan), ccs(1e9f, 2.0f, -1.0f), ccs(-1e9f, -5.0f, 9.0f)}) {
        Voice v("hello world", 48000);
        const auto out = v.run(9600, 64, c);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(TosTalker, HugePitchOffsetsKeepThePeriodInRange) {
    // A bend range set far out of the usual makes the key factor infinite (very low pitch) or
    // zero. A slow line lasts more than 32,768 ticks, longer than any period counter may run.
    for (const float cents : {-1e9f, -1e5f, 1e5f}) {
        SCOPED_TRACE(cents);
        Voice v("a long line of text that keeps on speaking for a while", 22050);
        std::size_t n = 0;
        bool finite = true;
        while (!v.talker.synthesiser().done() && n < 22050 * 30) {
            for (float x : v.run(512, 512, ccs(cents, 0.0f)))
                finite = finite && std::isfinite(x);
            n += 512;
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(n, 22050u * 30) << "the line never ended";
        EXPECT_GE(v.talker.synthesiser().period(), 0);
    }
}

TEST(TosTalker, HostileTextPlaysToACleanEnd) {
    std::string high;
    for (int c = 128; c < 256; ++c)
        high += static_cast<char>(c);
    const std::string texts[] = {"", std::string(10000, 'x'), high, "?!.,;:\"'-",
                                 std::string(5000, '?')};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        Voice v(text.c_str(), 44100);
        std::size_t n = 0;
        float peak = 0;
        while (!v.talker.synthesiser().done() && v.talker.synthesiser().current() < v.line.end() &&
               n < 44100 * 60) {
            for (float x : v.run(1024, 1024)) {
                ASSERT_TRUE(std::isfinite(x));
                peak = std::max(peak, std::fabs(x));
            }
            n += 1024;
        }
        EXPECT_LT(n, 44100u * 60) << "the line never ended";
        EXPECT_LT(peak, 1.0f);
        EXPECT_EQ(v.run(256, 256), std::vector<float>(256, 0.0f));
    }
}

TEST(TosTalker, IntonationDepthFollowsController111) {
    const double middle_c = std::floor(7979.2207f * 0.003822256 * 65536.0 + 0.5);
    struct C {
        float cc111;
        float cents;
        float depth;
        double period; // of the first frame; 0: not checked
    };
    const C cases[] = {
        {0.0f, 0.0f, 0.0f, middle_c},         // flat: the key's middle C
        {0.0f, -1200.0f, 0.0f, 2 * middle_c}, // an octave down
        {0.25f, 0.0f, 0.5f, 0},
        {0.5f, 0.0f, 1.0f, 33 * 65536.0}, // half the relaxed pitch word 66
        {1.0f, 0.0f, 2.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cc111);
        Voice v("", 48000);
        // A line of unstressed vowels: the first frame carries the relaxed pitch word.
        v.line.convert("all");
        v.talker.setLine(&v.line);
        v.talker.key(true);
        v.run(16, 16, ccs(c.cents, 0.5f, c.cc111));
        EXPECT_FLOAT_EQ(v.talker.synthesiser().pitch_depth, c.depth);
        if (c.period > 0) {
            EXPECT_NEAR(v.talker.synthesiser().period(), c.period, 1.0);
        }
    }
}

namespace {

// The voice's 128 lines share one mapping: each place holds its own line, as a line with a
// mapping of its own does, and rewriting one leaves its neighbours alone. A line rewritten
// shorter keeps nothing of its longer text's frames.
TEST(TosLineRoom, LinesInOneMappingKeepTheirOwnFrames) {
    acme::TosLineRoom room(3);
    ASSERT_TRUE(room.ready());
    EXPECT_EQ(room.place(3), nullptr);
    const std::string texts[3] = {"The birch canoe slid on the smooth planks.",
                                  std::string(TosTalkerData::kLongestLine, 'a'), "Hi."};
    TosTalkerData lines[3] = {{room, 0}, {room, 1}, {room, 2}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(lines[i].ready());
        EXPECT_EQ(lines[i].first(), lines[i].end()); // a fresh line plays nothing
    }
    for (int i = 0; i < 3; ++i)
        lines[i].convert(texts[i]);
    lines[0].convert("Glue the sheet to the dark blue background.");
    lines[1].convert("Hi.");
    const std::string now[3] = {"Glue the sheet to the dark blue background.", "Hi.", texts[2]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TosTalkerData alone;
        alone.convert(now[i]);
        EXPECT_EQ(lines[i].convertedText(), now[i]);
        ASSERT_EQ(lines[i].end() - lines[i].first(), alone.end() - alone.first());
        EXPECT_TRUE(std::equal(lines[i].first(), lines[i].end(), alone.first(),
                               [](const acme::tos::SP& a, const acme::tos::SP& b) {
                                   return std::equal(a.w, a.w + 10, b.w);
                               }));
    }
}

} // namespace
