// The Host record the engine hands every instance, and its answers to the host callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/engine/recording.h"
#include "sdk/host_audio_file.h"
#include "sdk/plugin_struct.h"

namespace zelvar::engine {

class EngineHost {
public:
    EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    VIMOPluginSDK::Host* host() { return &record_.host; }

    // The version opcode 5 reports (1906 unless a test wants an older engine).
    void setSDKVersion(int32_t v) { sdkVersion_ = v; }
    int32_t sdkVersion() const { return sdkVersion_; }

    // Opcodes 1 and 2: open a recording into the record, and release what opening delivered. The
    // engine's own lender serves them unless a test installs handlers of its own. Plugins may call
    // them from several threads at once for different records (the voice compiler's workers).
    using AudioFileHandler = std::function<void(VIMOPluginSDK::HostAudioFile*)>;
    void setAudioFileHandlers(AudioFileHandler open, AudioFileHandler release) {
        openAudio_ = std::move(open);
        releaseAudio_ = std::move(release);
    }

    RecordingLender& recordings() { return recordings_; }

    // Number of callback calls with an opcode the engine does not know.
    int unknownOpcodes() const { return unknownOpcodes_; }

private:
    // Plugins see only `host`; the engine finds itself again through `owner`.
    struct Record {
        VIMOPluginSDK::Host host;
        EngineHost* owner;
    };
    static intptr_t callback(VIMOPluginSDK::Host* host, int32_t opcode, int64_t arg, void* data);
    intptr_t answer(int32_t opcode, void* data);

    Record record_;
    int32_t sdkVersion_ = VIMOPluginSDK::kSDKVersion;
    AudioFileHandler openAudio_;
    AudioFileHandler releaseAudio_;
    RecordingLender recordings_;
    std::atomic<int> unknownOpcodes_{0};
};

} // namespace zelvar::engine
