// The vimo lyrebind command over lyric and note-script files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/commands/command.h"
#include "sequencer_host.h"

namespace lyrebind_test {
namespace {

namespace fs = std::filesystem;

// The command runs in this process through runVimo, so each case needs only a new note script and
// the two output streams. The lyrics file is written once and shared by all cases, which works
// because the edits in a script show up in the printed output and the cases still expect the text
// from the file.
TEST(VimoLyrebind, PrintsTableTextAndEvents) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("vimo_lyrebind_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it.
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
        {"negative time", "-1 on 60\n", 1, {"a time is 0 to 3600 s, not \"-1\""}},
        {"controller without value", "0 cc 7\n", 1, {"a controller needs a value"}},
        // Numbers are whole tokens in decimal: nothing is half read and the rest dropped.
        {"hexadecimal time", "0x10 on 60\n", 1, {"line 1: no time (\"0x10\" is not a number"}},
        {"velocity that is no number", "\n0 on 60 abc\n", 1, {"line 2: \"abc\" is not a number"}},
        {"note that is no number", "0 on sixty\n", 1, {"line 1: \"sixty\" is not a number"}},
        {"fractional note", "0 on 60.5\n", 1, {"line 1: \"60.5\" is not a whole number"}},
        {"words after the event", "0 on 60 1 loud\n", 1, {"unexpected \"loud\" after the event"}},
        {"words after the end", "1 end now\n", 1, {"unexpected \"now\" after the event"}},
        {"line number that is no number", "0 line 2x\n", 1, {"needs a line number"}},
        {"comments and blank lines",
         "  # only a comment\n\n0 on 60 0.5 # soft\n",
         0,
         {"init: 1", "0.0000 s  note-on 60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the file again truncates it, so nothing of the previous case's script remains.
        std::ofstream(dir / "notes.txt") << c.script;
        std::ostringstream out, err;
        const int status =
            zelvar::engine::runVimo({"lyrebind", modulePath(), tinyDictionary(),
                                     (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                    out, err);
        EXPECT_EQ(status, c.status) << err.str();
        // A case that succeeds is judged by its normal output, one that fails by its error text.
        const std::string text = c.status == 0 ? out.str() : err.str();
        // Each expected piece comes after the one before it.
        size_t from = 0;
        for (const char* e : c.expected) {
            const size_t at = text.find(e, from);
            EXPECT_NE(at, std::string::npos) << e << "\n" << text;
            // A missing piece leaves the position where it was, so the later pieces are still
            // looked for. Stepping on by one character orders only the starts of the pieces; they
            // may overlap.
            if (at != std::string::npos)
                from = at + 1;
        }
    }
    // Too few arguments must fail and print the usage line.
    std::ostringstream out, err;
    EXPECT_NE(zelvar::engine::runVimo({"lyrebind", modulePath()}, out, err), 0);
    EXPECT_NE(err.str().find("lyrebind takes MODULE DICTIONARY LYRICS NOTES"), std::string::npos);
    // The streams still hold text from the call before, so only the status is checked here.
    EXPECT_NE(zelvar::engine::runVimo({"lyrebind", "/nonexistent.so", tinyDictionary(),
                                       (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                      out, err),
              0);
    fs::remove_all(dir);
}

// Files the command cannot use end it with a line that names them, and a module that does not
// initialise is a failure, not a status printed beside an exit of 0.
TEST(VimoLyrebind, RefusesWhatItCannotUseByName) {
    const fs::path dir =
        fs::temp_directory_path() / ("vimo_lyrebind_bad_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string lyrics = (dir / "lyrics.txt").string();
    const std::string notes = (dir / "notes.txt").string();
    const std::string fifo = (dir / "fifo").string();
    std::ofstream(lyrics) << "hello\n";
    std::ofstream(notes) << "0 on 60\n";
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    // Without the FIFO its two cases would meet a missing file instead, hence the assertion.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The arguments are dictionary, lyrics and notes in that order; the module path is put in
    // front of them in the loop. /dev/zero never ends, so the cases with it also need the command
    // to stop reading by itself: the notes case expects the size limit, the lyrics case the NUL
    // byte.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{tinyDictionary() + ".missing", lyrics, notes},
         "did not initialise (status 11): dictionary "},
        {{dir.string(), lyrics, notes}, "status 11): dictionary " + dir.string() + ": is a folder"},
        {{tinyDictionary(), fifo, notes}, "cannot read lyrics "},
        {{tinyDictionary(), lyrics, fifo}, "is a FIFO, not a file"},
        {{tinyDictionary(), dir.string(), notes}, "is a folder, not a file"},
        {{tinyDictionary(), "/dev/zero", notes}, "are not text: a NUL byte at offset 0"},
        {{tinyDictionary(), lyrics, "/dev/zero"}, "is larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"lyrebind", modulePath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        EXPECT_EQ(zelvar::engine::runVimo(args, out, err), 1) << c.error;
        EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
        // The first newline is also the last character, so the error is a single line. Empty text
        // would pass here, as both sides wrap to npos; the check before this one rules that out.
        EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
    }
    fs::remove_all(dir);
}

// Lyrics longer than the block holds are used up to the last whole line that fits, with a word.
TEST(VimoLyrebind, LongLyricsAreCutAtALineWithAWarning) {
    const fs::path dir =
        fs::temp_directory_path() / ("vimo_lyrebind_long_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // The inner scope closes the stream, so all 4000 lines are on disk before the command
        // runs.
        std::ofstream lyrics(dir / "lyrics.txt");
        for (int i = 0; i < 4000; ++i)
            lyrics << "la la la\n"; // 36,000 bytes; the block holds 32,255
    }
    std::ofstream(dir / "notes.txt") << "0 on 60\n0.1 end\n";
    std::ostringstream out, err;
    // Cutting the lyrics is a warning, so the status stays 0 while the message goes to the error
    // stream.
    EXPECT_EQ(zelvar::engine::runVimo({"lyrebind", modulePath(), tinyDictionary(),
                                       (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                      out, err),
              0)
        << err.str();
    EXPECT_NE(err.str().find("goes on past the 32255 bytes the lyric block holds"),
              std::string::npos)
        << err.str();
    // 32,255 / 9 = 3,583 whole lines of "la la la".
    const std::string text = out.str();
    // 12 is the length of "lyric text:" with its newline, so start is the first byte of the
    // lyrics.
    const size_t start = text.find("lyric text:\n") + 12;
    const size_t end = text.find("\nphoneme table:", start);
    ASSERT_NE(end, std::string::npos);
    // The count includes the newline of the last kept line: 3,583 x 9 = 32,247 bytes. One more
    // line would make 32,256, a single byte over the limit.
    EXPECT_EQ(end - start, 3583u * 9);
    fs::remove_all(dir);
}

} // namespace
} // namespace lyrebind_test
