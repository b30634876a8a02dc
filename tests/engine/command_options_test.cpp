// The vimo commands' shared option handling: help, values, numbers, refusals.
#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "platform/engine/commands/command.h"
#include "platform/engine/commands/options.h"

namespace zelvar::engine {
namespace {

struct VimoRun {
    int status;
    std::string out;
    std::string err;
};

// Runs a whole command line inside the test process, with string streams in place of the real
// output and error streams, so both can be compared exactly.
VimoRun vimo(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runVimo(args, out, err);
    return {status, out.str(), err.str()};
}

// Every command, whatever else is on the line, answers --help and -h with its own usage and
// options on the output stream and exit 0, and runs nothing (no module is loaded).
TEST(VimoHelp, EveryCommandAnswersHelpWithItsOwnUsage) {
    // Walks the command table itself, so a command added there is held to the same rules without a
    // change here.
    for (const Command* c : commandTable()) {
        SCOPED_TRACE(c->name);
        // Help must win wherever it stands: alone, after a module name that does not exist, and
        // before an option that would otherwise be refused.
        for (const std::vector<std::string>& tail : std::vector<std::vector<std::string>>{
                 {"--help"}, {"-h"}, {"missing.so", "--help"}, {"--help", "--no-such-option"}}) {
            std::vector<std::string> args = {c->name};
            args.insert(args.end(), tail.begin(), tail.end());
            const VimoRun r = vimo(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // Searching backwards from position 0 can match at the very start only, so this asks
            // whether the output begins with the usage line.
            EXPECT_EQ(r.out.rfind(std::string("usage: vimo ") + c->name + " " + c->arguments, 0),
                      0u)
                << r.out;
            EXPECT_NE(r.out.find("-h, --help"), std::string::npos);
            // A command may have no option table; one that exists ends at the entry without a
            // name.
            for (const OptionSpec* s = c->options; s && s->name; ++s)
                EXPECT_NE(r.out.find(std::string("  ") + s->name), std::string::npos) << s->name;
        }
    }
}

TEST(VimoHelp, HelpAsAnOptionValueOrAfterTheEndOfOptionsIsNotHelp) {
    // "--out -h" names a file; after "--" "-h" is a line to speak. Both then fail for want of a
    // module, which shows that the command ran.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"speak", "--module", "/nonexistent.so", "--out", "-h", "hello"},
             {"speak", "--module", "/nonexistent.so", "--", "-h"}}) {
        const VimoRun r = vimo(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("cannot load module /nonexistent.so"), std::string::npos) << r.err;
    }
}

// The second field is the placeholder for the option's value, and null there makes the option a
// flag. The entry of nulls ends the table, which is passed without a length.
const OptionSpec kSpecs[] = {
    {"--out", "W", "output"},
    {"--all", nullptr, "a flag"},
    {nullptr, nullptr, nullptr},
};

TEST(ParseArgs, ValuesFlagsAndPositionalWords) {
    ParsedArgs p;
    std::string error;
    // "-b" is no long option and stays a positional word. The bare "--" is dropped and ends the
    // options, so the second "--all" is a word while the first one sets the flag.
    ASSERT_TRUE(parseArgs({"a", "--out", "x.wav", "-b", "--all", "--out=y.wav", "--", "--all"},
                          kSpecs, p, error))
        << error;
    EXPECT_EQ(p.positional, (std::vector<std::string>{"a", "-b", "--all"}));
    EXPECT_EQ(p.text("--out"), "y.wav"); // the last one given
    EXPECT_TRUE(p.has("--all"));
    // The fallback is returned for an option that was not given, even one the table does not know.
    EXPECT_EQ(p.text("--missing", "fallback"), "fallback");
}

TEST(ParseArgs, RefusalsNameTheOptionAndWhatItNeeds) {
    // A missing value is reported with the placeholder from the table, here W. In "--bogus=1" the
    // name ends at the equals sign, so the message is the same as for "--bogus 1".
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"x", "--out"}, "--out needs a value (--out W)"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"--all=1"}, "--all takes no value"},
    };
    for (const Case& c : cases) {
        ParsedArgs p;
        std::string error;
        EXPECT_FALSE(parseArgs(c.args, kSpecs, p, error));
        EXPECT_EQ(error, c.error);
    }
}

