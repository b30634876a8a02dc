// Real recordings of the default voice, compiled by the second generation: the first generation
// reads that database, finds its diphones and reads its frames as the second generation does,
// and what it writes back the second generation reads again.
#include "db_fixture.h"

#include "cantovox/spectral_analysis.h"
#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"
#include "singer/spectral_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(DefaultVoiceDatabase, BothGenerationsReadTheCompiledVoice) {
    const fs::path recordings = fs::path(ZV_BUILD_DIR) / "data" / "voice";
    const char* names[] = {"cv_aa.zwav", "clusters_1.zwav"};
    for (const char* name : names)
        if (!fs::exists(recordings / name))
            GTEST_SKIP() << "no default voice recordings (festival) in the build";
    const fs::path folder = g1fixture::scratch("default_voice");
    fs::create_directories(folder);
    for (const char* name : names)
        fs::copy_file(recordings / name, folder / name, fs::copy_options::overwrite_existing);

    zelvar::engine::EngineHost engine;
    acme::SpectralAnalysisCv2 compiled;
    acme::CompileRunReport report;
    ASSERT_EQ(acme::compileVoiceFolder(folder.string(), engine.host(), compiled, {}, &report), 0)
        << report.error;
    ASSERT_TRUE(report.saved);
    ASSERT_GT(compiled.frames.size(), 1000u);

    acme::SpectralAnalysis ours;
    ASSERT_EQ(ours.loadSpectrumFile(report.databasePath), acme::SpectralAnalysis::kLoaded);
    EXPECT_EQ(ours.frames.size(), compiled.frames.size());
    EXPECT_EQ(ours.segmenter.phonemes.size(), compiled.segmenter.phonemes.size());
    EXPECT_EQ(ours.segmenter.diphones.size(), compiled.segmenter.segments.size());
    EXPECT_EQ(ours.waveData, compiled.waveData);

    // Every recorded diphone is found again in the context it was recorded in, or a better one.
    int diphones = 0;
    for (const auto& [key, info] : compiled.segmenter.segments) {
        if (key.first == key.second)
            continue; // a loop record of the second generation
        acme::ContextKey context;
        const acme::PhonemeKey pause{zelvar::makePhonemeCode("#"), 0};
        context.keys[acme::ContextKey::kBeforePrevious] =
            info.leftContext.id == -1 ? pause : info.leftContext;
        context.keys[acme::ContextKey::kPrevious] = key.first;
        context.keys[acme::ContextKey::kCurrent] = key.second;
        context.keys[acme::ContextKey::kNext] =
            info.rightContext.id == -1 ? pause : info.rightContext;
        context.keys[acme::ContextKey::kAfterNext] = pause;
        acme::PlayableSegment segment;
        ASSERT_TRUE(ours.getContextDiphone(context, segment, false));
        EXPECT_EQ(segment.isDiphone, 1);
        EXPECT_LT(segment.segment.start, segment.segment.end);
        ++diphones;
    }
    EXPECT_GT(diphones, 20);

    // The frames read the same through both generations' look-ups (linear, and cubic).
    for (const uint32_t mode : {1u, 2u}) {
        ours.waveInterpolationMode = mode;
        compiled.interpolationMode = mode;
        std::vector<float> a(512), b(512);
        int hintA = 0, hintB = 0;
        double worst = 0.0;
        for (double t = 0.0; t < ours.frames.back().time; t += 0.0173) {
            ours.getWave(t, 256, a.data(), hintA, false);
            compiled.getWave(t, 256, b.data(), hintB, false);
            EXPECT_FLOAT_EQ(ours.getPitch(t, hintA), compiled.getPitch(t, hintB));
            for (size_t k = 0; k < a.size(); ++k)
                worst = std::max(worst,
                                 std::fabs(double(a[k]) - b[k]) / (1.0 + std::fabs(double(b[k]))));
        }
        EXPECT_LT(worst, 1e-4) << "mode " << mode;
    }

    // Written back in this generation's form and read by the second generation.
    ours.waveInterpolationMode = compiled.interpolationMode = 1;
    const std::string ourPath = g1fixture::scratch("default_voice_g1.qvrfmt");
    ASSERT_TRUE(ours.saveSpectrumFile(ourPath));
    acme::SpectralAnalysisCv2 back;
    ASSERT_EQ(back.loadSpectrumFile(ourPath), 1);
    EXPECT_EQ(back.frames.size(), compiled.frames.size());
    EXPECT_EQ(back.waveData, compiled.waveData);
    EXPECT_EQ(back.segmenter.segments.size(), compiled.segmenter.segments.size());
    EXPECT_EQ(back.reserved88, compiled.reserved88);
}

} // namespace
