// What each incoming controller does to the outgoing stream: scaling, depths, timbre, idle-mode
// values, level smoothing and glide rates.
#include <gtest/gtest.h>

#include <utility>

#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

using Expected = std::vector<std::pair<int, float>>; // controller, value in the first slice

float firstValue(const SequencerHost& h, int controller) {
    const std::vector<float> v = h.values(controller);
    return v.empty() ? NAN : v.front();
}

// Each case runs its blocks from a freshly linked sequencer (no note yet unless the case plays
// one) and checks the first slice of the last block. Controllers at offset 0 act before it.
TEST(Controllers, ShapeTheStream) {
    struct Case {
        const char* name;
        std::vector<std::vector<HDMIDIEvent>> blocks;
        Expected expected;
    };
    const Case cases[] = {
        // Delayed controls: delay 0 opens them at once; d = (modulation - 1) x wheel weight + 1.
        {"defaults, no modulation", {{}}, {{1211, 1}, {1204, 3.5f}, {1205, 0}, {1206, 0}}},
        {"full modulation",
         {{cc(1, 1)}},
         {{1204, 6.5f}, {1205, 50}, {1206, 3}, {1207, 0.3f}, {1210, 0}, {1208, 0}}},
        {"half modulation", {{cc(1, 0.5f)}}, {{1205, 25}, {1204, 5}}},
        {"base 1204", {{cc(1, 1), cc(80, 0.2f)}}, {{1204, 5}}},
        {"depth 1204", {{cc(1, 1), cc(81, 0.5f)}}, {{1204, 8.5f}}},
        {"depth 1205", {{cc(1, 1), cc(84, 0.25f)}}, {{1205, 50}}},
        {"depth 1206", {{cc(1, 1), cc(85, 0.5f)}}, {{1206, 6}}},
        {"depth 1207", {{cc(1, 1), cc(86, 0.7f)}}, {{1207, 0.7f}}},
        {"depth 1210", {{cc(1, 1), cc(87, 0.4f)}}, {{1210, 0.4f}}},
        {"wheel weight", {{cc(83, 0.25f)}}, {{1205, 37.5f}, {1204, 5.75f}}},
        {"delay of one second", {{cc(1, 1), cc(82, 0.2f)}}, {{1211, 0}, {1205, 0}, {1204, 3.5f}}},
        {"reset controllers", {{cc(1, 1), cc(121, 0)}}, {{1205, 0}}},
        // Timbre: the first slice takes its input unsmoothed.
        {"timbre A base", {{cc(16, 0.3f)}}, {{1209, 0.3f}, {1212, 0}}},
        {"timbre B base", {{cc(103, 0.6f)}}, {{1212, 0.6f}, {1209, 0}}},
        {"timbre split", {{cc(11, 0.5f), cc(108, 0.25f)}}, {{1209, 0.375f}, {1212, 0.125f}}},
        {"timbre depth", {{cc(11, 0.5f), cc(90, 0.5f)}}, {{1209, 0.25f}}},
        {"wheel to timbre", {{cc(1, 1), cc(88, 0.5f)}}, {{1209, 0.5f}}},
        {"velocity to timbre", {{cc(107, 1), noteOn(60, 0.5f)}}, {{1209, 0.5f}}},
        {"velocity to 1217 without a note", {{cc(105, 0.5f)}}, {{1217, -0.25f}}},
        {"velocity to 1217", {{cc(105, 0.5f), noteOn(60, 0.9f)}}, {{1217, 0.2f}}},
        // Level: (velocity^2 - 1) x velocity to level + 1, times the swell factor (1 at
        // expression 0.5); smoothing 0 follows at once.
        {"velocity to level", {{cc(11, 0.5f), cc(110, 0), noteOn(60, 0.5f)}}, {{1200, 0.25f}}},
        {"velocity ignored",
         {{cc(11, 0.5f), cc(110, 0), cc(104, 0), noteOn(60, 0.5f)}},
         {{1200, 1}}},
        // Idle mode sends the raw controls.
        {"idle: expression and swell", {{cc(23, 1), cc(11, 0.75f)}}, {{1200, 1.5f}, {1201, 0}}},
        {"idle: level swell", {{cc(23, 1), cc(11, 1), cc(89, 0.5f)}}, {{1200, 1.5f}}},
        {"idle: reset controllers", {{cc(23, 1), cc(11, 1), cc(121, 0)}}, {{1200, 0}}},
        {"idle: velocity controls",
         {{cc(23, 1), cc(104, 0.3f), cc(105, 0.4f), cc(107, 0.8f), cc(108, 0.25f)}},
         {{1213, 0.3f}, {1214, 0.4f}, {1215, 0.6f}, {1216, 0.2f}, {1217, 0}}},
        {"idle: timbre unsmoothed",
         {{cc(23, 1), cc(11, 0.5f), cc(16, 0.1f), cc(108, 0.5f), cc(90, 0.5f)}},
         {{1209, 0.225f}, {1212, 0.125f}}},
        {"idle: default release time", {{cc(23, 1)}}, {{1208, 1}}},
        {"idle: fast release", {{cc(23, 1), cc(25, 0.1f)}}, {{1208, 1.0f / 128}}},
        {"idle: slow release", {{cc(23, 1), cc(25, 1)}}, {{1208, 4}}},
        // Level smoothing: a step of the swell factor from 1 to 2 gives 1 + w^2 in the first
        // slice, w = 1 - exp(-2 pi 20000 x 0.1^p x 128 / 44100).
        {"smoothing 0 (p 0)", {{cc(11, 0.5f), cc(110, 0), noteOn(60)}, {cc(11, 1)}}, {{1200, 2}}},
        {"smoothing 0.1 (p 1)",
         {{cc(11, 0.5f), cc(110, 0.1f), noteOn(60)}, {cc(11, 1)}},
         {{1200, 2}}},
        {"smoothing 0.6 (p 3)",
         {{cc(11, 0.5f), cc(110, 0.6f), noteOn(60)}, {cc(11, 1)}},
         {{1200, 1.0934046f}}},
        {"smoothing 1 (p 4)", {{cc(11, 0.5f), noteOn(60)}, {cc(11, 1)}}, {{1200, 1.0012828f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerHost h;
        h.open();
        for (const auto& events : c.blocks)
            h.run(events);
        for (const auto& [controller, value] : c.expected)
            EXPECT_NEAR(firstValue(h, controller), value, 1e-5f) << "controller " << controller;
    }
}

// Slices (of 128 frames at 44.1 kHz) from the second key until the pitch (1201) has come
// halfway from 12 to 0. The glide takes 1 / rate seconds whatever its distance, so halfway is
// 0.5 / rate s.
int slicesToHalfway(SequencerHost& h) {
    for (int block = 0; block < 200; ++block) {
        h.run();
        const std::vector<float> pitch = h.values(1201);
        for (size_t s = 0; s < pitch.size(); ++s) {
            if (pitch[s] <= 6.0f)
                return block * 2 + static_cast<int>(s) + 1;
        }
    }
    return -1;
}

TEST(Controllers, GlideRates) {
    struct Case {
        const char* name;
        std::vector<HDMIDIEvent> setup;
        float velocity;
        double rate; // semitone distances per second
    };
    const Case cases[] = {
        {"slowest glide", {cc(94, 1)}, 1, 2},
        {"glide 0.9", {cc(94, 0.9f)}, 1, 4},
        {"velocity to glide, full velocity", {cc(94, 1), cc(106, 1)}, 1, 8},
        {"velocity to glide, half velocity", {cc(94, 1), cc(106, 1)}, 0.5f, 2},
        {"legato glide rate", {cc(24, 1), cc(94, 0), cc(95, 1)}, 1, 2},
        {"legato off ignores the legato rate", {cc(94, 1), cc(95, 0)}, 1, 2},
    };
    const double slice = 128.0 / 44100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerHost h;
        h.open();
        h.edit(kLyric, "[a b c]");
        std::vector<HDMIDIEvent> first = c.setup;
        first.push_back(noteOn(72, c.velocity));
        h.run(first);
        ASSERT_EQ(h.last(1201), 12.0f);
        // The second key is played at the end of a block, so that the glide starts with the next.
        h.run({noteOn(60, c.velocity, 255)});
        const double expected = 0.5 / c.rate / slice;
        EXPECT_NEAR(slicesToHalfway(h), expected, 2.0);
    }
}

} // namespace
} // namespace lyrebind_test
