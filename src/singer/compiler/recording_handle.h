#pragma once
// The compiler's handle of one recording: the engine decodes the file and lends its samples and
// labelled regions through the host callback (opcode 1 opens, opcode 2 releases).

#include "sdk/host_audio_file.h"
#include "sdk/plugin_struct.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace acme {

using zelvar::VIMOPluginSDK::Host;
using zelvar::VIMOPluginSDK::HostAudioFile;
using zelvar::VIMOPluginSDK::HostAudioRegion;

struct PseudoHaf;
using HafOperation = bool (*)(PseudoHaf* handle);

struct PseudoHaf {
    uint32_t ok = 0;
    const char* path = nullptr;
    double sampleRate = 0.0;
    int64_t frameCount = 0;
    const float* samples = nullptr;
    int32_t regionCount = 0;
    const HostAudioRegion* regions = nullptr;
    HafOperation open = nullptr;
    HafOperation close = nullptr;
    Host* host = nullptr;
    HostAudioFile* record = nullptr;
};

// Opens the handle's recording through the host; true when the engine decoded it. The samples
// and regions are taken only from a successful answer, so a failed open never leaves pointers
// the engine freed at an earlier release.
bool hafOpen(PseudoHaf* handle);
// Releases the recording; the rate and frame count of the last open stay readable.
bool hafClose(PseudoHaf* handle);

// The engine's word on the record's last open (why it failed, what it changed), "" for none.
std::string engineNote(const HostAudioFile& record);
// Writes "Recording PATH NOTE" as a line of the log when note is not empty (log may be null).
void logRecordingNote(std::ostream* log, const std::string& path, const std::string& note);
// The same for the engine's word on the handle's last open.
void logEngineNote(std::ostream* log, const PseudoHaf& handle);

using zelvar::VIMOPluginSDK::kHostOpenAudioFile;
using zelvar::VIMOPluginSDK::kHostReleaseAudioFile;

} // namespace acme
