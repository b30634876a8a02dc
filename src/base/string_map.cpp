/*
 * Reads a whole text file as lines, splits the usable ones at the separator and merges the trimmed
 * halves into the caller's map, which is not cleared first.
 */
#include "base/string_map.h"

#include "base/string_utils.h"
#include "base/whole_file.h"

#include <vector>

namespace zelvar {

bool createStringMap(const std::string& path, std::map<std::string, std::string>& map,
                     char separator, bool skipComments) {
    std::vector<std::string> lines;
    if (!textInternalize(path, lines))
        return false;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (skipComments && (line[0] == '/' || line[0] == '#'))
            continue;
        // Only the first separator splits: with '=' the line "a = b=c" stores "b=c" under "a".
        const auto at = line.find(separator);
        if (at == std::string::npos)
            continue;
        std::string key;
        std::string value;
        trim(line.substr(0, at), key);
        trim(line.substr(at + 1), value);
        map[key] = value;
    }
    return true;
}

} // namespace zelvar
