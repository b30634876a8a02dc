// One plugin instance, driven in the order plugins rely on:
//   effect and instrument: initialise (19), DSP info (2), one link (20) per listed block type,
//   start (8), process per block, stop (9), delete;
//   source: initialise, then per voice session start (11), render per block, session end (12).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_module.h"
#include "platform/engine/session_buffer.h"
#include "sdk/dsp_info.h"
#include "sdk/events.h"
#include "sdk/plugin_struct.h"

namespace zelvar::engine {

class PluginInstance {
public:
    // The longest processing block setDSPInfo accepts.
    static constexpr int kMaxBlockFrames = 1 << 16;

    // newInstance with the module's own id; null with a one-line reason when the module refuses
    // or hands back a record that is not a plugin of its kind.
    static std::unique_ptr<PluginInstance> create(const PluginModule& module, EngineHost& host,
                                                  std::string& error);
    // Stops a started instance, then deleteInstance.
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    VIMOPluginSDK::PluginKind kind() const { return module_.info().kind; }
    const PluginModule& module() const { return module_; }
    VIMOPluginSDK::PluginStruct* pluginStruct() { return ps_; }

    // Opcode 19; the plugin's status (1 is success).
    int32_t initialize(const char* init, const char* extra = nullptr);
    // Any opcode, as the engine's dispatch call; opcodes foreign to the kind are the frame's to
    // ignore.
    void dispatch(VIMOPluginSDK::PluginOpcodes1 opcode, void* data, int32_t* value);
    // An int32 query (opcodes 3 to 6).
    int32_t query(VIMOPluginSDK::PluginOpcodes1 opcode);

    // --- effect and instrument plugins ---
    bool setDSPInfo(const VIMOPluginSDK::DSPInfo& info, std::string& error);
    // Links the store's block of each type the module lists, in the listed order.
    bool linkBlocks(BlockStore& store, std::string& error);
    // Reads the port counts, makes the audio buffers for blocks of up to the DSP block size, start.
    bool start(std::string& error);
    // One block: the events (any order, offsets clamped into the block) are sorted by offset into
    // the input list, the output list is emptied, then plugin_process. Allocates nothing.
    bool process(int frames, const VIMOPluginSDK::HDMIDIEvent* events, size_t count,
                 const VIMOPluginSDK::SyncInfo& sync);
    void stop();
    bool started() const { return started_; }
    const VIMOPluginSDK::HDMIDIEvents& input() const { return *in_; }
    const VIMOPluginSDK::HDMIDIEvents& output() const { return *out_; }
    size_t droppedEvents() const { return dropped_; }
    float* audioChannel(int i) {
        return i >= 0 && i < static_cast<int>(channels_.size()) ? channels_[i] : nullptr;
    }
    int audioChannels() const { return static_cast<int>(channels_.size()); }

    // --- source plugins ---
    bool startSession(SessionBuffer& voice, const char* text, std::string& error);
    // Renders `frames` samples from `offset` in the voice's buffers.
    bool render(SessionBuffer& voice, int frames, std::string& error, int offset = 0);
    bool endSession(SessionBuffer& voice, std::string& error);

private:
    PluginInstance(const PluginModule& module, VIMOPluginSDK::PluginStruct* ps);
    bool isEffectKind() const { return kind() != VIMOPluginSDK::kSourcePlugin; }

    const PluginModule& module_;
    VIMOPluginSDK::PluginStruct* ps_;
    VIMOPluginSDK::DSPInfo dsp_;
    bool started_ = false;
    std::unique_ptr<VIMOPluginSDK::HDMIDIEvents> in_;
    std::unique_ptr<VIMOPluginSDK::HDMIDIEvents> out_;
    std::unique_ptr<VIMOPluginSDK::HDMIDIEvents> staged_; // events as given, before sorting
    std::vector<uint16_t> order_;
    std::vector<float> audio_;
    std::vector<float*> channels_;
    float* noChannels_[1] = {nullptr};
    size_t dropped_ = 0;
};

} // namespace zelvar::engine
