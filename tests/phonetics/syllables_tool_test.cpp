// build/bin/syllables, the command that shows what the reader makes of lyric lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "reader_fixture.h"

namespace zelvar {
namespace {

struct ToolRun {
    int status = -1;
    std::string output; // standard output and error together
};

ToolRun runShell(const std::string& command) {
    ToolRun run;
    // The shell runs the whole row, so quotes and pipes in it work. The redirection added at the
    // end belongs to the last command of a pipeline, which in the printf and head rows is the tool
    // itself.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t n = 0;
    // Appending by length keeps NUL bytes in the output, and a count of 0 ends the loop at the end
    // of the pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    // A run ended by a signal has no exit code and stays -1, which matches no row, since the rows
    // expect 0 or 1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(SyllablesTool, PrintsSyllablesRangesAndWordCounts) {
    const std::string tool = std::string(ZV_BUILD_DIR) + "/bin/syllables";
    const std::string dict = testing::writeFixtureDictionary("zv_syllables_tool.dict");
    // The texts in shown are searched for separately, so their order is not checked and extra
    // output is allowed. Ranges are byte offsets with the end left out: in lo-o-ove, "lo-" takes
    // bytes 0 to 2, giving [0,3), then "o-" gives [3,5) and "ove" gives [5,8).
    struct Row {
        std::string command;
        int status;
        std::vector<std::string> shown;
    } rows[] = {
        {tool, 1, {"usage: syllables"}},
        {tool + " --help", 0, {"usage: syllables"}},
        {tool + " /nonexistent/zv.dict love", 1, {"cannot read dictionary /nonexistent/zv.dict"}},
        {tool + " " + dict + " 'lo-o-ove' 'hello'",
         0,
         {"[0,3)      \"lo-\"            l V\n", "[3,5)      \"o-\"             V\n",
          "[5,8)      \"ove\"            V v\n", "syllables per word: 3\n", "h @\n", "l o U\n",
          "syllables per word: 2\n"}},
        {"printf 'love\\n\\nthe\\n' | " + tool + " " + dict,
         0,
         {"l V v\n", "syllables per word:\n", "D @\n"}},
        {tool + " --prosody " + dict + " 'Hi, you?'", 0, {"h(80) A(80) I(80)", "#(10)", "#(38)"}},
        {tool + " -h", 0, {"usage: syllables", "-h, --help"}},
        {tool + " " + dict + " love --help", 0, {"usage: syllables"}},
        {tool + " /tmp love", 1, {"cannot read dictionary /tmp: is a folder, not a file"}},
        // Endless input is read in bounded memory: the kept part of the line is the lyric
        // block's, and the user is told (the head keeps this run finite).
        {"head -c 3000000 /dev/zero | tr '\\0' a | " + tool + " " + dict,
         0,
         {"line 1 is longer than 32255 bytes", "syllables per word: 127"}},
    };
    for (const Row& r : rows) {
        const ToolRun run = runShell(r.command);
        EXPECT_EQ(run.status, r.status) << r.command << "\n" << run.output;
        for (const std::string& s : r.shown)
            EXPECT_NE(run.output.find(s), std::string::npos)
                << r.command << ": no \"" << s << "\" in\n"
                << run.output;
    }
}

} // namespace
} // namespace zelvar
