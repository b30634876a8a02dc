// Numbers and file times as text, and XML escapes.
#pragma once

#include <string>

namespace zelvar {

// "%.1f" for whole numbers, "%.16e" for magnitudes from 1e12 up or up to 1e-6, else "%f";
// with commaToPoint every "," becomes ".".
void PDoubleToString(std::string& out, double x, bool commaToPoint);

// The text with & < > " ' replaced by their XML entities (the ampersand first).
std::string PXmlStringEscape(const std::string& text);

// "mtime : " and the file's modification time in ctime form without its line feed.
std::string getFileTimeDetails(const std::string& path);

} // namespace zelvar
