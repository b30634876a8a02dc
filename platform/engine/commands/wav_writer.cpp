#include "platform/engine/commands/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/whole_file.h"

namespace zelvar::engine {

namespace {

// Temporaries open at this moment, for the interrupt handler: plain arrays it can read without
// allocating or locking.
constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
char gTemporary[kSlots][kPathBytes];
std::atomic<bool> gUsed[kSlots];

extern "C" void removeTemporaries(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i].load())
            ::unlink(gTemporary[i]);
    }
    // Then end as the signal would have ended the program.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installHandler() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup) or handles itself stays theirs.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaries;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int remember(const std::string& path) {
    if (path.size() >= kPathBytes)
        return -1;
    installHandler();
    for (int i = 0; i < kSlots; ++i) {
        if (!gUsed[i].load()) {
            std::memcpy(gTemporary[i], path.c_str(), path.size() + 1);
            gUsed[i].store(true);
            return i;
        }
    }
    return -1;
}

void forget(int slot) {
    if (slot >= 0)
        gUsed[slot].store(false);
}

} // namespace

WavWriter::~WavWriter() {
    discard();
}

void WavWriter::discard() {
    if (file_ != nullptr)
        sf_close(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    forget(slot_);
    slot_ = -1;
}

bool WavWriter::open(const std::string& path, long rate, int channels, std::string& error) {
    discard();
    path_ = path;
    channels_ = channels;
    const int fd = createFileBeside(path, temporary_);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    slot_ = remember(temporary_);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        discard();
        return false;
    }
    // The RIFF size word counts the 36 bytes of header after it and the data.
    maxFrames_ = (UINT32_MAX - 36) / (2 * static_cast<size_t>(channels));
    buffer_.clear();
    buffer_.reserve(kBufferSamples);
    frames_ = clipped_ = 0;
    peak_ = 0.0f;
    failed_ = tooLong_ = false;
    return true;
}

short WavWriter::toPcm16(float sample) {
    // libsndfile's own steps: scaled to 32 bits, rounded, and the top half kept.
    const float v = sample * 2147483648.0f;
    if (v >= 2147483647.0f)
        return 32767;
    if (v <= -2147483648.0f)
        return -32768;
    if (v != v)
        return -32768; // as libsndfile's rounding leaves it
    return static_cast<short>(static_cast<int>(std::lrintf(v)) >> 16);
}

bool WavWriter::write(const float* samples, size_t frames) {
    if (failed_ || file_ == nullptr)
        return false;
    if (frames > maxFrames_ - frames_) {
        tooLong_ = failed_ = true;
        return false;
    }
    const size_t n = frames * static_cast<size_t>(channels_);
    frames_ += frames;
    size_t done = 0;
    while (done < n) {
        const size_t used = buffer_.size();
        const size_t part = std::min(n - done, kBufferSamples - used);
        buffer_.resize(used + part);
        short* to = buffer_.data() + used;
        const float* from = samples + done;
        float loudest = 0.0f;
        for (size_t i = 0; i < part; ++i) {
            to[i] = toPcm16(from[i]);
            loudest = std::max(loudest, std::fabs(from[i]));
        }
        // Clipping is rare: the samples are counted again only when some went past full scale.
        if (loudest > 1.0f) {
            for (size_t i = 0; i < part; ++i) {
                const float a = std::fabs(from[i]);
                if (a > 1.0f) {
                    ++clipped_;
                    if (a > peak_)
                        peak_ = a;
                }
            }
        }
        done += part;
        if (buffer_.size() == kBufferSamples && !flush())
            return false;
    }
    return true;
}

bool WavWriter::flush() {
    const sf_count_t count = static_cast<sf_count_t>(buffer_.size()) / channels_;
    if (count > 0 && sf_writef_short(file_, buffer_.data(), count) != count)
        failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool WavWriter::finish(std::string& error) {
    if (file_ == nullptr) {
        error = "writing " + path_ + " failed";
        return false;
    }
    const bool flushed = flush();
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (tooLong_) {
        error = "the output would pass the 4 GB a WAV file can hold; " + path_ + " is not written";
    } else if (!flushed || closed != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "writing " + path_ + " failed";
    } else {
        temporary_.clear();
        forget(slot_);
        slot_ = -1;
        return true;
    }
    discard();
    return false;
}

std::string WavWriter::clipReport() const {
    if (clipped_ == 0)
        return "";
    std::ostringstream m;
    m << clipped_ << " sample" << (clipped_ == 1 ? "" : "s") << " above full scale (peak " << peak_
      << ") were clipped";
    return m.str();
}

} // namespace zelvar::engine
