#include "platform/engine/commands/speech_lines.h"

namespace zelvar::engine {

namespace {

bool isClosing(char c) {
    return c == '"' || c == '\'' || c == ')' || c == ']';
}

// Where a piece of line may end, best first: 3 after a sentence end, 2 after a clause mark,
// 1 at a space, 0 nowhere.
int breakRank(std::string_view line, size_t end) {
    if (end >= line.size() || line[end] != ' ')
        return 0;
    size_t i = end;
    while (i > 0 && isClosing(line[i - 1]))
        --i;
    if (i == 0)
        return 1;
    const char c = line[i - 1];
    if (c == '.' || c == '!' || c == '?')
        return 3;
    if (c == ',' || c == ';' || c == ':')
        return 2;
    return 1;
}

// Breaks one line into pieces within the budget.
void breakLine(std::string_view line, size_t budget, std::vector<std::string>& out,
               std::vector<std::string>& notes, size_t lineNumber) {
    // A line of spaces says nothing; the Talker would skip it.
    if (line.find_first_not_of(" \t") == std::string_view::npos)
        return;
    while (!line.empty()) {
        if (speechWeight(line) <= budget) {
            out.emplace_back(line);
            return;
        }
        // The longest prefix within the budget, then the best break inside it.
        size_t fit = 0, weight = 0;
        while (fit < line.size()) {
            const size_t w = (line[fit] >= '0' && line[fit] <= '9') ? kDigitWeight : 1;
            if (weight + w > budget)
                break;
            weight += w;
            ++fit;
        }
        size_t cut = 0;
        int best = 0;
        for (size_t end = fit; end > 0; --end) {
            const int rank = breakRank(line, end);
            if (rank > best) {
                best = rank;
                cut = end;
                if (rank == 3)
                    break;
            }
        }
        if (best == 0) {
            // One word longer than a line: broken at a character boundary, never inside a UTF-8
            // sequence.
            cut = fit == 0 ? 1 : fit;
            while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            notes.push_back("line " + std::to_string(lineNumber) +
                            ": a word longer than a spoken line holds was broken in two");
        }
        std::string_view piece = line.substr(0, cut);
        while (piece.size() > 1 && piece.back() == ' ')
            piece.remove_suffix(1);
        out.emplace_back(piece);
        line.remove_prefix(cut);
        while (!line.empty() && line[0] == ' ')
            line.remove_prefix(1);
    }
}

} // namespace

size_t speechWeight(std::string_view text) {
    size_t w = 0;
    for (char c : text)
        w += (c >= '0' && c <= '9') ? kDigitWeight : 1;
    return w;
}

std::vector<std::string> speechLines(std::string_view text, size_t budget,
                                     std::vector<std::string>& notes) {
    std::vector<std::string> out;
    size_t start = 0, lineNumber = 1;
    if (budget == 0)
        budget = 1;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        breakLine(text.substr(start, end - start), budget, out, notes, lineNumber);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
        ++lineNumber;
    }
    return out;
}

} // namespace zelvar::engine
