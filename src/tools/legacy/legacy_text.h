// Small text, file and time helpers of the earlier base library.
#pragma once

#include "base/char_encoding.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace zelvar::legacy {

// The byte-order-mark kinds, with the base library's values.
using UNICODE_ENCODING = zelvar::CHARACTER_ENCODING;

// A copy of the text, unchanged.
std::string QVRSConv(const std::string& text);
// Microseconds since system start: the time stamp of the reporter's log lines.
uint64_t myMS();
// "%02d".
std::string zeroPad(int n);
// in without its leading and trailing blanks and tabs (only those two).
void trim_space_tabs(const std::string& in, std::string& out);
// Removes block comments, then line comments (up to the next CR or LF). An unclosed block
// comment runs to the end and is reported on log when one is given.
void removeComments(std::string& text, std::ostream* log = nullptr);
// Key and value lines split at the first separator, both trimmed; lines without it are
// skipped; a later line replaces an earlier key. False when the file cannot be opened.
bool createStringMap(const std::string& path, std::map<std::string, std::string>& map,
                     char separator);
// The byte-order mark of the file's first four bytes; kind 10 and false when there is none,
// the file cannot be opened or holds fewer than four bytes.
bool getUnicodeEncoding(const std::string& path, UNICODE_ENCODING& kind, unsigned long& markLength);
// A modal alert with "Yes" and "No"; the parent and title are not shown. True for "Yes".
bool popupModalYesNoWindow(void* parent, const std::string& title, const std::string& text);

} // namespace zelvar::legacy
