// Trimming, case mapping, splitting and replacing of byte strings.
#pragma once

#include <string>
#include <vector>

namespace zelvar {

// Without leading blanks (0x20 only).
void trim_left(const std::string& in, std::string& out);
// Without trailing blanks (0x20 only).
void trim_right(const std::string& in, std::string& out);
// Without leading and trailing bytes 0x00..0x20 (bytes from 0x80 up stay).
void trim(const std::string& in, std::string& out);

// ASCII letters change case; bytes from 0x80 up are left alone.
void uppercase(const std::string& in, std::string& out);
void lowercase(const std::string& in, std::string& out);

// Appends the pieces of text between occurrences of separator (which must not be empty).
// A text ending in the separator gives a last, empty piece. When no separator is found and
// pieces is still empty, the whole text is appended; the vector is never cleared.
void PSimpleStringTokenizer(const std::string& text, const std::string& separator,
                            std::vector<std::string>& pieces);
void PSimpleStringTokenizer(const std::wstring& text, const std::wstring& separator,
                            std::vector<std::wstring>& pieces);

// out = text with every occurrence of from (left to right, no overlap) replaced by to.
void PStringReplacer(const std::string& text, std::string& out, const std::string& from,
                     const std::string& to);
void PStringReplacer(const std::wstring& text, std::wstring& out, const std::wstring& from,
                     const std::wstring& to);

// In place, every from in the NUL-terminated s becomes to.
void PReplace(char from, char to, char* s);

} // namespace zelvar
