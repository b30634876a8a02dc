/*
 * Independent helpers that clean text, read key and value files, detect a byte-order mark and ask
 * a yes or no question. They share no state and do not call one another. The two file readers
 * answer false when the file cannot be opened.
 */
#include "tools/legacy/legacy_text.h"

#include "base/clocks.h"
#include "base/string_utils.h"
#include "base/whole_file.h"
#include "platform/dialogs/dialogs.h"

#include <cstdio>
#include <fstream>

namespace zelvar::legacy {

std::string QVRSConv(const std::string& text) {
    return text;
}

uint64_t myMS() {
    return uS();
}

std::string zeroPad(int n) {
    char text[16];
    // 7 gives "07", while 123 stays "123": the width is a minimum, not a limit.
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

void trim_space_tabs(const std::string& in, std::string& out) {
    const auto first = in.find_first_not_of(" \t");
    // An empty or all-blank input has no first character to keep, so out becomes empty. Otherwise
    // both ends are kept: for " \tab " first is 2 and last is 3, giving "ab".
    if (first == std::string::npos) {
        out.clear();
        return;
    }
    const auto last = in.find_last_not_of(" \t");
    out = in.substr(first, last - first + 1);
}

void removeComments(std::string& text, std::ostream* log) {
    for (size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*")) {
        if (open > 0 && text[open - 1] == '/') {
            // "//*": a line comment; its star becomes a slash so the block search moves on.
            text[open + 1] = '/';
            continue;
        }
        const size_t close = text.find("*/", open + 2);
        if (close == std::string::npos) {
            if (log)
                *log << "removeComments /* comment not closed"
                     << "\n";
            text.erase(open);
        } else {
            text.erase(open, close + 2 - open);
        }
    }
    for (size_t open = text.find("//"); open != std::string::npos; open = text.find("//")) {
        // The line break itself stays, so the following line is not joined to this one.
        const size_t end = text.find_first_of("\r\n", open);
        text.erase(open, end == std::string::npos ? std::string::npos : end - open);
    }
}

bool createStringMap(const std::string& path, std::map<std::string, std::string>& map,
                     char separator) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (getLine(in, line)) {
        const auto at = line.find(separator);
        if (at == std::string::npos)
            continue;
        // Only the first separator splits: with '=', "a = b = c" gives key "a" and value "b = c".
        // Entries already in the map stay unless a line has the same key.
        std::string key, value;
        trim(line.substr(0, at), key);
        trim(line.substr(at + 1), value);
        map[key] = value;
    }
    return true;
}

bool getUnicodeEncoding(const std::string& path, UNICODE_ENCODING& kind,
                        unsigned long& markLength) {
    kind = ENCODING_NONE;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    unsigned char bytes[4];
    // Four bytes are required even for a shorter mark. On this failure kind is ENCODING_NONE and
    // markLength is left as the caller had it.
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    return getCharEncoding(bytes, kind, markLength);
}

bool popupModalYesNoWindow(void*, const std::string&, const std::string& text) {
    return dialogs::backend().runAlert(text, "", {"Yes", "No"}) == dialogs::kFirstButtonReturn;
}

} // namespace zelvar::legacy
