/*
 * Takes one plugin instance from loading through initialization, DSP info, block linking and
 * start, then processes event blocks on demand. Setup failures in the constructor throw, while
 * later steps report through gtest. The query methods read the plugin's current output list, so
 * they describe the latest run.
 */
#include "sequencer_host.h"

#include <gtest/gtest.h>

#include "phonetics/cmu_dict_reader.h"

namespace lyrebind_test {

using namespace zelvar::engine;
using zelvar::VIMOPluginSDK::DSPInfo;
using zelvar::VIMOPluginSDK::HDMIDIEvents;

std::string modulePath() {
    return std::string(ZV_BUILD_DIR) + "/plugins/Lyrebind.so";
}
std::string tinyDictionary() {
    return std::string(ZV_SOURCE_DIR) + "/tests/lyrebind/data/tiny.dict";
}

SequencerHost::SequencerHost(BlockStore* sharedStore) {
    std::string error;
    module = PluginModule::load(modulePath(), error);
    if (!module)
        throw std::runtime_error(error);
    // A private store is made only when none is passed in; a shared one stays the caller's and
    // must outlive this host's use of it.
    if (sharedStore == nullptr)
        ownStore = std::make_unique<BlockStore>();
    store = sharedStore ? sharedStore : ownStore.get();
    plugin = PluginInstance::create(*module, host, error);
    if (!plugin)
        throw std::runtime_error(error);
}

int32_t SequencerHost::init(const char* initString) {
    return plugin->initialize(initString);
}

void SequencerHost::link(double sampleRate, int blockSize) {
    std::string error;
    // A failed ASSERT returns from this function only: the remaining steps are skipped, but the
    // calling test carries on.
    ASSERT_TRUE(plugin->setDSPInfo(DSPInfo::make(sampleRate, blockSize), error)) << error;
    ASSERT_TRUE(plugin->linkBlocks(*store, error)) << error;
    ASSERT_TRUE(plugin->start(error)) << error;
}

void SequencerHost::open(const std::string& suffix) {
    // The suffix is joined straight to the dictionary path, so it must bring its own separator.
    ASSERT_EQ(init((tinyDictionary() + suffix).c_str()), 1);
    link();
}

void SequencerHost::edit(int32_t type, const std::string& text) {
    std::string error;
    ASSERT_TRUE(store->editText(type, text, error)) << error;
}

void SequencerHost::requestBits(int32_t type, int line, int32_t bits) {
    LyrebindTData* t = store->text(type);
    // The line is stored before the bits are posted, so the request never precedes its argument.
    // It keeps eight bits: 256 would become 0.
    t->requestedLine = static_cast<uint8_t>(line);
    t->postRequest(bits);
}

const HDMIDIEvents& SequencerHost::run(const std::vector<HDMIDIEvent>& events, int frames,
                                       bool playing) {
    SyncInfo sync;
    sync.playing = playing ? 1 : 0;
    EXPECT_TRUE(plugin->process(frames, events.data(), events.size(), sync));
    return plugin->output();
}

std::vector<float> SequencerHost::values(int controller) const {
    std::vector<float> v;
    const HDMIDIEvents& out = plugin->output();
    for (uint64_t i = 0; i < out.size(); ++i) {
        if (out.events[i].status == 176 && out.events[i].number == controller)
            v.push_back(out.events[i].value);
    }
    return v;
}

float SequencerHost::last(int controller) const {
    const std::vector<float> v = values(controller);
    // NaN equals nothing, so an equality check fails when the controller is absent, where 0 could
    // pass for a real value.
    return v.empty() ? NAN : v.back();
}

// Values are ignored: count(144, 60) includes a note-on with value 0.
int SequencerHost::count(int status, int number) const {
    int n = 0;
    const HDMIDIEvents& out = plugin->output();
    for (uint64_t i = 0; i < out.size(); ++i) {
        if (out.events[i].status == status && out.events[i].number == number)
            ++n;
    }
    return n;
}

zelvar::LineSyllableInfo readerRanges(const char* line) {
    zelvar::CMUDictReader reader;
    EXPECT_TRUE(reader.open(tinyDictionary()));
    zelvar::PhonemeSyllables syllables;
    zelvar::LineSyllableInfo ranges;
    reader.parseLine(line, syllables, nullptr, &ranges);
    return ranges;
}

// An empty list also gives true.
bool allFinite(const HDMIDIEvents& events) {
    for (uint64_t i = 0; i < events.size(); ++i) {
        if (!std::isfinite(events.events[i].value))
            return false;
    }
    return true;
}

} // namespace lyrebind_test
