/*
 * Ties each plugin object to the record the engine calls through and gives the base classes their
 * default behaviour. The constructors set the entry pointers and the back pointer, so the record
 * is filled before a module hands it out. A source plugin starts without a host and gets it later.
 */
#include "sdk/plugin.h"

#include "sdk/source_plugin.h"

namespace zelvar::VIMOPluginSDK {

Plugin::Plugin(Host* h, PluginKind k) : host(h), kind_(k) {
    pluginStruct.dispatch = &plugin_dispatch1;
    pluginStruct.process = &plugin_process;
    pluginStruct.plugin = this;
}

int32_t Plugin::getHostSDKVersion() const {
    if (host == nullptr || host->callback == nullptr)
        return kSDKVersion;
    // Stays 0 if the callback writes nothing.
    int32_t version = 0;
    host->callback(host, kHostGetSDKVersion, 0, &version);
    return version;
}

void EffectPlugin::setDSPInfo(const DSPInfo* info) {
    if (info == nullptr)
        return;
    dspInfo.sampleRate = info->sampleRate;
    dspInfo.sampleRateInt = info->sampleRateInt;
    dspInfo.samplePeriod = info->samplePeriod;
    dspInfo.blockSize = info->blockSize;
    dspInfo.blockPeriod = info->blockPeriod;
    dspInfo.inverseBlockSize = info->inverseBlockSize;
    // Engine memory may hold any byte in a flag: read it as a byte, store 0 or 1.
    const auto* flagBytes = reinterpret_cast<const unsigned char*>(info->flags);
    for (int i = 0; i < 5; ++i)
        dspInfo.flags[i] = flagBytes[i] != 0;
}

void EffectPlugin::getLatency(LatencyInfo* info, int32_t* count) {
    // The count is written even when the latency record is null, so it can be asked for alone.
    if (count)
        *count = 1;
    if (info == nullptr)
        return;
    info->firstLatency = firstLatency;
    info->secondLatency = secondLatency;
}

void EffectPlugin::setCustomDataLink(const CustomDataLink*) {}

SourcePlugin::SourcePlugin() : Plugin(nullptr, kSourcePlugin) {
    // Effect and instrument constructors leave this entry null.
    pluginStruct.render = &plugin_render;
}

void SourcePlugin::startSession(RenderingSession*, const char*) {}

// A derived class must override this pure virtual but may call the body, which writes no samples
// and reports success.
bool SourcePlugin::render(RenderingSession*, int32_t) {
    return true;
}

} // namespace zelvar::VIMOPluginSDK
