// In-place search of a sorted pronouncing dictionary image ("WORD PRONUNCIATION" lines, LF ends).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvar {

// Binary search over the lines of image[0, size) for the line whose word equals key (bytes
// compared unsigned; a blank ends the word). The first line is never matched, and a "#" in the
// compared part of a line passes the line over. On success pronunciation views the rest of the
// line after the blank, without its LF (and without a CR before it).
bool findDictionaryEntry(const unsigned char* image, size_t size, const std::string& key,
                         std::string_view& pronunciation);

} // namespace zelvar
