// A voice whose initialisation failed part way keeps what it loaded but not what singing needs
// (crossfade table, glottal spectra): both generations must then render silence, never crash.
#include <gtest/gtest.h>

#include "cantovox/veltrane.h"
#include "cantovox2/cantovox2.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "singer_host.h"
#include "voice_file_edit.h"

#include <cmath>
#include <filesystem>
#include <functional>

namespace singer_test {
namespace {

namespace fs = std::filesystem;
using namespace zelvar::VIMOPluginSDK;
using zelvar::engine::SessionBuffer;

// A voice database whose third frame points far outside the wave data: the load keeps the
// frames it read and fails with 6.
std::string badFrameOffsetVoice() {
    using namespace voice_file_edit;
    auto chunks = chunksOf(readAll(generatedVoicePath()));
    forFrames(chunks, [](Chunk& f, int i) {
        if (i == 2)
            poke<uint32_t>(f.data, 8, 0x7FFFFFF0u);
    });
    const fs::path path = scratch("bad_frame_offset.qvrfmt");
    writeAll(path, fileOf(chunks));
    return path.string();
}

// A database whose frame 6 has a spectrum value that is not a number: refused with 6 after
// every frame was read.
std::string notANumberVoice() {
    using namespace voice_file_edit;
    auto chunks = chunksOf(readAll(generatedVoicePath()));
    poke<float>(first(chunks, "data")->data, frameFloatsAt(chunks, 6, true) + 4 * 3, NAN);
    const fs::path path = scratch("not_a_number.qvrfmt");
    writeAll(path, fileOf(chunks));
    return path.string();
}

// A folder of one real recording whose compiled database cannot be saved (a folder stands
// where the file goes): the compile keeps its frames and fails with 11.
std::string unsavableCompile() {
    const fs::path recording = fs::path(ZV_BUILD_DIR) / "data" / "voice" / "cv_aa.zwav";
    if (!fs::exists(recording))
        return {};
    const fs::path folder = fs::path(scratchDir()) / "unsavable";
    fs::create_directories(folder / "voice_db.qvrfmt" / "blocked");
    fs::copy_file(recording, folder / recording.filename(), fs::copy_options::overwrite_existing);
    return (folder / "*").string();
}

// Starts a voice on the failed instance and renders two blocks into a buffer filled with junk.
template <typename Plugin> void expectSilence(Plugin& singer) {
    SessionBuffer voice(256);
    voice.reset(48000.0, 220.0, nullptr);
    voice.prepareBlock();
    singer.startSession(voice.session(), nullptr);
    for (int block = 0; block < 2; ++block) {
        std::fill(voice.output(), voice.output() + 256, 5.0f);
        singer.render(voice.session(), 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(voice.output()[i], 0.0f) << "block " << block << " sample " << i;
    }
    singer.endSession(voice.session());
}

struct Case {
    const char* what;
    std::function<std::string()> init;
    int32_t status; // the failed load leaves frames behind: what made the render crash
};

const Case kCases[] = {
    {"database with a bad frame offset", badFrameOffsetVoice, 6},
    {"database holding a value that is not a number", notANumberVoice, 6},
    {"compile whose save fails", unsavableCompile, 11},
};

TEST(FailedInitialisation, SecondGenerationRendersSilence) {
    for (const Case& c : kCases) {
        const std::string init = c.init();
        if (init.empty())
            GTEST_SKIP() << "no default voice recordings in the build";
        zelvar::engine::EngineHost host;
        acme::Cantovox2 singer;
        singer.setHost(host.host());
        ASSERT_EQ(singer.initEx(init.c_str(), nullptr), c.status) << c.what;
        EXPECT_GE(singer.voice().frames.size(), 2u) << c.what;
        SCOPED_TRACE(c.what);
        expectSilence(singer);
    }
}

TEST(FailedInitialisation, FirstGenerationRendersSilence) {
    for (const Case& c : kCases) {
        const std::string init = c.init();
        if (init.empty())
            GTEST_SKIP() << "no default voice recordings in the build";
        zelvar::engine::EngineHost host;
        acme::Veltrane singer;
        singer.setHost(host.host());
        const int32_t status = singer.initEx(init.c_str(), nullptr);
        EXPECT_NE(status, 1) << c.what;
        SCOPED_TRACE(c.what);
        expectSilence(singer);
    }
}

// A good voice after a failed one sings again: the flag follows the latest initialisation.
TEST(FailedInitialisation, ALaterGoodInitialisationSings) {
    zelvar::engine::EngineHost host;
    acme::Cantovox2 singer;
    singer.setHost(host.host());
    ASSERT_EQ(singer.initEx(badFrameOffsetVoice().c_str(), nullptr), 6);
    ASSERT_EQ(singer.initEx(generatedVoicePath().c_str(), nullptr), 1);
    ASSERT_EQ(singer.initEx(badFrameOffsetVoice().c_str(), nullptr), 6);
    expectSilence(singer);
}

} // namespace
} // namespace singer_test
