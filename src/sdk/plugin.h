// Base classes of every plugin object: Plugin, EffectPlugin and InstrumentPlugin.
#pragma once

#include <cstdint>

#include "sdk/dsp_info.h"
#include "sdk/events.h"
#include "sdk/plugin_struct.h"

namespace zelvar::VIMOPluginSDK {

// Joins a C++ object to the plain record the engine holds. The record is a member and points back
// to its object, so a pointer from getPluginStruct is valid only while the object lives.
class Plugin {
public:
    // Virtual because deleteModuleInstance deletes derived objects through a Plugin pointer.
    virtual ~Plugin() = default;
    virtual int32_t initEx(const char* init, const char* extra) = 0;
    virtual void idle() {}

    PluginStruct* getPluginStruct() { return &pluginStruct; }
    // The engine's SDK version through host opcode 5; 1906 without a host.
    int32_t getHostSDKVersion() const;
    // Fixed by the base class: the dispatch entry checks it before reaching a kind's operations.
    PluginKind kind() const { return kind_; }

    // A copied record would still point back to the object it was copied from.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

protected:
    Plugin(Host* h, PluginKind k);

    // Null in a source plugin until setHost, so its constructor cannot call the engine.
    Host* host = nullptr;
    PluginStruct pluginStruct;

private:
    PluginKind kind_;
};

// Adds the operations that effects and instruments share. The port counts, capability mask and
// latencies start at 0, and derived classes set them for the getters and default methods to
// report.
class EffectPlugin : public Plugin {
public:
    explicit EffectPlugin(Host* h) : EffectPlugin(h, kEffectPlugin) {}

    virtual void start() {}
    virtual void stop() {}
    virtual void setDSPInfo(const DSPInfo* info);
    // True only when every requested bit is in the mask: with mask 5, request 4 passes, but
    // request 6 leaves 4 and fails. Request 0 always passes this default.
    virtual bool capableOf(uint32_t request) { return (request & capabilityMask) == request; }
    virtual bool getParameterDetails(ParameterDetails*) { return false; }
    // The default offers no channel configurations: it reports 0 and leaves the channel record
    // untouched.
    virtual void setIOConfig(ChannelInfo*, int32_t* count) {
        if (count)
            *count = 0;
    }
    virtual void getLatency(LatencyInfo* info, int32_t* count);
    virtual void getDefaults(HDMIDIEvents* events) = 0;
    virtual void process(float** audio, int32_t frames, const HDMIDIEvents* in, HDMIDIEvents* out,
                         const SyncInfo* sync) = 0;
    // Derived plugins may call this empty base.
    virtual void setCustomDataLink(const CustomDataLink* link) = 0;

    int32_t getNumAudioIns() const { return numAudioIns; }
    int32_t getNumAudioOuts() const { return numAudioOuts; }
    int32_t getNumMIDIIns() const { return numMIDIIns; }
    int32_t getNumMIDIOuts() const { return numMIDIOuts; }

protected:
    // Lets InstrumentPlugin pass its own kind, which cannot be changed after construction.
    EffectPlugin(Host* h, PluginKind k) : Plugin(h, k) {}

    DSPInfo dspInfo;
    uint32_t capabilityMask = 0;
    int32_t numAudioIns = 0;
    int32_t numAudioOuts = 0;
    int32_t numMIDIIns = 0;
    int32_t numMIDIOuts = 0;
    int32_t firstLatency = 0;
    int32_t secondLatency = 0;
};

class InstrumentPlugin : public EffectPlugin {
public:
    explicit InstrumentPlugin(Host* h) : EffectPlugin(h, kInstrumentPlugin) {}
    virtual void setInstrumentSlotSetting(const InstrumentSlotSetting* setting) = 0;
};

// The entries every PluginStruct points to.
void plugin_dispatch1(PluginStruct* plugin, PluginOpcodes1 opcode, void* data, int32_t* value);
void plugin_process(PluginStruct* plugin, float** audio, int32_t frames, const HDMIDIEvents* in,
                    HDMIDIEvents* out, const SyncInfo* sync);
int32_t plugin_render(PluginStruct* plugin, RenderingSession* session, int32_t frames);

} // namespace zelvar::VIMOPluginSDK
