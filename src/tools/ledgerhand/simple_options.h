// A small getopt-like cursor over an argument vector: each option is an argument of its own,
// "-x" or "/x", followed by its value in the next argument when the option string marks the
// letter with ":". Every malformed option is thrown as std::invalid_argument.
#pragma once

#include <stdexcept>

class CSimpleOptions {
public:
    // The strings are not copied; they must outlive the parser.
    CSimpleOptions(int argc, char** argv, const char* options, bool caseSensitive)
        : argc_(argc), argv_(argv), options_(options), caseSensitive_(caseSensitive) {}

    // The next option's letter, or 0 when the arguments are used up. Throws with the
    // offending argument's text for a malformed option or an unknown letter, and with the
    // option's text when its value is missing.
    char next();
    // The value of the option next() returned; throws (empty text) for an option without one.
    const char* chararg() const;
    // The value read with sscanf and the format; 0 when nothing could be read. Throws, with
    // the text, for a value that is not a whole decimal number (digits after an optional sign)
    // or does not fit an int.
    int intarg(const char* format) const;

private:
    int argc_;
    char** argv_;
    const char* options_;
    bool caseSensitive_;
    const char* current_ = nullptr;
    int index_ = 1;
};
