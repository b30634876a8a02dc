// `vimo speak --voice Amber`: the module builds the MacinTalk voice and speaks English text
// through its reader program at the host's rate, low rates included.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/commands/command.h"

namespace {

const std::string kDir = std::string(ZV_BUILD_DIR) + "/amber_speak_test";

TEST(AmberSpeak, SpeaksEnglishAtTheAskedRate) {
    std::system(("mkdir -p " + kDir).c_str());
    for (const int rate : {48000, 44100, 22050, 11025}) {
        const std::string path = kDir + "/amber" + std::to_string(rate) + ".wav";
        std::ostringstream out, err;
        const int status =
            zelvar::engine::runVimo({"speak", "--voice", "Amber", "--rate", std::to_string(rate),
                                     "--out", path, "Hello, this is Amber speaking.", "[/HEHLOW]"},
                                    out, err);
        ASSERT_EQ(status, 0) << err.str();
        EXPECT_NE(out.str().find("2 lines"), std::string::npos) << out.str();
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.samplerate, rate);
        std::vector<float> s(static_cast<size_t>(info.frames));
        sf_readf_float(f, s.data(), info.frames);
        sf_close(f);
        // About two seconds of speech for the sentence and half a second for the word.
        EXPECT_GT(info.frames, 2 * rate);
        EXPECT_LT(info.frames, 8 * rate);
        double energy = 0;
        float peak = 0;
        for (float x : s) {
            energy += static_cast<double>(x) * x;
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(energy / static_cast<double>(s.size()), 1e-4) << rate;
        EXPECT_LE(peak, 128.0f / 1024.0f + 0.02f); // the render loop's full scale
    }
}

} // namespace
