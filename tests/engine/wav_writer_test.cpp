// The commands' WAV writer converts to 16 bits itself: its files must hold, byte for byte, what
// libsndfile writes from the same floats with clipping on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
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

// Writes a short tone to path; finish's answer, its error in error.
bool writeTone(const std::string& path, std::string& error) {
    std::vector<float> tone(30000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    WavWriter writer;
    return writer.open(path, 16000, 1, error) && writer.write(tone.data(), tone.size()) &&
           writer.finish(error);
}

bool isCharDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A target that is a device, a pipe or a link is never replaced by the file: devices and pipes
// get the WAV written to them (libsndfile writes WAV only where it can seek, so it is made aside
// and copied), a link keeps pointing where it did. What cannot take a WAV is refused.
TEST(WavWriter, DevicesAndPipesAreWrittenToNeverReplaced) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(writeTone(dir.file("tone.wav"), error)) << error;
    const std::string tone = readAll(dir.file("tone.wav"));
    ASSERT_GT(tone.size(), 60000u);

    // Copies of /dev/null and /dev/full (only root may make them).
    if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
        ::mknod(dir.file("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
        EXPECT_TRUE(writeTone(dir.file("null"), error)) << error;
        EXPECT_TRUE(isCharDevice(dir.file("null")));
        EXPECT_FALSE(writeTone(dir.file("full"), error));
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        EXPECT_TRUE(isCharDevice(dir.file("full")));
    }

    // A FIFO with a reader gets the whole file, byte for byte.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    // A FIFO reads as ended while no writer has it open: this one holds it open until the
    // writer is done, so the drain cannot end before the writer has begun.
    const int holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<size_t>(n));
    });
    EXPECT_TRUE(writeTone(fifo, error)) << error;
    ::close(holder);
    drain.join();
    ::close(reader);
    EXPECT_EQ(received, tone);

    // A FIFO that nothing reads would stall the run: refused at once.
    EXPECT_FALSE(writeTone(fifo, error));
    EXPECT_NE(error.find("is a FIFO that nothing reads"), std::string::npos) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    EXPECT_FALSE(writeTone(dir.file(""), error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;

    // A link to a file: the file gets the WAV, the link stays, no temporary is left.
    std::ofstream(dir.file("earlier.wav")) << "earlier";
    ASSERT_EQ(::symlink(dir.file("earlier.wav").c_str(), dir.file("link.wav").c_str()), 0);
    ASSERT_TRUE(writeTone(dir.file("link.wav"), error)) << error;
    ASSERT_EQ(::lstat(dir.file("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readAll(dir.file("earlier.wav")), tone);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.file("")))
        ++entries;
    EXPECT_EQ(entries, ::access(dir.file("null").c_str(), F_OK) == 0 ? 6u : 4u);
}

} // namespace
} // namespace zelvar::engine
