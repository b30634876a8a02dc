// Splitting the lyric text into its lines without allocating, so that the audio thread can do it.
#pragma once

#include <string_view>

namespace acme {

// Puts the first `most` lines of `text` into lines[0 ..] as views into `text` and returns how
// many it put. Lines end at "\n", "\r\n" or "\r"; a text that ends with a line end has no empty
// line after it. The same lines, in the same order, as zelvar::UTF8ToStringVec gives.
int splitTextLines(std::string_view text, std::string_view* lines, int most);

} // namespace acme
