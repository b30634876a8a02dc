/*
 * Answers the requests a plugin sends back through the Host record it was given. The static
 * callback finds the EngineHost behind that record and passes the opcode on, and the reply is 0
 * when the request was served and -1 when it was not. Audio file requests go to an installed
 * handler or, without one, to the engine's own recording lender.
 */
#include "platform/engine/engine_host.h"

#include <cstddef>
#include <type_traits>

namespace zelvar::engine {

using namespace VIMOPluginSDK;

EngineHost::EngineHost() {
    record_.host.callback = &EngineHost::callback;
    record_.owner = this;
}

intptr_t EngineHost::callback(Host* host, int32_t opcode, int64_t, void* data) {
    // The cast below turns a Host* back into its Record, which holds only while host is the first
    // member of a standard-layout struct.
    static_assert(std::is_standard_layout_v<Record> && offsetof(Record, host) == 0);
    if (host == nullptr)
        return -1;
    return reinterpret_cast<Record*>(host)->owner->answer(opcode, data);
}

intptr_t EngineHost::answer(int32_t opcode, void* data) {
    switch (opcode) {
    case kHostGetSDKVersion:
        if (data == nullptr)
            return -1;
        *static_cast<int32_t*>(data) = sdkVersion_;
        return 0;
    case kHostOpenAudioFile: {
        auto* file = static_cast<HostAudioFile*>(data);
        if (file == nullptr)
            return -1;
        if (openAudio_) {
            openAudio_(file);
        } else {
            recordings_.open(file);
        }
        // Whoever served the request reports through the record's ok flag, since the handlers
        // return nothing.
        return file->ok ? 0 : -1;
    }
    case kHostReleaseAudioFile: {
        auto* file = static_cast<HostAudioFile*>(data);
        if (file == nullptr)
            return -1;
        if (releaseAudio_) {
            releaseAudio_(file);
        } else {
            recordings_.release(file);
        }
        return 0;
    }
    default:
        ++unknownOpcodes_;
        return -1;
    }
}

} // namespace zelvar::engine
