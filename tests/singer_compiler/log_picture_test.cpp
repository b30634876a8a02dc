// Analysis pictures: colours of single bins and the bitmap file.
#include "compiler_test_support.h"
#include "singer/compiler/log_picture.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace acme {
namespace {

using test_support::readFileBytes;

TEST(ComplexColor, BrightnessAndHue) {
    const float full = 2048.0f / 96.0f; // beyond ten octaves above 1/96
    struct Case {
        float re, im;
        bool grey;
        uint32_t colour;
    };
    const float redAtY = std::pow(2.0f, 2.99f) / 96.0f; // brightness 0.299, the luminance of red
    const Case cases[] = {
        {0.005f, 0.0f, false, 0x000000}, // below 1/96: black
        {full, 0.0f, false, 0xFFFFFF},   // phase 0 at full brightness blends to white
        {full, 0.0f, true, 0xFFFFFF},
        {0.0f, 0.0f, true, 0x000000},
        {std::pow(2.0f, 5.0f) / 96.0f, 0.0f, true, 0x7F7F7F}, // brightness 0.5 in grey
    };
    for (const Case& c : cases)
        EXPECT_EQ(getComplexColor(c.re, c.im, c.grey), c.colour) << c.re << " " << c.im;
    // Phase 0 at brightness 0.299, the luminance of red: red alone.
    const uint32_t red = getComplexColor(redAtY, 0.0f, false);
    EXPECT_EQ(red & 0xFFFF, 0u);
    EXPECT_GE(red >> 16, 0xFEu);
    // Phase 0.25 (a quarter turn) is yellow: red and green equal, no blue.
    const uint32_t yellow = getComplexColor(0.0f, 2.0f / 96.0f, false);
    EXPECT_EQ(yellow >> 16, (yellow >> 8) & 0xFF);
    EXPECT_EQ(yellow & 0xFF, 0u);
    EXPECT_GT(yellow, 0u);
    // Phase -0.25 is blue.
    const uint32_t blue = getComplexColor(0.0f, -2.0f / 96.0f, false);
    EXPECT_EQ(blue & 0xFFFF00, 0u);
    EXPECT_GT(blue, 0u);
}

uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(LogPicture, EmptyRecordingGivesABlackPictureOfTheBorder) {
    testing::ScratchFolder dir("pic_empty");
    SpectralAnalysisCv2 voice;
    const std::string path = dir / "a.zwav.log.bmp";
    ASSERT_TRUE(logPic(voice, path, 0, 0));
    const auto b = readFileBytes<std::vector<unsigned char>>(path);
    ASSERT_EQ(b.size(), 54u + 4u * 100u * 1128u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 100u);
    EXPECT_EQ(le32(b, 22), 1128u);
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), 32);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), 4u * 100u * 1128u);
    EXPECT_EQ(le32(b, 38), 2834u);
    EXPECT_EQ(le32(b, 42), 2834u);
    for (size_t i = 54; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
    // An ordinary tool knows it as a bitmap.
    std::FILE* p = popen(("file -b '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    if (read) {
        EXPECT_NE(std::string(line).find("PC bitmap"), std::string::npos) << line;
    }
}

TEST(LogPicture, FramesBinsGreyAboveTheNoiseLimitAndTicks) {
    testing::ScratchFolder dir("pic_frames");
    SpectralAnalysisCv2 voice;
    voice.floatFrames = true;
    voice.waveDataSize = 32; // 16 bins: height 4 * 16 + 104
    const float full = 2048.0f / 96.0f;
    for (int i = 0; i < 3; ++i) {
        SpectralWaveCv2 f;
        f.time = i == 2 ? 0.5 : 0.01 * i; // a jump before the third frame
        f.pitch = 100.0f;
        f.noiseLimit = 200.0f; // bins from 8 up are grey
        f.dataOffset = static_cast<uint32_t>(voice.waveData.size() / 4);
        std::vector<float> v(32, 0.0f);
        v[1] = full;      // bin 1, phase 0
        v[16 + 9] = full; // bin 9, a quarter turn, grey above the limit
        voice.waveData.insert(voice.waveData.end(), reinterpret_cast<unsigned char*>(v.data()),
                              reinterpret_cast<unsigned char*>(v.data() + 32));
        voice.frames.push_back(f);
    }
    const std::string path = dir / "p.bmp";
    ASSERT_TRUE(logPic(voice, path, 0, 3));
    const auto b = readFileBytes<std::vector<unsigned char>>(path);
    const int width = 103, height = 4 * 16 + 104;
    auto pixel = [&](int column, int row) {
        return le32(b, 54 + 4 * (static_cast<size_t>(height - 1 - row) * width + column));
    };
    const int h = 16;
    EXPECT_EQ(pixel(50, 4 * h + 50 - 4 * 1), 0xFFFFFFu);
    EXPECT_EQ(pixel(50, 4 * h + 53 - 4 * 9), 0xFFFFFFu); // grey at full brightness
    EXPECT_EQ(pixel(50, 4 * h + 50 - 4 * 2), 0u);
    // Ticks: not for the first two frames (times from 0 in steps of 0.01 s), then one.
    EXPECT_EQ(pixel(50, 30), 0u);
    EXPECT_EQ(pixel(51, 30), 0u);
    EXPECT_EQ(pixel(52, 30), 0xFFFFFFu);
    EXPECT_EQ(pixel(52, 4 * h + 60), 0xFFFFFFu);
    EXPECT_FALSE(logPic(voice, dir / "missing/p.bmp", 0, 3));
}

} // namespace
} // namespace acme
