// The period crossfade curve: a raised cosine over the first 1/windowSquarify of the period,
// bent toward a smoothstep of itself by the crossfade shape.
#include <gtest/gtest.h>

#include "cantovox/crossfade_table.h"

#include <cmath>
#include <limits>

namespace {

struct CurvePoint {
    double squeeze, shape;
    int index;
    double value; // by hand: t = min(1, i·squeeze/4096), a = (1 − cos πt)/2, a + k(3a² − 2a³ − a)
};

TEST(VeltraneCrossfade, CurveValuesByHand) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CurvePoint points[] = {
        {1, 0, 0, 0.0},         {1, 0, 2048, 0.5},       {1, 0, 1024, 0.1464466},
        {1, 0, 4096, 1.0},      {1, 1, 1024, 0.0580576}, {1, 0.5, 1024, 0.1022521},
        {2, 1, 512, 0.0580576}, {2, 1, 1024, 0.5},       {8, 1, 256, 0.5},
        {8, 1, 128, 0.0580576}, {8, 1, 512, 1.0},        {8, 1, 4096, 1.0},
        {0, 0, 2048, 0.5},      {nan, 0, 2048, 0.5},     {-3, 0, 1024, 0.1464466},
        {1, nan, 2048, 0.5},
    };
    for (const CurvePoint& p : points) {
        const auto table = acme::makeVeltraneCrossfade(p.squeeze, p.shape);
        ASSERT_EQ(table.size(), 4097u);
        EXPECT_NEAR(table[static_cast<size_t>(p.index)], p.value, 2e-6)
            << "squeeze " << p.squeeze << " shape " << p.shape << " at " << p.index;
    }
}

// With the compiler's defaults (squeeze 8, shape 1) the fade is over after an eighth of the
// period and rises monotonically until then.
TEST(VeltraneCrossfade, DefaultCurveRisesThenHolds) {
    const auto table = acme::makeVeltraneCrossfade(8.0, 1.0);
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_GE(table[i], table[i - 1]) << i;
        if (i >= 512) {
            EXPECT_EQ(table[i], 1.0f) << i;
        }
    }
}

} // namespace
