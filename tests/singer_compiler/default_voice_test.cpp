// The pitch tracker on a recording of the default voice, against aubio's YIN tracker.
#include "singer/compiler/pitch_track.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace acme {
namespace {

// Tracks the pitch of one recording with calcPeriodTrack and compares it, at the times aubiopitch
// prints, with the pitch that tool finds in the same file. The test skips itself where the
// recording or the tool is missing. The handle only points at the samples vector, which therefore
// has to outlive the tracking. The differences are judged by their median and by the share of
// gross errors.
TEST(DefaultVoice, TrackerAgreesWithAubioOnARecording) {
    const std::string path = std::string(ZV_BUILD_DIR) + "/data/voice/cv_aa.zwav";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no default voice recordings (festival) in the build";
    if (std::system("command -v aubiopitch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "aubiopitch (aubio-tools) is not installed";

    // libsndfile wants the format field zero before it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> samples(static_cast<size_t>(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    PseudoHaf h;
    h.ok = 1;
    h.sampleRate = info.samplerate;
    h.samples = samples.data();
    h.frameCount = info.frames;
    std::vector<float> track;
    PitchTrackAnalysisCv2::calcPeriodTrack(h, track, 60, 300, 0.5);

    // aubio: YIN, one line "time pitch" per hop; 0 where it hears no pitch.
    const std::string cmd = "aubiopitch -p yin -H 160 -B 1024 -i '" + path + "' 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> cents;
    double t = 0, hz = 0;
    while (std::fscanf(p, "%lf %lf", &t, &hz) == 2) {
        // Keeps to the range given to the tracker, which also drops the 0 of unvoiced hops before
        // it can become a divisor.
        if (hz < 60 || hz > 300)
            continue;
        const float period = PitchTrackAnalysisCv2::getPeriod(static_cast<float>(t), track);
        // The period is in samples: at 16000 Hz a period of 80 is 200 Hz, which against 210 Hz
        // gives about -84 cents.
        cents.push_back(1200.0 * std::log2((info.samplerate / period) / hz));
    }
    pclose(p);
    // Also stops the test when the tool printed nothing, before the median and the share are taken
    // from an empty list.
    ASSERT_GT(cents.size(), 300u);
    std::vector<double> error(cents.size());
    std::transform(cents.begin(), cents.end(), error.begin(),
                   [](double c) { return std::fabs(c); });
    std::sort(error.begin(), error.end());
    const double gross = static_cast<double>(std::count_if(error.begin(), error.end(),
                                                           [](double c) { return c > 316.0; })) /
                         static_cast<double>(error.size()); // 316 cents: 20 %
    EXPECT_LT(error[error.size() / 2], 10.0);
    EXPECT_LT(gross, 0.10);
    std::printf("default voice cv_aa: %zu voiced frames, median %.2f cents, gross errors %.1f%%\n",
                error.size(), error[error.size() / 2], 100.0 * gross);
}

} // namespace
} // namespace acme
