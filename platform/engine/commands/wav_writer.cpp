#include "platform/engine/commands/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/whole_file.h"
#include "platform/engine/commands/out_target.h"
#include "platform/engine/commands/start_descriptors.h"

namespace zelvar::engine {

namespace {

// Rounds to the nearest whole number, ties to even, as lrintf does in the default rounding mode;
// on x86 as the one instruction, not a call into the maths library.
inline int roundToInt(float v) {
#if defined(__SSE2__)
    return _mm_cvt_ss2si(_mm_set_ss(v));
#else
    return static_cast<int>(std::lrintf(v));
#endif
}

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
    // SIGBUS too: a voice or dictionary cut short under its mapping ends the run with it.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGBUS}) {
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

// Opens for writing a target that exists and is not a regular file, or says why it is not
// written to; -1 then.
int openTarget(const std::string& path, const struct stat& st, std::string& why) {
    if (S_ISDIR(st.st_mode)) {
        why = "it is a folder";
        return -1;
    }
    if (S_ISBLK(st.st_mode)) {
        why = "it is a block device; a WAV file is not written onto a disk";
        return -1;
    }
    if (S_ISSOCK(st.st_mode)) {
        why = "it is a socket";
        return -1;
    }
    // Non-blocking, so that a FIFO nobody reads is refused instead of stalling the run.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ENXIO && S_ISFIFO(st.st_mode) ? "it is a FIFO that nothing reads"
                                                     : std::strerror(errno);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::isatty(fd))
        why = "it is a terminal; a WAV file is not written to it";
    else if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        why = std::strerror(errno);
    else
        return fd;
    ::close(fd);
    return -1;
}

// An unnamed file in the temporary folder: nothing is left behind whatever ends the program.
int unnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // File systems without unnamed files: a named one, removed at once.
    std::string name = dir + "/vimo-wav.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

// How a descriptor is called in a message.
std::string descriptorName(int fd) {
    switch (fd) {
    case 0:
        return "standard input";
    case 1:
        return "standard output";
    case 2:
        return "standard error";
    default:
        return "descriptor " + std::to_string(fd);
    }
}

// A copy of descriptor fd for writing the WAV to, or -1 with why set. Only a descriptor the run
// was given and that is open for writing is taken: one the run opened itself is some file it
// reads (a voice database that took the number of a closed standard output).
int takeDescriptor(int fd, std::string& why) {
    if (!openAtStart(fd)) {
        why = descriptorName(fd) + " is closed";
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat st {};
    if (flags < 0 || ::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    if ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR)
        why = descriptorName(fd) + " is not open for writing";
    else if (S_ISBLK(st.st_mode))
        why = "it is a block device; a WAV file is not written onto a disk";
    else if (::isatty(fd))
        why = "it is a terminal; a WAV file is not written to it";
    if (!why.empty())
        return -1;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        why = std::strerror(errno);
    return copy;
}

// Whether descriptor fd leads where standard output does.
bool sameAsStandardOutput(int fd) {
    struct stat a {};
    struct stat b {};
    return openAtStart(1) && ::fstat(1, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

WavWriter::~WavWriter() {
    discard();
}

void WavWriter::discard() {
    if (file_ != nullptr)
        sf_close(file_);
    file_ = nullptr;
    for (int* fd : {&target_, &spool_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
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
    toStandardOutput_ = false;
    const OutTarget where = findOutTarget(path);
    std::string why;
    int fd = -1;
    struct stat st {};
    if (where.kind == OutTarget::Refused) {
        error = "cannot write " + path + ": " + where.why;
        return false;
    }
    if (where.kind == OutTarget::Descriptor) {
        target_ = takeDescriptor(where.descriptor, why);
        if (target_ < 0) {
            error = "cannot write " + path + ": " + why;
            return false;
        }
        toStandardOutput_ = sameAsStandardOutput(target_);
        fd = spool_ = unnamedFile();
    } else if (::stat(where.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        target_ = openTarget(where.path, st, why);
        if (target_ < 0) {
            error = "cannot write " + path + ": " + why;
            return false;
        }
        fd = spool_ = unnamedFile();
    } else {
        // A new file where a dangling link points is made there, as the shell's ">" does.
        fd = createFileBeside(where.path, temporary_);
        if (fd >= 0)
            slot_ = remember(temporary_);
    }
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        discard();
        return false;
    }
    targetPath_ = where.path;
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The unnamed file stays open after libsndfile is done with it, to be copied.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, spool_ < 0 ? SF_TRUE : SF_FALSE);
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        discard();
        return false;
    }
    // The stream the WAV goes to carries nothing else: from here on what the run writes to
    // standard output (a plugin's log lines) goes to its error stream.
    if (toStandardOutput_)
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // The RIFF size word counts the 36 bytes of header after it and the data.
    maxFrames_ = (UINT32_MAX - 36) / (2 * static_cast<size_t>(channels));
    buffer_.assign(kBufferSamples, 0);
    used_ = 0;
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
    return static_cast<short>(roundToInt(v) >> 16);
}

// Converts n samples as toPcm16 does; returns the largest magnitude among them (NaN counts as
// none).
float WavWriter::convert(const float* from, short* to, size_t n) {
    size_t i = 0;
    float loudest = 0.0f;
#if defined(__SSE2__)
    // Four at a time. The rounding conversion turns NaN and the negative end into 0x80000000,
    // the value libsndfile keeps the top of; only the positive end needs holding.
    const __m128 scale = _mm_set1_ps(2147483648.0f);
    const __m128 top = _mm_set1_ps(2147483647.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i fullScale = _mm_set1_epi32(32767);
    __m128 most = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            const __m128 x = _mm_loadu_ps(from + i + 4 * h);
            // A NaN leaves `most` as it was: maxps returns its second operand then.
            most = _mm_max_ps(_mm_and_ps(x, magnitude), most);
            const __m128 v = _mm_mul_ps(x, scale);
            const __m128i held = _mm_castps_si128(_mm_cmpge_ps(v, top));
            const __m128i r = _mm_srai_epi32(_mm_cvtps_epi32(v), 16);
            halves[h] = _mm_or_si128(_mm_and_si128(held, fullScale), _mm_andnot_si128(held, r));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(halves[0], halves[1]));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, most);
    for (float l : lanes)
        loudest = l > loudest ? l : loudest;
#endif
    for (; i < n; ++i) {
        to[i] = toPcm16(from[i]);
        const float a = std::fabs(from[i]);
        loudest = a > loudest ? a : loudest;
    }
    return loudest;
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
        const size_t part = std::min(n - done, kBufferSamples - used_);
        const float* from = samples + done;
        // Clipping is rare: the samples are counted only when some went past full scale.
        if (convert(from, buffer_.data() + used_, part) > 1.0f) {
            for (size_t i = 0; i < part; ++i) {
                const float a = std::fabs(from[i]);
                if (a > 1.0f) {
                    ++clipped_;
                    if (a > peak_)
                        peak_ = a;
                }
            }
        }
        used_ += part;
        done += part;
        if (used_ == kBufferSamples && !flush())
            return false;
    }
    return true;
}

bool WavWriter::flush() {
    const sf_count_t count = static_cast<sf_count_t>(used_) / channels_;
    if (count > 0 && sf_writef_short(file_, buffer_.data(), count) != count)
        failed_ = true;
    used_ = 0;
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
    std::string why;
    const bool direct = target_ >= 0;
    if (tooLong_) {
        error = "the output would pass the 4 GB a WAV file can hold; " + path_ + " is not written";
    } else if (!flushed || closed != 0) {
        error = "writing " + path_ + " failed";
    } else if (direct && !copyToTarget(why)) {
        error = "writing " + path_ + " failed: " + why;
    } else if (!direct && std::rename(temporary_.c_str(), targetPath_.c_str()) != 0) {
        error = "writing " + path_ + " failed: " + std::strerror(errno);
    } else {
        temporary_.clear();
        forget(slot_);
        slot_ = -1;
        return true;
    }
    discard();
    return false;
}

bool WavWriter::copyToTarget(std::string& why) {
    if (::lseek(spool_, 0, SEEK_SET) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!copyAll(spool_, target_)) {
        why = std::strerror(errno);
        return false;
    }
    const int closed = ::close(target_);
    target_ = -1;
    if (closed != 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(spool_);
    spool_ = -1;
    return true;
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
