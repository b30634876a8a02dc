// The LPC noise made at the voice's rate and resampled to the output rate: whatever the step and
// the block sizes, the output is the lattice's sample sequence read linearly at multiples of
// the step, and nothing beside the noise buffer is written (steps of 4 and more included).
#include <gtest/gtest.h>

#include "cantovox/veltrane.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using acme::Veltrane;
using acme::VeltraneSession;

// A voice's noise state as a voice starts, with a gentle lattice.
std::unique_ptr<VeltraneSession> startedNoise() {
    auto s = std::make_unique<VeltraneSession>();
    s->lattice[0] = 0.05f / 2147483648.0f;
    const float k[] = {0.5f, -0.25f, 0.125f, -0.0625f};
    for (int j = 0; j < 4; ++j)
        s->lattice[j + 1] = k[j];
    s->noiseState = 28;
    s->noisePosition = 254u << 23;
    return s;
}

TEST(LadderNoise, ResampledReadOfTheLatticeSequenceAtAnyStep) {
    Veltrane singer; // voice rate 44,100 Hz until a voice is loaded
    const float steps[] = {0.5f, 1.0f, 3.7f, 4.0f, 8.0f, 31.0f, 127.9f, 300.0f};
    const int blocks[] = {1, 7, 64};
    for (float step : steps) {
        for (int block : blocks) {
            auto s = startedNoise();
            const uint32_t fixed =
                step > 128.0f ? 1u << 30 : static_cast<uint32_t>(step * 8388608.0f);
            const int outputs = 640;
            // The sequence the buffer starts with (two zeros at 254 and 255), then the lattice.
            auto reference = startedNoise();
            const size_t needed = static_cast<size_t>(uint64_t{fixed} * outputs >> 23) + 4;
            std::vector<float> sequence(2, 0.0f);
            sequence.resize(2 + needed);
            singer.calcLadderNoise(*reference, sequence.data() + 2, static_cast<int>(needed), 2.0f);

            std::vector<float> out(static_cast<size_t>(outputs), 0.0f);
            for (int done = 0; done < outputs; done += block)
                singer.mixLadderNoise(*s, out.data() + done, std::min(block, outputs - done), 2.0f,
                                      44100.0f, step);
            for (int m = 0; m < outputs; ++m) {
                const uint64_t at = uint64_t{fixed} * static_cast<uint64_t>(m);
                const size_t i = static_cast<size_t>(at >> 23);
                const float t = static_cast<float>(at & 0x7FFFFF) / 8388608.0f;
                const float expected = sequence[i] + (sequence[i + 1] - sequence[i]) * t;
                ASSERT_NEAR(out[static_cast<size_t>(m)], expected,
                            1e-6f + 1e-4f * std::fabs(expected))
                    << "step " << step << " block " << block << " sample " << m;
            }
            // The filter beside the buffer is as it was.
            auto fresh = startedNoise();
            for (int j = 0; j < 33; ++j)
                ASSERT_EQ(s->lattice[j], fresh->lattice[j]) << "step " << step;
            EXPECT_EQ(s->noisePosition >> 23, 254u);
        }
    }
}

// Steps the rate cannot give (0, negative, not a number) still move on and stay finite.
TEST(LadderNoise, UnusableStepsStayInside) {
    Veltrane singer;
    for (float rate : {0.0f, -44100.0f, std::nanf("")}) {
        auto s = startedNoise();
        std::vector<float> out(256, 0.0f);
        singer.mixLadderNoise(*s, out.data(), 256, 1.0f, rate, 1.0f);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(s->noisePosition >> 23, 254u);
    }
}

} // namespace