// Both limits are themselves allowed: 1 and 4096 pass, 0 and 4097 do not. Leading zeros do not
// switch to octal, so "007" is 7. Signs, spaces and trailing letters are refused, and a number too
// long for a long is refused too, not wrapped or cut to the limit.
TEST(ParseArgs, WholeNumbersAreDecimalAndInRange) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    } cases[] = {
        {"1", true, 1},   {"4096", true, 4096},
        {"007", true, 7}, {"1.9", false, 0},
        {"0", false, 0},  {"4097", false, 0},
        {"", false, 0},   {"12k", false, 0},
        {" 5", false, 0}, {"-1", false, 0},
        {"+5", false, 0}, {"0x10", false, 0},
        {"-", false, 0},  {"99999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker outside the range: a refused text must leave the caller's value untouched.
        long v = -99;
        std::string error;
        EXPECT_EQ(parseWholeOption("--block", c.text, 1, 4096, v, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(v, -99);
            EXPECT_EQ(error, std::string("--block takes a whole number from 1 to 4096, not \"") +
                                 c.text + "\"");
        }
    }
}

// NaN compares false with both limits, so plain "too small" and "too large" checks would let it
// pass. The last case lies 0.0000001 above the limit, a difference that a double keeps and a float
// would round away.
TEST(ParseArgs, NumbersAreFiniteAndInRange) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"44100", true, 44100},
        {"22050.5", true, 22050.5},
        {"1e6", true, 1e6},
        {"0.5", false, 0},
        {"1e7", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"", false, 0},
        {"1x", false, 0},
        {" 2", false, 0},
        {"1000000.0000001", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        std::string error;
        EXPECT_EQ(parseNumberOption("--rate", c.text, 1, 1e6, v, error), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -99);
        if (!c.ok) {
            // The limit is written out as 1000000; a stream's default format would print 1e+06.
            EXPECT_EQ(error, std::string("--rate takes a number from 1 to 1000000, not \"") +
                                 c.text + "\"");
        }
    }
}

// Each limit is checked once, where the option is read, and the message gives the range the
// command can really use.
TEST(VimoOptions, CommandsRefuseWhatTheyCannotUseWithTheirRange) {
    // The same option may have another range in another command: --block ends at 4096 for speak
    // but at 65536 for lyrebind, which therefore refuses 70000. The error field is a part of the
    // message, so some cases leave out its end.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"speak", "--rate", "1", "hi"}, "--rate takes a whole number from 1000 to 768000"},
        {{"speak", "--rate", "7", "hi"}, "--rate takes a whole number from 1000 to 768000"},
        {{"speak", "--block", "1.9", "hi"}, "--block takes a whole number from 1 to 4096"},
        {{"speak", "hi", "--voice"}, "--voice needs a value"},
        {{"speak", "--loud", "hi"}, "unknown option --loud"},
        {{"lyrebind", "m", "d", "l", "n", "--block", "70000"},
         "--block takes a whole number from 1 to 65536, not \"70000\""},
        {{"lyrebind", "m", "d", "l", "n", "--block", "1.9"}, "--block takes a whole number"},
        {{"lyrebind", "m", "d", "l", "n", "--rate"}, "--rate needs a value"},
    };
    for (const Case& c : cases) {
        const VimoRun r = vimo(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // The first line break is also the last character, so a refusal takes exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// Inputs are bounded where they are read, but a machine or a memory limit may still hold less
// than a job needs: the command then ends with a message and exit 1, never an abort.
TEST(VimoCommands, RunningOutOfMemoryEndsTheCommandWithAMessage) {
    // Throws what a failed allocation would throw, so the test need not use up any memory. It is
    // handed straight to runCommand because it is not in the command table.
    const Command hungry = {
        "hungry", "", "needs more than there is",
        [](const std::vector<std::string>&, CommandContext&) -> int { throw std::bad_alloc(); }};
    std::ostringstream out, err;
    CommandContext ctx{out, err};
    EXPECT_EQ(runCommand(hungry, {}, ctx), 1);
    EXPECT_EQ(err.str(), "vimo: hungry: out of memory: this job needs more than the machine (or "
                         "its limit on memory) allows\n");
    EXPECT_EQ(out.str(), "");
}

} // namespace
} // namespace zelvar::engine
