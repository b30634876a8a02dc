// The commands' WAV writer converts to 16 bits itself: its files must hold, byte for byte, what
// libsndfile writes from the same floats with clipping on.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "platform/engine/commands/wav_writer.h"

namespace zelvar::engine {
namespace {

using testing::ScratchDir;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libsndfile's own conversion of the floats, written the way the writer used to write them.
bool writeWithLibsndfile(const std::string& path, const std::vector<float>& samples, int channels) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && written;
}

// Values where a conversion goes wrong: rounding ties, the edges of full scale, just under a
// step of the kept top half, the non-finite, and a spread of ordinary samples.
std::vector<float> awkwardSamples() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            1.0f,
                            -1.0f,
                            std::nextafter(1.0f, 0.0f),
                            std::nextafter(1.0f, 2.0f),
                            std::nextafter(-1.0f, 0.0f),
                            std::nextafter(-1.0f, -2.0f),
                            32767.0f / 32768.0f,
                            32767.5f / 32768.0f,
                            -32767.5f / 32768.0f,
                            3.0f,
                            -3.0f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN()};
    for (int k = -40; k <= 40; ++k) {
        // Whole and half steps, and the 32-bit values either side of a step.
        for (float offset : {0.0f, 0.5f, -0.5f, 0.25f}) {
            v.push_back((static_cast<float>(k) + offset) / 32768.0f);
        }
        const float step = static_cast<float>(k) * 65536.0f;
        for (float d : {-0.75f, -0.5f, -0.25f, 0.25f, 0.5f}) {
            v.push_back((step + d) / 2147483648.0f);
        }
    }
    std::mt19937 random(34);
    std::uniform_real_distribution<float> loud(-1.2f, 1.2f), exponent(-30.0f, 0.0f);
    for (int i = 0; i < 20000; ++i) {
        v.push_back(loud(random));
        v.push_back((i % 2 ? 1.0f : -1.0f) * std::exp2(exponent(random)));
    }
    return v;
}

TEST(WavWriter, WritesTheBytesLibsndfileWrites) {
    const std::vector<float> samples = awkwardSamples();
    // Written whole, and in pieces of every size, some passing the buffer's end.
    for (auto [channels, whole] : {std::pair{1, true}, {1, false}, {2, true}, {2, false}}) {
        SCOPED_TRACE(std::to_string(channels) + (whole ? " whole" : " in pieces"));
        ScratchDir dir;
        const size_t frames = samples.size() / static_cast<size_t>(channels);
        ASSERT_TRUE(writeWithLibsndfile(dir.file("libsndfile.wav"), samples, channels));
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(dir.file("ours.wav"), 22050, channels, error)) << error;
        size_t at = 0;
        for (size_t piece = whole ? frames : 1; at < frames; piece = piece * 3 + 1) {
            const size_t n = std::min(piece, frames - at);
            ASSERT_TRUE(writer.write(samples.data() + at * static_cast<size_t>(channels), n));
            at += n;
        }
        ASSERT_TRUE(writer.finish(error)) << error;
        const std::string theirs = readAll(dir.file("libsndfile.wav"));
        const std::string ours = readAll(dir.file("ours.wav"));
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t i = 0; i < theirs.size(); ++i) {
            if (theirs[i] != ours[i]) {
                const size_t sample = (i - 44) / 2;
                ADD_FAILURE() << "first difference at byte " << i << ", the sample "
                              << samples[sample];
                break;
            }
        }
    }
}

TEST(WavWriter, CountsWhatWentPastFullScale) {
    ScratchDir dir;
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("clip.wav"), 48000, 1, error)) << error;
    std::vector<float> quiet(WavWriter::kBufferSamples + 5, 0.5f);
    ASSERT_TRUE(writer.write(quiet.data(), quiet.size()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float loud[] = {1.0f, 1.5f, nan, -2.25f, -1.0f, 0.0f, 0.5f, 0.25f, nan, 1.125f, 0.0f};
    ASSERT_TRUE(writer.write(loud, 11));
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(writer.clippedSamples(), 3u);
    EXPECT_EQ(writer.peak(), 2.25f);
    EXPECT_EQ(writer.frames(), quiet.size() + 11);
}

} // namespace
} // namespace zelvar::engine
