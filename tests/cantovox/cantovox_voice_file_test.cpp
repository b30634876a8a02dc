// Damaged databases: flipped bytes and cut-short files either load and sing or are refused,
// never read out of bounds.
#include <gtest/gtest.h>

#include "cantovox_host.h"
#include "voice_file_edit.h"

#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace singer_test;

// Writes damaged copies of two generated voices to one scratch file and loads each through the
// same singer, so a load may follow either a success or a refusal. A round must end in one of the
// five listed statuses. Status 1 leads on to three short renders whose samples must be finite, and
// the others end the round.
TEST(CantovoxVoiceFile, FlippedAndTruncatedDatabasesLoadOrFailCleanly) {
    std::vector<unsigned char> sources[2];
    const std::string paths[2] = {generatedVoicePath(), lpcVoicePath()};
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        sources[i].assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(sources[i].size(), 1000u);
    }
    Singer singer;
    std::mt19937 rng(20261217u);
    int loaded = 0, refused = 0;
    const std::string path = scratchDir() + "/damaged.qvrfmt";
    for (int round = 0; round < 120; ++round) {
        // A fresh copy each round keeps damage from piling up; even rounds take the first voice
        // and odd rounds the second, 60 each.
        auto bytes = sources[round % 2];
        voice_file_edit::damage(bytes, rng);
        // The unnamed stream closes at the end of this statement, so the bytes are on file before
        // the singer opens the path.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        cantovox_test::useFirstGeneration(singer, path);
        const int status = singer.status;
        ASSERT_TRUE(status == 1 || status == 6 || status == 7 || status == 8 || status == 11)
            << status;
        if (status != 1) {
            ++refused;
            continue;
        }
        ++loaded;
        for (const char* phoneme : {"A", "s", "m"}) {
            RenderRequest r;
            r.position = basePosition(phoneme);
            r.seconds = 0.05;
            for (float v : renderVoice(singer, r))
                ASSERT_TRUE(std::isfinite(v));
        }
    }
    // Without both counts the test could pass with every file refused, rendering nothing, or with
    // every file loaded.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
