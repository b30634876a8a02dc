// The vimo tool's command table and its front door (help, dispatch to a command).
#include "platform/engine/commands/command.h"

#include <new>
#include <stdexcept>

namespace zelvar::engine {

// commands.def is included twice with a different ZV_COMMAND: here each line becomes a
// declaration, in commandTable() it becomes an address. So one line there is enough to both
// declare and list a command.
#define ZV_COMMAND(symbol) extern const Command symbol;
#include "platform/engine/commands/commands.def"
#undef ZV_COMMAND

const std::vector<const Command*>& commandTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<const Command*> table = {
#define ZV_COMMAND(symbol) &symbol,
#include "platform/engine/commands/commands.def"
#undef ZV_COMMAND
    };
    return table;
}

const Command* findCommand(const std::string& name) {
    for (const Command* c : commandTable()) {
        if (name == c->name)
            return c;
    }
    return nullptr;
}

int CommandContext::fail(const std::string& message) const {
    err << "vimo: " << message << '\n';
    return 1;
}

namespace {

void printHelp(std::ostream& out) {
    out << "usage: vimo COMMAND [ARGUMENTS]\n"
           "Loads VIMO plugin modules and drives them as the engine does.\n\n"
           "commands:\n";
    for (const Command* c : commandTable()) {
        std::string head = std::string(c->name) + " " + c->arguments;
        // Only shorter heads are padded, because resize would cut a longer one. Summaries then
        // start after 2 + 28 + 2 = 32 characters.
        if (head.size() < 28)
            head.resize(28, ' ');
        out << "  " << head << "  " << c->summary << '\n';
    }
    out << "  --help                        this list\n"
           "\nvimo COMMAND --help shows a command's arguments and options.\n";
}

} // namespace

void printUsage(const Command& command, std::ostream& out) {
    out << "usage: vimo " << command.name << ' ' << command.arguments << '\n'
        << command.summary << "\n\noptions:\n";
    auto row = [&out](std::string head, const char* help) {
        if (head.size() < 22)
            head.resize(22, ' ');
        out << "  " << head << "  " << help << '\n';
    };
    // The row with a null name ends the table, and a null table yields no rows; the help row is
    // printed either way.
    for (const OptionSpec* s = command.options; s && s->name; ++s)
        row(std::string(s->name) + (s->value ? std::string(" ") + s->value : ""), s->help);
    row("-h, --help", "this help");
}

int runCommand(const Command& command, const std::vector<std::string>& args, CommandContext& ctx) {
    // The last resort: each input is bounded where it is read, but a machine (or a memory limit)
    // may still hold less than a job needs.
    try {
        // Both handlers are empty on purpose: control falls out of the try block to the one
        // message below. length_error is caught too, since a container asked for more than its
        // maximum size throws that instead of bad_alloc. Other exceptions pass through.
        return command.run(args, ctx);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return ctx.fail(std::string(command.name) +
                    ": out of memory: this job needs more than the machine (or its limit on "
                    "memory) allows");
}

int runVimo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandContext ctx{out, err};
    // Usage mistakes return 2, while a command that fails through fail() returns 1. The help goes
    // to the error stream here, but to the output when it was asked for.
    if (args.empty()) {
        printHelp(err);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp(out);
        return 0;
    }
    const Command* c = findCommand(args[0]);
    if (c == nullptr) {
        err << "vimo: unknown command \"" << args[0] << "\" (vimo --help lists the commands)\n";
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The command's own options are passed so that a -h standing as an option's value is not taken
    // for a request. This comes before the run, so help works even when required arguments are
    // absent.
    if (asksForHelp(rest, c->options)) {
        printUsage(*c, out);
        return 0;
    }
    return runCommand(*c, rest, ctx);
}

} // namespace zelvar::engine
