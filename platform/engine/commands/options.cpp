/*
 * Splits a command's arguments into options and positionals by its OptionSpec table, then turns
 * option values into checked numbers. parseArgs keeps values as text; the command passes them to
 * parseWholeOption or parseNumberOption with its own limits. Failures return false with a message
 * in error, and the number parsers then leave out untouched, so a default set beforehand survives.
 */
#include "platform/engine/commands/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zelvar::engine {

namespace {

// Names must match exactly; abbreviations are not accepted. A null table is valid and matches
// nothing.
const OptionSpec* findSpec(const OptionSpec* specs, const std::string& name) {
    for (const OptionSpec* s = specs; s && s->name; ++s) {
        if (name == s->name)
            return s;
    }
    return nullptr;
}

// A limit as a person writes it: 1000000, not the stream's 1e+06.
std::string formatNumber(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

} // namespace

bool ParsedArgs::has(const std::string& name) const {
    return values.count(name) != 0 || std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::string ParsedArgs::text(const std::string& name, const std::string& fallback) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

// Options and positionals may be mixed in any order. A repeated option keeps its last value. On
// failure out still holds what was parsed before the bad argument.
bool parseArgs(const std::vector<std::string>& args, const OptionSpec* specs, ParsedArgs& out,
               std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            out.positional.insert(out.positional.end(), args.begin() + static_cast<long>(i) + 1,
                                  args.end());
            break;
        }
        // A single dash does not start an option here: "-" and "-5" are positionals.
        if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
            out.positional.push_back(a);
            continue;
        }
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const OptionSpec* spec = findSpec(specs, name);
        if (spec == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        if (spec->value == nullptr) {
            if (eq != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
            out.flags.push_back(name);
            continue;
        }
        // "--rate=8000" and "--rate 8000" are equal. The second form takes the next argument
        // whatever it looks like, even one starting with dashes; "--rate=" stores an empty value,
        // which the number parsers refuse.
        if (eq != std::string::npos) {
            out.values[name] = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            out.values[name] = args[++i];
        } else {
            error = name + " needs a value (" + name + " " + spec->value + ")";
            return false;
        }
    }
    return true;
}

bool parseWholeOption(const std::string& name, const std::string& value, long lo, long hi,
                      long& out, std::string& error) {
    const std::string range =
        name + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    // Adding the comparison skips a leading minus sign. A lone "-" then leaves nothing to check
    // and passes, which is why it is tested separately below. "+5" and " 5" are refused, though
    // strtol would take them.
    const bool digits =
        !value.empty() && std::all_of(value.begin() + (value[0] == '-'), value.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
    errno = 0;
    const long v = digits && value != "-" ? std::strtol(value.c_str(), nullptr, 10) : 0;
    // errno catches numbers too large for a long, which strtol would otherwise clamp to the
    // nearest limit.
    if (!digits || value == "-" || errno != 0 || v < lo || v > hi) {
        error = range + ", not \"" + value + "\"";
        return false;
    }
    out = v;
    return true;
}

bool parseNumberOption(const std::string& name, const std::string& value, double lo, double hi,
                       double& out, std::string& error) {
    char* end = nullptr;
    errno = 0;
    // An empty value or leading space leaves end null, which the test below refuses; strtod alone
    // would skip the space. "12x" stops at the x and fails too, as do "nan" and "inf".
    const double v = value.empty() || std::isspace(static_cast<unsigned char>(value[0]))
                         ? NAN
                         : std::strtod(value.c_str(), &end);
    if (end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(v) || v < lo || v > hi) {
        error = name + " takes a number from " + formatNumber(lo) + " to " + formatNumber(hi) +
                ", not \"" + value + "\"";
        return false;
    }
    out = v;
    return true;
}

// Follows the same rules as parseArgs: "--" ends the options, and an option's value is stepped
// over, so "--rate -h" is no request for help. "--rate=8000" matches no table name as a whole, so
// the argument after it is still examined.
bool asksForHelp(const std::vector<std::string>& args, const OptionSpec* specs) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
        const OptionSpec* spec = findSpec(specs, a);
        if (spec && spec->value)
            ++i;
    }
    return false;
}

} // namespace zelvar::engine
