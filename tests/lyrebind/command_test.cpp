// The vimo lyrebind command over lyric and note-script files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/commands/command.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

namespace fs = std::filesystem;

TEST(VimoLyrebind, PrintsTableTextAndEvents) {
    const fs::path dir =
        fs::temp_directory_path() / ("vimo_lyrebind_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "lyrics.txt") << "hello world\n[lA lA]\n";
    struct Case {
        const char* name;
        const char* script;
        int status;
        std::vector<const char*> expected; // in this order in the output (or the error line)
    };
    const Case cases[] = {
        {"notes and an edit",
         "0.0 cc 11 0.5  # swell\n0.0 on 60 0.8\n0.4 off 60\n0.5 on 62\n1.5 phonetic h@ loU "
         "wVld\\nlA lA\n"
         "1.6 on 60\n2.0 end\n",
         0,
         {"init: 1", "line 0 [0, 9): h @ | l o U | w @` l d", "line 1 [9, 13): l A | l A",
          "h@ loU w@`ld\nlA lA", "0.0000 s  note-on 60 1", "0.4000 s  cc 1203 0.5",
          "0.5000 s  cc 1203 1", "hello [wVld]\n[lA lA]", "1.6000 s  cc 1203 2\n"}},
        {"lyric edit, undo and a line request",
         "0.05 lyric [mi]\n0.1 cc 1250 1\n0.2 line 1\n0.3 on 60\n0.5 end\n",
         0,
         {"lyric text:\n[mi]\nphoneme table: 2 records", "phonetic text:\nmi\n",
          "lyric text:\nhello world\n[lA lA]\n\nphoneme table: 13 records",
          "0.3000 s  cc 1203 256\n"}},
        {"empty script converts", "", 0, {"phonetic text:\nh@ loU w@`ld\nlA lA"}},
        {"bad event", "0.0 strum 60\n", 1, {"vimo: note script line 1: unknown event \"strum\""}},
        {"no time", "on 60\n", 1, {"vimo: note script line 1: no time"}},
        {"negative time", "-1 on 60\n", 1, {"needs a time of 0 to 3600 s"}},
        {"controller without value", "0 cc 7\n", 1, {"a controller needs a value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "notes.txt") << c.script;
        std::ostringstream out, err;
        const int status =
            zelvar::engine::runVimo({"lyrebind", modulePath(), tinyDictionary(),
                                     (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                    out, err);
        EXPECT_EQ(status, c.status) << err.str();
        const std::string text = c.status == 0 ? out.str() : err.str();
        // Each expected piece comes after the one before it.
        size_t from = 0;
        for (const char* e : c.expected) {
            const size_t at = text.find(e, from);
            EXPECT_NE(at, std::string::npos) << e << "\n" << text;
            if (at != std::string::npos)
                from = at + 1;
        }
    }
    std::ostringstream out, err;
    EXPECT_NE(zelvar::engine::runVimo({"lyrebind", modulePath()}, out, err), 0);
    EXPECT_NE(err.str().find("lyrebind takes MODULE DICTIONARY LYRICS NOTES"), std::string::npos);
    EXPECT_NE(zelvar::engine::runVimo({"lyrebind", "/nonexistent.so", tinyDictionary(),
                                       (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                      out, err),
              0);
    fs::remove_all(dir);
}

} // namespace
} // namespace lyrebind_test
