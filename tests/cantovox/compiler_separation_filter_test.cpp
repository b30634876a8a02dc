// The compiler's separation filters against sox, whose biquad effects are the same Audio EQ
// Cookbook designs (worked in double precision there, in single precision here).
#include "cantovox/compiler/separation_filter.h"
#include "compiler_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace acme {
namespace {

// Runs the same seeded noise through sox and through SeparationFilter and bounds the largest
// difference between the two outputs, one filter type after another. Samples travel to sox as raw
// 32-bit floats in a scratch folder, and an empty result means the command failed, which skips the
// comparison. A second test needs no sox: it redesigns one filter repeatedly to show what is
// accepted, what is refused and what the filter outputs afterwards.
constexpr float kRate = 16000.0f;

// The fixed seed repeats the run. The range of 0.4 leaves headroom below full scale, where sox
// clips: a 6 dB boost takes a sine of 0.4 to about 0.8.
std::vector<float> noise(size_t n) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> d(-0.4f, 0.4f);
    std::vector<float> x(n);
    for (float& v : x)
        v = d(rng);
    return x;
}

// sox's output of the effect over x, or empty when sox is not there.
std::vector<float> soxFilter(const testing::ScratchFolder& dir, const std::vector<float>& x,
                             const std::string& effect) {
    const std::string in = dir / "in.f32", out = dir / "out.f32";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // sox opens the file.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * 4));
    // -D turns off dithering, which would add noise to the comparison. The quotes keep a path with
    // spaces in one piece.
    const std::string command =
        "sox -D -t f32 -r 16000 -c 1 '" + in + "' -t f32 '" + out + "' " + effect + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    // Starts as zeros, so an output shorter than the input shows up as a mismatch in the tail.
    std::vector<float> y(x.size());
    std::ifstream(out, std::ios::binary)
        .read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size() * 4));
    return y;
}

struct FilterCase {
    int type;
    float frequency, q, gain;
    // Must describe the same filter as the numbers before it. The order varies by effect: bass and
    // treble take the gain first, equalizer takes it last, and the suffix q marks the width as a
    // Q.
    const char* soxEffect;
};

TEST(Gen1SeparationFilter, MatchesSoxCookbookFilters) {
    const FilterCase cases[] = {
        {SeparationFilter::kLowPass, 1000.0f, 0.7f, 0.0f, "lowpass 1000 0.7q"},
        {SeparationFilter::kHighPass, 2500.0f, 1.5f, 0.0f, "highpass 2500 1.5q"},
        {SeparationFilter::kBandPassSkirt, 800.0f, 2.0f, 0.0f, "bandpass -c 800 2q"},
        {SeparationFilter::kBandPassPeak, 800.0f, 2.0f, 0.0f, "bandpass 800 2q"},
        {SeparationFilter::kNotch, 3000.0f, 4.0f, 0.0f, "bandreject 3000 4q"},
        {SeparationFilter::kAllPass, 1200.0f, 0.9f, 0.0f, "allpass 1200 0.9q"},
        {SeparationFilter::kPeakingEq, 1500.0f, 1.2f, 6.0f, "equalizer 1500 1.2q 6"},
        {SeparationFilter::kLowShelf, 300.0f, 0.7f, -8.0f, "bass -8 300 0.7q"},
        {SeparationFilter::kHighShelf, 4000.0f, 0.7f, 5.0f, "treble 5 4000 0.7q"},
    };
    testing::ScratchFolder dir("separation_filter");
    const std::vector<float> x = noise(4000);
    for (const FilterCase& c : cases) {
        const std::vector<float> expected = soxFilter(dir, x, c.soxEffect);
        if (expected.empty())
            GTEST_SKIP() << "no sox";
        // A new filter for each case, because process carries state from sample to sample and sox
        // also starts from silence.
        SeparationFilter f;
        ASSERT_TRUE(f.design(c.type, c.frequency, c.q, c.gain, kRate)) << c.soxEffect;
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(f.process(x[i])) - expected[i]));
        EXPECT_LT(worst, 2e-4) << c.soxEffect;
    }
}

TEST(Gen1SeparationFilter, PassUnknownAndUnusableDesigns) {
    SeparationFilter f;
    // A pass filter is accepted even with frequency, Q and rate arguments that no other design
    // here could use.
    EXPECT_TRUE(f.design(SeparationFilter::kPass, 0.0f, 0.0f, 0.0f, kRate));
    EXPECT_EQ(f.process(0.25f), 0.25f);
    EXPECT_EQ(f.process(-1.0f), -1.0f);
    // Any other type outputs 0.
    EXPECT_TRUE(f.design(12, 1000.0f, 1.0f, 0.0f, kRate));
    EXPECT_EQ(f.process(0.5f), 0.0f);
    // No finite design (Q 0), or poles on or outside the unit circle (a frequency at half the
    // rate): refused, and the signal passes.
    EXPECT_FALSE(f.design(SeparationFilter::kLowPass, 1000.0f, 0.0f, 0.0f, kRate));
    // The previous design output 0, so getting 0.5 back shows that a refusal switches the filter
    // to passing rather than keeping the old design.
    EXPECT_EQ(f.process(0.5f), 0.5f);
    EXPECT_FALSE(f.design(SeparationFilter::kLowPass, 0.0f, 0.0f, 0.0f, kRate));
    // 9000 Hz is above half the rate, where the sine in the cookbook's alpha turns negative: alpha
    // is about -0.27 and the product of the poles about 1.75, outside the unit circle. The
    // negative Q below gives the same numbers.
    EXPECT_FALSE(f.design(SeparationFilter::kHighPass, 9000.0f, 0.7f, 0.0f, kRate));
    EXPECT_FALSE(f.design(SeparationFilter::kLowPass, 1000.0f, -0.7f, 0.0f, kRate));
    EXPECT_EQ(f.process(-0.5f), -0.5f);
}

} // namespace
} // namespace acme
