/*
 * Draws spectra as 32-bit BMP files with one column per frame and four rows per bin, bin 0 at the
 * bottom. The pixels gather in memory in a Picture and reach the disk in one write at the end. The
 * voice form of logPic narrows the frame range and hands over to the other form, which decodes
 * each frame and colours its bins through getComplexColor; logSpectrumOutput does the same for a
 * block of plain floats and adds labels.
 */
#include "singer/compiler/log_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace acme {

namespace {

class Picture {
public:
    Picture(int width, int height)
        : width_(width), height_(height),
          pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0u) {}
    void set(int column, int row, uint32_t colour) {
        if (column >= 0 && column < width_ && row >= 0 && row < height_)
            pixels_[static_cast<size_t>(row) * static_cast<size_t>(width_) +
                    static_cast<size_t>(column)] = colour;
    }
    bool write(const std::string& path) const;

private:
    int width_, height_;
    std::vector<uint32_t> pixels_;
};

void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

bool Picture::write(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const uint32_t pixelBytes = 4u * static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_);
    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + pixelBytes);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, static_cast<uint32_t>(width_));
    put32(header + 22, static_cast<uint32_t>(height_));
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, pixelBytes);
    put32(header + 38, 2834);
    put32(header + 42, 2834);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // Four bytes a pixel make each row a multiple of four, so BMP's row padding is not needed. The
    // positive height in the header means that rows are stored bottom first, hence the loop
    // downwards.
    std::vector<unsigned char> row(static_cast<size_t>(width_) * 4);
    for (int r = height_ - 1; r >= 0 && ok; --r) {
        for (int c = 0; c < width_; ++c)
            put32(row.data() + 4 * c, pixels_[static_cast<size_t>(r) * static_cast<size_t>(width_) +
                                              static_cast<size_t>(c)]);
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // fclose comes first so that the file is closed even after a failed write; its result also
    // catches data that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

// The n values of a frame, decoded from either storage form.
void decodeFrame(std::span<const unsigned char> waveData, size_t n, bool floatFrames,
                 const SpectralWaveCv2& frame, std::vector<float>& out) {
    // A frame reaching past the data stays all zero and is drawn black.
    out.assign(n, 0.0f);
    if (floatFrames) {
        const size_t at = size_t{frame.dataOffset} * 4;
        if (at + n * 4 <= waveData.size())
            std::memcpy(out.data(), waveData.data() + at, n * 4);
        return;
    }
    const size_t at = frame.dataOffset;
    // The byte form holds n signed bytes and then one float scale for every 32 of them: 576 bytes
    // for n = 512, where value 40 uses the second scale.
    if (at + n + n / 32 * 4 > waveData.size())
        return;
    const auto* bytes = reinterpret_cast<const int8_t*>(waveData.data() + at);
    for (size_t i = 0; i < n; ++i) {
        float scale;
        std::memcpy(&scale, waveData.data() + at + n + (i / 32) * 4, 4);
        out[i] = static_cast<float>(bytes[i]) * scale;
    }
}

} // namespace

uint32_t getComplexColor(float re, float im, bool grey) {
    const float m = std::sqrt(re * re + im * im);
    // 1.442695 turns the natural logarithm into base 2, so v is log2(96 * m) / 10 within 0 to 1. A
    // magnitude of 1/3 gives log2(32) / 10 = 0.5, and anything up to 1/96 is black.
    const float v = std::min(1.0f, std::log(std::max(1.0f, 96.0f * m)) * 1.442695f * 0.1f);
    if (grey) {
        const uint32_t g = static_cast<uint32_t>(std::floor(255.0f * v));
        return g * 0x010101u;
    }
    float p = m == 0.0f ? 0.0f : std::atan2(im, re) / 6.2831855f;
    p = std::clamp(p, -0.5f, 0.5f);
    float r, g, b;
    // The hue runs from red at 0 through yellow at 0.25 to green at 0.5, and the other way through
    // magenta at -0.125, blue at -0.25 and cyan at -0.375 to green at -0.5, so both ends meet.
    if (p >= 0.0f && p < 0.25f) {
        r = 1, g = 4 * p, b = 0;
    } else if (p >= 0.25f) {
        r = 1 - 4 * (p - 0.25f), g = 1, b = 0;
    } else if (p >= -0.125f) {
        r = 1, g = 0, b = -8 * p;
    } else if (p >= -0.25f) {
        r = 1 - 8 * (-0.125f - p), g = 0, b = 1;
    } else if (p >= -0.375f) {
        r = 0, g = 8 * (-0.25f - p), b = 1;
    } else {
        r = 0, g = 1, b = 1 - 8 * (-0.375f - p);
    }
    // Brings the hue to luma v by scaling it down or mixing in white. Red has 0.299, so v = 0.5
    // gives k = 0.201 / 0.701, about 0.287, and green and blue rise to that. When white is mixed
    // in, Y is below v and so below 1, which keeps the divisor above 0.
    const float Y = 0.299f * r + 0.587f * g + 0.114f * b;
    if (Y >= v) {
        const float k = Y > 0.0f ? v / Y : 0.0f;
        r *= k, g *= k, b *= k;
    } else {
        const float k = (v - Y) / (1.0f - Y);
        r = r * (1 - k) + k, g = g * (1 - k) + k, b = b * (1 - k) + k;
    }
    auto channel = [](float c) {
        return static_cast<uint32_t>(std::clamp(std::floor(255.0f * c), 0.0f, 255.0f));
    };
    return (channel(r) << 16) + (channel(g) << 8) + channel(b);
}

