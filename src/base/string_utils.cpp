/*
 * Trims and maps case by copying the input to the output and changing the copy, and splits or
 * replaces text through two templates shared by the byte and wide overloads. Replacing is a split
 * followed by a join: replaceAll runs tokenize on a fresh vector, then puts the new text between
 * the pieces. tokenize appends to the vector it is given, so pieces left there by a caller stay in
 * front.
 */
#include "base/string_utils.h"

namespace zelvar {

void trim_left(const std::string& in, std::string& out) {
    out = in;
    const auto first = out.find_first_not_of(' ');
    // An empty or all-blank string has no first non-blank, so the whole of it is erased.
    out.erase(0, first == std::string::npos ? out.size() : first);
}

void trim_right(const std::string& in, std::string& out) {
    out = in;
    const auto last = out.find_last_not_of(' ');
    out.erase(last == std::string::npos ? 0 : last + 1);
}

namespace {
bool isTrimmed(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative; without the cast it would
    // compare below 0x20 and be trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

void trim(const std::string& in, std::string& out) {
    out = in;
    size_t end = out.size();
    while (end > 0 && isTrimmed(out[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && isTrimmed(out[begin]))
        ++begin;
    out = out.substr(begin, end - begin);
}

// ASCII only on purpose: the C library's tables take unsigned char values, and bytes of
// UTF-8 sequences must never change.
void uppercase(const std::string& in, std::string& out) {
    out = in;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

void lowercase(const std::string& in, std::string& out) {
    out = in;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

namespace {

template <typename S> void tokenize(const S& text, const S& separator, std::vector<S>& pieces) {
    if (separator.empty()) {
        // Outside the contract; treat as "no separator found" rather than loop forever.
        if (pieces.empty())
            pieces.push_back(text);
        return;
    }
    size_t start = 0;
    bool found = false;
    // The search resumes after the whole separator, so matches cannot overlap: "aaa" split at "aa"
    // gives "" and "a".
    for (size_t p = text.find(separator); p != S::npos; p = text.find(separator, start)) {
        pieces.push_back(text.substr(start, p - start));
        start = p + separator.size();
        found = true;
    }
    if (found)
        pieces.push_back(text.substr(start));
    if (pieces.empty())
        pieces.push_back(text);
}

template <typename S> void replaceAll(const S& text, S& out, const S& from, const S& to) {
    std::vector<S> pieces;
    tokenize(text, from, pieces);
    // A match leaves at least two pieces, so a single piece means that from was absent or empty.
    if (pieces.size() == 1 && pieces[0] == text) {
        out = text;
        return;
    }
    // The result is built apart from out, so out may be the same string as text, from or to.
    S joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            joined += to;
        joined += pieces[i];
    }
    out = std::move(joined);
}

} // namespace

void PSimpleStringTokenizer(const std::string& text, const std::string& separator,
                            std::vector<std::string>& pieces) {
    tokenize(text, separator, pieces);
}

void PSimpleStringTokenizer(const std::wstring& text, const std::wstring& separator,
                            std::vector<std::wstring>& pieces) {
    tokenize(text, separator, pieces);
}

void PStringReplacer(const std::string& text, std::string& out, const std::string& from,
                     const std::string& to) {
    replaceAll(text, out, from, to);
}

void PStringReplacer(const std::wstring& text, std::wstring& out, const std::wstring& from,
                     const std::wstring& to) {
    replaceAll(text, out, from, to);
}

void PReplace(char from, char to, char* s) {
    if (!s || from == '\0')
        return;
    for (; *s; ++s)
        if (*s == from)
            *s = to;
}

} // namespace zelvar
