// Key and value lines of a text file.
#pragma once

#include <map>
#include <string>

namespace zelvar {

// For each line: skips empty lines, lines without the separator and, with skipComments,
// lines starting with "/" or "#"; key = text before the first separator, value = text after
// it, both trimmed. A later line replaces an earlier one of the same key. False when the file
// cannot be opened.
bool createStringMap(const std::string& path, std::map<std::string, std::string>& map,
                     char separator, bool skipComments);

} // namespace zelvar
