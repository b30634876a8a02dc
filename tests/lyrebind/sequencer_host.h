// Test host for the Lyrebind module: loads build/plugins/Lyrebind.so through the engine stand-in,
// owns the three shared blocks and plays the editor's side, and runs event scripts block by block.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "phonetics/phoneme.h"
#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "sdk/custom_data.h"
#include "sdk/events.h"

namespace lyrebind_test {

using zelvar::Vimo::effect_plugin::LyrebindPData;
using zelvar::Vimo::effect_plugin::LyrebindTData;
using zelvar::VIMOPluginSDK::HDMIDIEvent;
using zelvar::VIMOPluginSDK::SyncInfo;

inline constexpr int32_t kLyric = zelvar::Vimo::effect_plugin::kLyricTextBlock;
inline constexpr int32_t kPhonetic = zelvar::Vimo::effect_plugin::kPhoneticTextBlock;

std::string modulePath();
std::string tinyDictionary();

inline HDMIDIEvent noteOn(int n, float v = 1.0f, int offset = 0) {
    return {144, n, v, offset};
}
inline HDMIDIEvent noteOff(int n, int offset = 0) {
    return {128, n, 0.0f, offset};
}
inline HDMIDIEvent cc(int n, float v, int offset = 0) {
    return {176, n, v, offset};
}
inline HDMIDIEvent program(int n, int offset = 0) {
    return {192, n, 0.0f, offset};
}

class SequencerHost {
public:
    // A loaded module with one instance; call init() and link() (or open()) before running blocks.
    explicit SequencerHost(zelvar::engine::BlockStore* sharedStore = nullptr);

    // initEx through opcode 19; the plugin's status.
    int32_t init(const char* initString);
    // DSP info, the three links and start.
    void link(double sampleRate = 44100.0, int blockSize = 256);
    // init with the tiny dictionary (plus suffix), link, start.
    void open(const std::string& suffix = "");

    // The editor's side: write a text and set its edited bit.
    void edit(int32_t type, const std::string& text);
    void requestBits(int32_t type, int line, int32_t bits);

    // One block of `frames` with these events; the output list afterwards.
    const zelvar::VIMOPluginSDK::HDMIDIEvents& run(const std::vector<HDMIDIEvent>& events = {},
                                                   int frames = 256, bool playing = false);
    // Controller values of one number in the last output, in order.
    std::vector<float> values(int controller) const;
    float last(int controller) const;
    int count(int status, int number) const;

    std::string text(int32_t type) { return std::string(store->text(type)->textView()); }
    LyrebindTData& block(int32_t type) { return *store->text(type); }
    LyrebindPData& table() { return *store->table(); }
    zelvar::engine::PluginInstance& instance() { return *plugin; }
    zelvar::engine::BlockStore& blocks() { return *store; }
    void destroy() { plugin.reset(); }

private:
    std::unique_ptr<zelvar::engine::PluginModule> module;
    zelvar::engine::EngineHost host;
    std::unique_ptr<zelvar::engine::BlockStore> ownStore;
    zelvar::engine::BlockStore* store;
    std::unique_ptr<zelvar::engine::PluginInstance> plugin;
};

// Syllable ranges the English reader gives a line with the tiny dictionary.
zelvar::LineSyllableInfo readerRanges(const char* line);

// True when every value of the list is finite.
bool allFinite(const zelvar::VIMOPluginSDK::HDMIDIEvents& events);

} // namespace lyrebind_test
