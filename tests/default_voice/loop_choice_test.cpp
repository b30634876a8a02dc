// Where a vowel's loop is taken: nearest the vowel's formants, where formants and level hold.
#include "loop_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zelvar::voicetools {
namespace {

constexpr double kOo[3] = {459, 1105, 2735};

// A track every 5 ms from 0 to seconds: F1 and F3 steady, F2 given by f2(t), level by power(t).
template <typename F2, typename Power>
std::vector<FormantFrame> track(double seconds, F2 f2, Power power) {
    std::vector<FormantFrame> t;
    for (double s = 0.0; s < seconds; s += 0.005)
        t.push_back(FormantFrame{s, power(s), {459, f2(s), 2735}});
    return t;
}

TEST(LoopChoice, TakesTheWindowNearestTheVowelWhereItHolds) {
    const auto steady = [](double) { return 1.0; };
    struct Case {
        const char* what;
        std::vector<FormantFrame> frames;
        double earliest, latest; // where the window may start
    };
    const Case cases[] = {
        // An "oo" that glides from an "ee" for 0.2 s and then holds: the window sits in the hold.
        {"glide, then hold",
         track(
             0.3, [](double t) { return t < 0.2 ? 2800 - 8500 * t : 1100.0; }, steady),
         0.19, 0.2},
        // Held at the start, then gliding away.
        {"hold, then glide",
         track(
             0.3, [](double t) { return t < 0.1 ? 1100 : 1100 + 8000 * (t - 0.1); }, steady),
         0.0, 0.01},
        // Two holds, an "ee" and then an "oo": the "oo" is taken, though both hold as well.
        {"two holds",
         track(
             0.3, [](double t) { return t < 0.15 ? 2800.0 : 1100.0; }, steady),
         0.15, 0.2},
        // Held at the target throughout, but the level dips 12 dB early on: a loop over the dip
        // would pulse.
        {"level dip",
         track(
             0.3, [](double) { return 1100.0; },
             [](double t) { return t > 0.04 && t < 0.06 ? 0.063 : 1.0; }),
         0.06, 0.2},
    };
    for (const Case& c : cases) {
        const LoopWindow w = nearestWindow(c.frames, 0.0, 0.3, 0.1, kOo);
        EXPECT_GE(w.start, c.earliest) << c.what;
        EXPECT_LE(w.start, c.latest + 1e-9) << c.what;
        EXPECT_NEAR(w.end - w.start, 0.1, 1e-9) << c.what;
        EXPECT_LT(w.cost, 1.0) << c.what;
    }
}

TEST(LoopChoice, NoWindowWithoutFormantsOrRoom) {
    std::vector<FormantFrame> silent = track(
        0.3, [](double) { return 1100.0; }, [](double) { return 1.0; });
    for (size_t i = 0; i < silent.size(); ++i)
        if (i % 3 != 0)
            silent[i].f[1] = 0.0; // the tracker found no F2 in two frames of three
    EXPECT_GT(nearestWindow(silent, 0.0, 0.3, 0.1, kOo).cost, 1e29);
    const std::vector<FormantFrame> held = track(
        0.3, [](double) { return 1100.0; }, [](double) { return 1.0; });
    EXPECT_GT(nearestWindow(held, 0.1, 0.15, 0.1, kOo).cost, 1e29) << "span shorter than the loop";
    EXPECT_GT(nearestWindow({}, 0.0, 0.3, 0.1, kOo).cost, 1e29);
}

TEST(LoopChoice, AStopHoldsItsClosure) {
    // A stop as the recordings have it at 16 kHz: the previous vowel's tail decaying over 20 ms,
    // 60 ms of closure, a 20 ms burst, then aspiration.
    constexpr int rate = 16000;
    std::vector<float> x(static_cast<size_t>(0.16 * rate));
    unsigned seed = 7;
    for (size_t i = 0; i < x.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        const double t = static_cast<double>(i) / rate;
        const double level = t < 0.02   ? 0.1 * (1 - t / 0.02)
                             : t < 0.08 ? 0.003
                             : t < 0.1  ? 0.3
                                        : 0.05;
        x[i] = static_cast<float>(level * noise);
    }
    const double start = quietestWindow(x, rate, 0.0, 0.16, 0.04);
    EXPECT_GE(start, 0.02 - 1e-9);
    EXPECT_LE(start + 0.04, 0.08 + 1e-9);
    EXPECT_DOUBLE_EQ(quietestWindow(x, rate, 0.05, 0.07, 0.04), 0.05)
        << "span shorter than the loop";
}

TEST(LoopChoice, ReadsPraatsFormantTable) {
    const std::string path = testing::TempDir() + "loop_choice_test.formants";
    {
        std::ofstream out(path);
        out << "time(s)\tintensity\tF1(Hz)\tF2(Hz)\tF3(Hz)\tF4(Hz)\tF5(Hz)\n"
               "0.0275\t0.000000073\t1403.1\t2228.9\t3444.4\t4506.2\t--undefined--\n"
               "0.0325\t0.002691\t426.6\t--undefined--\t2549.3\t4277.9\t--undefined--\n";
    }
    std::vector<FormantFrame> t;
    ASSERT_TRUE(readFormantTable(path, t));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_DOUBLE_EQ(t[0].time, 0.0275);
    EXPECT_DOUBLE_EQ(t[0].power, 0.000000073);
    EXPECT_DOUBLE_EQ(t[0].f[2], 3444.4);
    EXPECT_DOUBLE_EQ(t[1].f[0], 426.6);
    EXPECT_EQ(t[1].f[1], 0.0) << "an undefined formant reads as none";
    std::remove(path.c_str());

    std::vector<FormantFrame> none;
    EXPECT_FALSE(readFormantTable(path, none)) << "missing file";
    {
        std::ofstream out(path);
        out << "time(s)\tintensity\tF1(Hz)\tF2(Hz)\tF3(Hz)\n";
    }
    EXPECT_FALSE(readFormantTable(path, none)) << "header only";
    std::remove(path.c_str());
}

} // namespace
} // namespace zelvar::voicetools
