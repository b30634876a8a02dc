// Files the vimo commands read: what the user names, and vimo's own plugins and data.
#pragma once

#include <cstddef>
#include <string>

namespace zelvar::engine {

// Reads a file the user names (a device such as /dev/stdin too, never a FIFO that could wait for
// ever), at most limit bytes; cut tells whether there was more. error names the path.
bool readInput(const std::string& path, std::size_t limit, std::string& text, bool& cut,
               std::string& error);

// The folder of the running vimo program ("." when it cannot be learnt).
std::string binFolder();

// <folder of vimo>/../<rest>: vimo's own plugins and data (rest alone when the folder cannot be
// learnt).
std::string besideBin(const std::string& rest);

} // namespace zelvar::engine
