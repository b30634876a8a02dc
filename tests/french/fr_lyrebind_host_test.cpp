// A French lyric line reaches the phoneme table through the host: "vimo lyrebind" with the
// Lyrebind module and a French dictionary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/commands/command.h"

namespace {

namespace fs = std::filesystem;

TEST(FrLyrebindHost, FrenchLinesReachThePhonemeTable) {
    const fs::path dir = fs::temp_directory_path() / ("fr_lyrebind_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "lyrics.txt") << "les amis\nl'homme 71\n";
    std::ofstream(dir / "notes.txt") << "0.0 on 60 0.8\n0.4 off 60\n0.5 on 62\n1.0 end\n";
    std::ostringstream out, err;
    const int status = zelvar::engine::runVimo(
        {"lyrebind", std::string(ZV_BUILD_DIR) + "/plugins/Lyrebind.so", ZV_DICTFR_FIXTURE,
         (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
        out, err);
    EXPECT_EQ(status, 0) << err.str();
    const std::string text = out.str();
    // Table records per line, the phonetic text written back, then the events.
    for (const char* e : {"init: 1", "line 0 [0, 6): l e | z a | m i",
                          "line 1 [6, 18): l O m | s w a | s A*8 t | e | O*8 z",
                          "le za mi\nlOm swa sA~t e O~z", "0.0000 s  note-on 60 1"})
        EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
    fs::remove_all(dir);
}

} // namespace
