// Random command lines, as a careless or hostile user types them: every one ends (no FIFO or
// endless device is waited on or read without bound), with status 0, 1 or 2 and, on failure, one
// error line after any warnings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine_test_support.h"
#include "platform/engine/commands/command.h"

namespace zelvar::engine {
namespace {

using testing::ScratchDir;
using testing::testModule;

// Draws 300 command lines from fixed lists, runs them inside this process through runVimo, and
// checks the status and the shape of what lands on the error stream. The files that the words name
// (a FIFO, a cut module, lyrics, a note script) are made first, then the working directory moves
// to the scratch folder for the length of the loop. A failed run has its error text split into
// lines: the last must be the error and those before it warnings.
TEST(VimoRandomCommands, EveryLineEndsWithAStatusAndOneErrorLine) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    // No one writes to this FIFO, so a command that opened it for reading in the ordinary way
    // would block and the test would not end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ifstream whole(testModule("spy_effect"), std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string image((std::istreambuf_iterator<char>(whole)),
                            std::istreambuf_iterator<char>());
    const std::string cut = dir.file("cut.so");
    // The first 4096 bytes of a real module make a file that begins properly and then breaks off;
    // the module must be at least that long, since the write does not look at the size of image.
    std::ofstream(cut, std::ios::binary).write(image.data(), 4096);
    const std::string lyrics = dir.file("lyrics.txt");
    std::ofstream(lyrics) << "hello world\n";
    const std::string notes = dir.file("notes.txt");
    std::ofstream(notes) << "0 on 60\n0.2 off 60\n0.3 end\n";

    const std::vector<std::string> commands = {"info", "speak", "lyrebind", "frobnicate", "-h"};
    // Options and values share one list, so an option may come last without its value or be
    // followed by another option.
    const std::vector<std::string> words = {"--help",
                                            "-h",
                                            "--",
                                            "--rate",
                                            "--block",
                                            "--key",
                                            "--voice",
                                            "--file",
                                            "--out",
                                            "--module",
                                            "--voice-path",
                                            "--all",
                                            "--key-mapped",
                                            "--rate=8000",
                                            "--bogus",
                                            "0",
                                            "1",
                                            "1.9",
                                            "-5",
                                            "70000",
                                            "0x10",
                                            "abc",
                                            "",
                                            "Hi.",
                                            "Gravel",
                                            "/dev/zero",
                                            "/dev/null",
                                            fifo,
                                            dir.file(""),
                                            cut,
                                            "/nonexistent",
                                            testModule("spy_effect"),
                                            testModule("spy_source"),
                                            testModule("bad_data_exports"),
                                            lyrics,
                                            notes,
                                            dir.file("out.wav")};
    // speak writes speak.wav where it runs when no --out is given: here, that is the scratch folder.
    const std::filesystem::path home = std::filesystem::current_path();
    // The working directory belongs to the whole process, which is why the earlier one is kept and
    // put back after the loop.
    std::filesystem::current_path(dir.file(""));
    // The standard fixes the output of mt19937 for a given seed, and the plain remainder below
    // avoids the library's distributions, whose results may differ between implementations.
    std::mt19937 rng(20261217u);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> args = {commands[rng() % commands.size()]};
        const size_t n = rng() % 7;
        for (size_t i = 0; i < n; ++i)
            args.push_back(words[rng() % words.size()]);
        std::string shown;
        // The quotes make an empty word visible in the trace.
        for (const std::string& a : args)
            shown += " '" + a + "'";
        SCOPED_TRACE(shown);
        std::ostringstream out, err;
        const int status = runVimo(args, out, err);
        ASSERT_TRUE(status == 0 || status == 1 || status == 2) << status;
        if (status == 0)
            continue;
        std::vector<std::string> lines;
        std::istringstream in(err.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // This has to stop the test before lines.back() is called on an empty vector.
        ASSERT_FALSE(lines.empty());
        if (status == 2)
            continue; // the usage of the whole tool
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind("vimo: warning: ", 0), 0u) << err.str();
        // With a start position of 0, rfind can match only at the beginning of the line, so a
        // result of 0 means that the line has this prefix.
        EXPECT_EQ(lines.back().rfind("vimo: ", 0), 0u) << err.str();
    }
    std::filesystem::current_path(home);
}

} // namespace
} // namespace zelvar::engine
