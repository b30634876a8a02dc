// Reading log lines back in tests: kind, thread, time stamp and text.
#pragma once

#include <cctype>
#include <string>

namespace zelvar::testing {

struct ParsedLogLine {
    char kind = 0; // 'I' or 'E'
    std::string thread, time, text;
};

inline bool allDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "I:" or "E:", a decimal thread, ":", a decimal time, ":", the text.
inline bool parseLogLine(const std::string& line, ParsedLogLine& out) {
    if (line.size() < 2 || (line[0] != 'I' && line[0] != 'E') || line[1] != ':')
        return false;
    const size_t a = line.find(':', 2);
    if (a == std::string::npos)
        return false;
    const size_t b = line.find(':', a + 1);
    if (b == std::string::npos)
        return false;
    out.kind = line[0];
    out.thread = line.substr(2, a - 2);
    out.time = line.substr(a + 1, b - a - 1);
    out.text = line.substr(b + 1);
    return allDigits(out.thread) && allDigits(out.time);
}

} // namespace zelvar::testing
