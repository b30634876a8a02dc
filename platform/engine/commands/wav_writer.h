// Streams what a command renders to a 16-bit WAV file with libsndfile, a buffer at a time, so
// a command's memory does not grow with the length of what it writes.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zelvar::engine {

class WavWriter {
public:
    // Samples gathered, already 16-bit, before they are handed to libsndfile: 64 KB, which it
    // writes in one call.
    static constexpr size_t kBufferSamples = 32768;

    WavWriter() = default;
    // A writer not finished removes its temporary file.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Opens a temporary file beside path for a plain PCM WAV (format 1, as every common reader
    // takes) of 16-bit samples. The temporary is also removed when the program is interrupted
    // (SIGINT, SIGTERM, SIGHUP) or killed by SIGBUS while it is open. Symbolic links are followed
    // one by one: the file the last one names is replaced or, where it is missing, made; the links
    // stay. A path that names a character device or a pipe (/dev/null, a FIFO with a reader) is
    // never replaced: the WAV is made in an unnamed temporary file and copied to it whole by
    // finish, since libsndfile writes WAV only where it can seek back to the header. A name under
    // /dev/fd, /proc/PID/fd or /dev/std* (or a link into one) is the descriptor it names, written
    // to the same way, and only when the run was given it open for writing: it is never renamed
    // over, nor is the file it leads to. Folders, block devices, sockets, terminals and FIFOs that
    // nobody reads are refused.
    //
    // When the WAV goes where standard output goes, descriptor 1 is pointed at the error stream
    // from then on, so that nothing else the run writes lands in the WAV stream.
    bool open(const std::string& path, long rate, int channels, std::string& error);
    // Interleaved frames. Samples beyond full scale are clipped (never wrapped round) and counted.
    // False once writing failed or the file would pass the 4 GB a WAV header can count; finish then
    // says why.
    bool write(const float* samples, size_t frames);
    // Writes what is buffered, closes and renames the file over path (or copies it to the device
    // or pipe).
    bool finish(std::string& error);

    // False once a write failed.
    bool ok() const { return !failed_; }
    size_t frames() const { return frames_; }
    // True when the WAV goes where standard output went: what the caller would print there
    // belongs on the error stream.
    bool toStandardOutput() const { return toStandardOutput_; }
    size_t clippedSamples() const { return clipped_; }
    float peak() const { return peak_; }
    // "N samples above full scale (peak P) were clipped", or "" when none were.
    std::string clipReport() const;

    // The 16-bit sample libsndfile writes for a float with clipping on: scaled to 32 bits, held to
    // their range, rounded to nearest even, the top 16 bits kept (so the 16-bit value is the
    // floor); NaN is -32768. Done here so a buffer converts in one
    // tight loop and goes to libsndfile as shorts it copies straight out.
    static short toPcm16(float sample);

private:
    static float convert(const float* from, short* to, size_t n);
    bool flush();
    void discard();
    bool copyToTarget(std::string& why);

    SNDFILE* file_ = nullptr;
    std::string path_, targetPath_, temporary_;
    int target_ = -1, spool_ = -1; // a device or pipe written to, and the unnamed file for it
    int channels_ = 1;
    int slot_ = -1; // the interrupt handler's record of the temporary
    std::vector<short> buffer_;
    size_t used_ = 0; // samples of buffer_ waiting to be written
    size_t frames_ = 0, maxFrames_ = 0, clipped_ = 0;
    float peak_ = 0.0f;
    bool failed_ = false, tooLong_ = false, toStandardOutput_ = false;
};

} // namespace zelvar::engine
