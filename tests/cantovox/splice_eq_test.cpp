// The splice equalisation the first generation builds per diphone: the loop side compares the
// diphone's end with the loop's start and is scaled by 0.7, the start side compares the first
// phoneme's loop with the diphone's start and is scaled by 0.8, each ratio held between
// spliceGainMin and spliceGainMax.
#include <gtest/gtest.h>

#include "cantovox/spectral_analysis.h"
#include "phonetics/phoneme.h"

#include <cstring>
#include <vector>

namespace {

using acme::PhonemeInfo;
using acme::PhonemeKey;
using acme::SegmentInfo;
using acme::SegmentKey;

// Frames every 10 ms with a flat spectrum at one level per region: the first phoneme's loop
// [0, 0.5), the diphone [0.5, 1), the second phoneme's loop [1, 1.5).
void buildVoice(acme::SpectralAnalysis& db, float first, float diphone, float second) {
    db.floatFrames = 1;
    db.waveDataSize = 512;
    for (int j = 0; j < 150; ++j) {
        const double t = 0.005 + 0.01 * j;
        const float level = t < 0.5 ? first : t < 1.0 ? diphone : second;
        std::vector<float> values(512, 0.0f);
        std::fill(values.begin(), values.begin() + 257, level);
        acme::SpectralWave w;
        w.time = t;
        w.pitch = 200.0f;
        w.dataOffset = static_cast<int32_t>(db.waveData.size() / sizeof(float));
        db.frames.push_back(w);
        const size_t at = db.waveData.size();
        db.waveData.resize(at + 512 * sizeof(float));
        std::memcpy(db.waveData.data() + at, values.data(), 512 * sizeof(float));
    }
    const PhonemeKey a(zelvar::makePhonemeCode("A"), 0), i(zelvar::makePhonemeCode("i"), 0);
    PhonemeInfo pa, pi;
    pa.substitute = a;
    pa.loopStart = 0.0;
    pa.loopEnd = 0.5;
    pi.substitute = i;
    pi.loopStart = 1.0;
    pi.loopEnd = 1.5;
    ASSERT_TRUE(db.segmenter.insertPhoneme(a, pa, "A", nullptr));
    ASSERT_TRUE(db.segmenter.insertPhoneme(i, pi, "i", nullptr));
    SegmentInfo d;
    d.source = SegmentKey(a, i);
    d.start = 0.5;
    d.end = 1.0;
    db.segmenter.diphones.emplace(SegmentKey(a, i), d);
    db.segmenter.createFallbackMap();
}

TEST(SpliceEq, LoopSideSevenTenthsStartSideEightTenths) {
    const struct {
        float first, diphone, second;
        float startGain, loopGain; // 0.8 × clamp(first / diphone), 0.7 × clamp(diphone / second)
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 0.8f, 0.7f},
        {2.0f, 1.0f, 0.5f, 1.6f, 1.4f},
        {0.5f, 1.0f, 4.0f, 0.4f, 0.175f},
        {100.0f, 1.0f, 1000.0f, 8.0f, 0.07f}, // held at spliceGainMax 10 and spliceGainMin 0.1
    };
    for (const auto& c : cases) {
        acme::SpectralAnalysis db;
        buildVoice(db, c.first, c.diphone, c.second);
        db.spliceMode = 1;
        db.generateSpectrumEq();
        ASSERT_EQ(db.segmenter.diphones.size(), 1u);
        const SegmentInfo& d = db.segmenter.diphones.begin()->second;
        ASSERT_NE(d.startEq, nullptr);
        ASSERT_NE(d.loopEq, nullptr);
        for (int k : {0, 1, 100, 255, 256, 257, 511}) {
            EXPECT_NEAR(d.startEq[k], c.startGain, 1e-4f) << c.first << " bin " << k;
            EXPECT_NEAR(d.loopEq[k], c.loopGain, 1e-4f) << c.second << " bin " << k;
        }
    }
}

} // namespace
