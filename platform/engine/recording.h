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

struct Recording {
    double sampleRate = 0;
    std::vector<float> samples;                          // mono: channels averaged
    std::vector<VIMOPluginSDK::HostAudioRegion> regions; // sorted by start
};

// Reads the regions of a RIFF WAVE image; chunks are bounds-checked, unknown ones skipped, a
// label longer than 47 bytes is cut to fit. False with a reason when the image is not RIFF WAVE.
bool readRecordingRegions(const std::vector<uint8_t>& file,
                          std::vector<VIMOPluginSDK::HostAudioRegion>& regions, std::string& error);

// Decodes the samples and reads the regions of a recording file.
bool loadRecording(const std::string& path, Recording& out, std::string& error);

// Serves opcodes 1 and 2: lends each opened record its recording until the record is released.
// Plugins may open and release different records from several threads at once (the voice
// compiler decodes recordings on its workers); files are decoded outside the lock.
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
