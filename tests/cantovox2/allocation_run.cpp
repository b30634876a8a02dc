/*
 * Renders a performance through a voice router and checks that the rendering made no heap call.
 * The phoneme table, the router, the output buffer and the event blocks are set up on the calling
 * thread; only the render loop runs inside the counter, on a fresh thread. A second function,
 * separate from the performance, compiles a small voice from recordings and hands out its path.
 */
#include "allocation_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "phonetics/phoneme.h"
#include "platform/engine/block_store.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/voice_router.h"
#include "tests/support/counting_allocator.h"

namespace singer_test {
namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;

// Line 0: "mA li nu" in the shared table, as the sequencer would have written it.
void fillTable(blocks::LyrebindPData& t) {
    const char* syllables[][2] = {{"m", "A"}, {"l", "i"}, {"n", "u"}};
    uint16_t n = 0;
    // Gives six records in singing order, with s numbering the syllable each belongs to: 0, 0, 1,
    // 1, 2, 2.
    for (uint8_t s = 0; s < 3; ++s)
        for (const char* p : syllables[s])
            t.records[n++] = blocks::Phoneme{zelvar::makePhonemeCode(p), 0, 0, s, 0};
    t.count = n;
    for (uint16_t& start : t.lineStarts)
        start = n;
    t.lineStarts[0] = 0;
}

sdk::HDMIDIEvents events(std::initializer_list<sdk::HDMIDIEvent> list) {
    sdk::HDMIDIEvents e;
    for (const auto& x : list)
        e.push(x);
    return e;
}

} // namespace

void expectSingingAllocatesNothing(Singer& singer, const std::string& voicePath) {
    // As in a host with many libraries, every key the module made lies past each thread's first
    // block of 32, where a value costs a heap call on the thread's first use.
    ASSERT_GE(nextThreadKey(), 32u);
    // The store is declared before the router, which holds a pointer to its table, and so outlives
    // it.
    zelvar::engine::BlockStore store;
    fillTable(*store.table());
    zelvar::engine::VoiceRouter router(*singer.instance, 48000.0, 256, store.table());
    std::vector<float> out(256);
    std::string error;
    // Every block's events are made before counting starts.
    auto start = std::make_unique<sdk::HDMIDIEvents>(events({
        {sdk::kController, 1203, 0.0f, 0},
        {sdk::kController, 1201, -3.0f, 0},
        {sdk::kNoteOn, 60, 1.0f, 5},
    }));
    auto release =
        std::make_unique<sdk::HDMIDIEvents>(events({{sdk::kController, 1203, 0.5f, 100}}));
    auto next = std::make_unique<sdk::HDMIDIEvents>(events({
        {sdk::kController, 1203, 1.0f, 10},
        {sdk::kController, 1201, 2.0f, 10},
        {sdk::kNoteOn, 64, 1.0f, 50}, // a second voice
    }));
    auto stop = std::make_unique<sdk::HDMIDIEvents>(events({
        {sdk::kNoteOff, 60, 0.0f, 30},
        {sdk::kNoteOff, 64, 0.0f, 200},
    }));
    auto quiet = std::make_unique<sdk::HDMIDIEvents>();

    // A phrase is 104 blocks (four with events, 100 quiet), so three make 312. Later phrases start
    // right after the stop block, with no quiet block between. A failed assertion leaves only this
    // lambda; the checks below it still run.
    const long calls = heapCallsOnFreshThread([&] {
        for (int phrase = 0; phrase < 3; ++phrase) {
            ASSERT_TRUE(router.renderBlock(*start, 256, out.data(), error)) << error;
            for (int b = 0; b < 40; ++b)
                ASSERT_TRUE(router.renderBlock(*quiet, 256, out.data(), error)) << error;
            ASSERT_TRUE(router.renderBlock(*release, 256, out.data(), error)) << error;
            for (int b = 0; b < 20; ++b)
                ASSERT_TRUE(router.renderBlock(*quiet, 256, out.data(), error)) << error;
            ASSERT_TRUE(router.renderBlock(*next, 256, out.data(), error)) << error;
            for (int b = 0; b < 40; ++b)
                ASSERT_TRUE(router.renderBlock(*quiet, 256, out.data(), error)) << error;
            ASSERT_TRUE(router.renderBlock(*stop, 256, out.data(), error)) << error;
        }
    });
    EXPECT_EQ(calls, 0) << voicePath;
    // A count of zero would also come from a router that sang nothing, so this shows that two
    // voices did overlap.
    EXPECT_EQ(router.peakVoices(), 2);
}

const std::string& compiledDefaultVoicePath() {
    // The compile runs on the first call only; later calls get the same path, or the same empty
    // string if it failed.
    static const std::string path = []() -> std::string {
        namespace fs = std::filesystem;
        const fs::path recordings = fs::path(ZV_BUILD_DIR) / "data" / "voice";
        const fs::path folder = fs::path(scratchDir()) / "default_voice";
        fs::create_directories(folder);
        for (const char* name : {"cv_aa.zwav", "cv_iy.zwav", "cv_uw.zwav"}) {
            if (!fs::exists(recordings / name))
                return {};
            // Without the overwrite option the copy would throw when the folder still holds a file
            // of that name.
            fs::copy_file(recordings / name, folder / name, fs::copy_options::overwrite_existing);
        }
        std::ostringstream out, err;
        if (zelvar::engine::runVimo({"compile", "--quiet", folder.string()}, out, err) != 0) {
            ADD_FAILURE() << "vimo compile: " << err.str();
            return {};
        }
        return (folder / "voice_db.qvrfmt").string();
    }();
    return path;
}

} // namespace singer_test