bool logPic(const SpectralAnalysisCv2& voice, const std::string& path, int first, int count) {
    first = std::max(first, 0);
    count = std::clamp(count, 0, std::max(0, static_cast<int>(voice.frames.size()) - first));
    return logPic(voice.frames.data() + first, static_cast<size_t>(count),
                  {voice.waveData.data(), voice.waveData.size()}, voice.waveDataSize,
                  voice.floatFrames, path);
}

bool logPic(const SpectralWaveCv2* frames, size_t frameCount,
            std::span<const unsigned char> waveData, uint32_t waveDataSize, bool floatFrames,
            const std::string& path) {
    const int n = static_cast<int>(waveDataSize);
    const int h = n / 2;
    const int count = static_cast<int>(frameCount);
    Picture picture(count + 100, 4 * h + 104);
    std::vector<float> values;
    double previousTime = 0.0;
    for (int i = 0; i < count; ++i) {
        const SpectralWaveCv2& frame = frames[i];
        decodeFrame(waveData, waveDataSize, floatFrames, frame, values);
        // Bins from k0 up are drawn grey: a pitch of 200 and a noise limit of 1000 give k0 = 20.
        // Without a pitch the whole column is grey.
        const float ratio = frame.pitch > 0.0f ? 4.0f * frame.noiseLimit / frame.pitch : 0.0f;
        const float k0 = std::floor(ratio + 0.5f);
        const int column = 50 + i;
        for (int k = 0; k <= h; ++k) {
            const float re = values[static_cast<size_t>(k)];
            // The first h + 1 values are real parts and the rest imaginary ones, starting with bin
            // 1 at h + 1; bins 0 and h have none.
            const float im = (k == 0 || k == h) ? 0.0f : values[static_cast<size_t>(h + k)];
            const uint32_t colour = getComplexColor(re, im, static_cast<float>(k) >= k0);
            for (int row = 4 * h + 50 - 4 * k; row <= 4 * h + 53 - 4 * k; ++row)
                picture.set(column, row, colour);
        }
        // A gap of more than 0.1 since the frame before gets a white tick above and below the
        // column.
        if (frame.time - previousTime > 0.1) {
            for (int row = 25; row <= 44; ++row)
                picture.set(column, row, 0xFFFFFFu);
            for (int row = 4 * h + 59; row <= 4 * h + 78; ++row)
                picture.set(column, row, 0xFFFFFFu);
        }
        previousTime = frame.time;
    }
    return picture.write(path);
}

bool logSpectrumOutput(const std::string& path, const float* spectra, const int* labels) {
    static constexpr uint16_t kFont[36] = {
        0x5555, 0x6BA4, 0x2E92, 0x4BAD, 0x49AE, 0x12EB, 0x3ACE, 0x39E4, 0x2BEA,
        0x388E, 0x1494, 0x49ED, 0x5B6A, 0x23EE, 0x72A7, 0x728E, 0x6FFD, 0x6B6D,
        0x6B4E, 0x2493, 0x125D, 0x2094, 0x5BFD, 0x2B6B, 0x62EB, 0x38A3, 0x2BE3,
        0x7497, 0x2092, 0x624E, 0x2B6A, 0x5B6F, 0x5B6B, 0x2B6D, 0x23EA, 0x628E};
    Picture picture(4196, 616);
    int previous = 0;
    for (int j = 0; j < 4096; ++j) {
        const float* s = spectra + static_cast<size_t>(j) * 256;
        for (int k = 0; k <= 128; ++k) {
            const float re = s[k] * 100.0f;
            const float im = (k == 0 || k == 128) ? 0.0f : s[128 + k] * 100.0f;
            const uint32_t colour = getComplexColor(re, im, false);
            for (int row = 562 - 4 * k; row <= 565 - 4 * k; ++row)
                picture.set(50 + j, row, colour);
        }
        // A label is drawn only where it changes, and a run of 0 at the start gets none.
        if (labels[j] != previous) {
            const uint16_t glyph = kFont[std::clamp(labels[j], 0, 35)];
            // Three bits make a row, with the lowest bits at the bottom and the highest bit of the
            // three at the left.
            for (int g = 0; g < 5; ++g)
                for (int bit = 0; bit < 3; ++bit)
                    if (glyph & (1u << (3 * g + 2 - bit)))
                        picture.set(50 + j + bit, 571 - g, 0xFFFFFFu);
        }
        previous = labels[j];
    }
    return picture.write(path);
}

} // namespace acme
