// Recordings the engine decodes for plugins (host opcodes 1 and 2): a RIFF WAVE file whose
// labelled regions are a "cue " chunk plus a LIST/adtl list of "labl" texts and "ltxt" region
// lengths (purpose "rgn "). Samples are decoded to mono float by libsndfile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/host_audio_file.h"

namespace zelvar::engine {

// The largest recording file taken: the most a RIFF file can hold (its size field is 32 bits),
// over three hours of 24-bit stereo or 32-bit float mono at 96 kHz. Anything larger is not a
// RIFF WAVE file, and is refused before any of it is read.
constexpr uint64_t kLargestRecordingBytes = 0xFFFFFFFFull + 8;

// Float samples may go past full scale (1), but no real take goes past 8 (+18 dBFS); further
// out they are clamped, so that nothing the compiler derives from them overflows.
constexpr double kSampleLimit = 8.0;

struct Recording {
    double sampleRate = 0;
    std::vector<float> samples;                          // mono: channels averaged
    std::vector<VIMOPluginSDK::HostAudioRegion> regions; // sorted by start
    uint64_t clamped = 0; // samples (of any channel) that lay beyond kSampleLimit
};

// Reads the regions of a RIFF WAVE image; chunks are bounds-checked, unknown ones skipped, a
// label longer than 47 bytes is cut to fit. False with a reason when the image is not RIFF WAVE.
bool readRecordingRegions(const std::vector<uint8_t>& file,
                          std::vector<VIMOPluginSDK::HostAudioRegion>& regions, std::string& error);

// Decodes the samples and reads the regions of a recording file. Refuses a file larger than
// kLargestRecordingBytes and samples that are not finite (saying where); clamps samples beyond
// kSampleLimit. A refusal's reason is said of the recording, to follow "recording PATH ":
// "is damaged: ...", "is too large: ...".
bool loadRecording(const std::string& path, Recording& out, std::string& reason);

// Serves opcodes 1 and 2: lends each opened record its recording until the record is released.
// Plugins may open and release different records from several threads at once (the voice
// compiler decodes recordings on its workers); files are decoded outside the lock. The record's
// note says why an open failed, or how many samples were clamped.
class RecordingLender {
public:
    void open(VIMOPluginSDK::HostAudioFile* file);
    void release(VIMOPluginSDK::HostAudioFile* file);
    size_t openCount() const;
    std::string lastError() const;

private:
    mutable std::mutex lock_;
    std::map<VIMOPluginSDK::HostAudioFile*, std::unique_ptr<Recording>> lent_;
    std::string lastError_;
};

} // namespace zelvar::engine
