#include "tools/ledgerhand/simple_options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

char CSimpleOptions::next() {
    current_ = nullptr;
    if (index_ >= argc_)
        return 0;
    const char* arg = argv_[index_];
    const bool form =
        (arg[0] == '-' || arg[0] == '/') && arg[1] != '\0' && arg[1] != ':' && arg[2] == '\0';
    if (!form)
        throw std::invalid_argument(arg);
    char letter = arg[1];
    if (!caseSensitive_)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const char* found = std::strchr(options_, letter);
    if (!found)
        throw std::invalid_argument(arg);
    current_ = found;
    if (found[1] != ':') {
        index_ += 1;
        return letter;
    }
    if (index_ + 1 < argc_) {
        index_ += 2;
        return letter;
    }
    current_ = nullptr;
    throw std::invalid_argument(arg);
}

const char* CSimpleOptions::chararg() const {
    if (!current_ || current_[1] != ':' || index_ <= 1)
        throw std::invalid_argument("");
    return argv_[index_ - 1];
}

int CSimpleOptions::intarg(const char* format) const {
    const char* text = chararg();
    // sscanf reads the head of "1e3", "12abc" or "0x10" as another number, and its behaviour on
    // a number that does not fit is undefined (glibc wraps it): a value is a whole decimal
    // number, sign allowed, or it is refused.
    const char* digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits))
        throw std::invalid_argument(std::string(text) + " (not a whole number)");
    errno = 0;
    const long long wide = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || wide < INT_MIN || wide > INT_MAX)
        throw std::invalid_argument(std::string(text) + " (number out of range)");
    int value = 0;
    if (std::sscanf(text, format, &value) != 1)
        value = 0;
    return value;
}
