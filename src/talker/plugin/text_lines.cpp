#include "talker/plugin/text_lines.h"

namespace acme {

int splitTextLines(std::string_view text, std::string_view* lines, int most) {
    int n = 0;
    size_t pos = 0;
    while (n < most && pos < text.size()) {
        const size_t start = pos;
        size_t end = text.size();
        bool atEnd = true;
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '\n' || c == '\r') {
                end = pos - 1;
                // A lone "\r" that closes the text counts as its end: an empty line before it
                // is no line.
                atEnd = c == '\r' && pos == text.size();
                if (c == '\r' && pos < text.size() && text[pos] == '\n')
                    ++pos;
                break;
            }
        }
        if (end == start && atEnd)
            break;
        lines[n++] = text.substr(start, end - start);
    }
    return n;
}

} // namespace acme
