#include "tools/ledgerhand/simple_options.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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
    int value = 0;
    if (std::sscanf(text, format, &value) != 1)
        value = 0;
    return value;
}
