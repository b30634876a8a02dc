// The options of vimo's commands: one table per command drives parsing, checking and --help.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelvar::engine {

// One option of a command. A table of them ends with an entry whose name is null.
struct OptionSpec {
    const char* name;  // "--file"
    const char* value; // what the value is called in the help ("F"); null for a flag
    const char* help;  // one line
};

// What a command line holds once its options are parsed.
struct ParsedArgs {
    std::vector<std::string> positional;       // in order; everything after "--" lands here
    std::map<std::string, std::string> values; // option name -> its last value
    std::vector<std::string> flags;            // flags given, in order

    bool has(const std::string& name) const;
    // The option's value, or fallback when it was not given.
    std::string text(const std::string& name, const std::string& fallback = "") const;
};

// Parses "--name value", "--name=value" and flags against the table; a word that does not start
// with "--" is positional, and so is everything after "--". On failure, error says what to fix.
bool parseArgs(const std::vector<std::string>& args, const OptionSpec* specs, ParsedArgs& out,
               std::string& error);

// A whole number from lo to hi, written in decimal and nothing else ("1.9", "12k" and "" are
// refused). On failure error names the option and the range.
bool parseWholeOption(const std::string& name, const std::string& value, long lo, long hi,
                      long& out, std::string& error);

// A finite decimal number from lo to hi; the same refusals as parseWholeOption.
bool parseNumberOption(const std::string& name, const std::string& value, double lo, double hi,
                       double& out, std::string& error);

// True when the command line asks for help ("--help" or "-h" before any "--"); option values are
// skipped as the table says, so "--out -h" names a file.
bool asksForHelp(const std::vector<std::string>& args, const OptionSpec* specs);

} // namespace zelvar::engine
