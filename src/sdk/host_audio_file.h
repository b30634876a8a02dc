// The record through which a plugin has the engine decode one recording (host opcodes 1 and 2).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvar::VIMOPluginSDK {

struct HostAudioRegion {
    uint64_t start = 0;  // first frame
    uint64_t length = 0; // frames
    char label[48] = {}; // NUL-terminated
};
static_assert(sizeof(HostAudioRegion) == 64);
static_assert(offsetof(HostAudioRegion, label) == 16);

// Zero-filled by the plugin, which sets the version and the path; the engine fills the rest and
// owns the samples and regions until the release call with the same record.
struct HostAudioFile {
    static constexpr size_t kNoteSize = 248;

    int32_t sdkVersion = 0;
    int32_t ok = 0;
    const char* path = nullptr;
    double sampleRate = 0;
    uint64_t unused24 = 0;
    const float* samples = nullptr;
    // The engine's word on the last open, NUL-terminated: why the recording was refused, or what
    // was changed in its samples. Cleared at every open and release; an engine with nothing to
    // say leaves it empty.
    char note[kNoteSize] = {};
    int64_t frameCount = 0;
    int32_t regionCount = 0;
    uint8_t unused300[44] = {};
    const HostAudioRegion* regions = nullptr;
};
static_assert(sizeof(HostAudioFile) == 352);
static_assert(offsetof(HostAudioFile, ok) == 4);
static_assert(offsetof(HostAudioFile, path) == 8);
static_assert(offsetof(HostAudioFile, sampleRate) == 16);
static_assert(offsetof(HostAudioFile, samples) == 32);
static_assert(offsetof(HostAudioFile, note) == 40);
static_assert(offsetof(HostAudioFile, frameCount) == 288);
static_assert(offsetof(HostAudioFile, regionCount) == 296);
static_assert(offsetof(HostAudioFile, regions) == 344);

} // namespace zelvar::VIMOPluginSDK
