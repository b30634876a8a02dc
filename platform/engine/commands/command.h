// A command of the vimo tool.
//
// To add a command: write commands/<name>_command.cpp defining
//   extern const zelvar::engine::Command <name>Command = {"<name>", "ARGS", "what it does", &run,
//                                                        kOptions};
// (in namespace zelvar::engine) and add the line ZV_COMMAND(<name>Command) to
// commands/commands.def. Every commands/*.cpp file is built into the tool; nothing else needs
// editing. kOptions (an OptionSpec table, see options.h) is optional: "vimo <name> --help" and
// "-h" print the usage, the summary and the table, and never reach run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/commands/options.h"

namespace zelvar::engine {

struct CommandContext {
    std::ostream& out;
    std::ostream& err;
    // One line on the error stream, "vimo: " and the message; returns the failing exit status.
    int fail(const std::string& message) const;
};

struct Command {
    const char* name;
    const char* arguments; // shown after the name in the help
    const char* summary;
    int (*run)(const std::vector<std::string>& args, CommandContext& ctx);
    const OptionSpec* options = nullptr; // shown by --help; null when the command has none
};

// "usage: vimo NAME ARGUMENTS", the summary and the options, as --help prints them.
void printUsage(const Command& command, std::ostream& out);

// All commands in the order of commands.def.
const std::vector<const Command*>& commandTable();
const Command* findCommand(const std::string& name);

// Runs a command on its arguments. A command that runs out of memory ends with a message and
// exit status 1, never with an abort.
int runCommand(const Command& command, const std::vector<std::string>& args, CommandContext& ctx);

// The whole tool: argv without the program name; returns the exit status.
int runVimo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace zelvar::engine
