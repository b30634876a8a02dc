// Every entry below a folder as one text per path: its kind, a link's text, a file's mode and
// bytes. Two snapshots compare equal when nothing below the folder was made, removed, replaced
// or changed; links are read, never followed.
#pragma once

#include "tests/support/file_bytes.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace test_support {

inline std::map<std::string, std::string> snapshotFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // By text: fs::relative would follow the links.
        const std::string name = path.string().substr(folder.string().size() + 1);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            entries[name] = "gone";
            continue;
        }
        if (S_ISLNK(st.st_mode))
            entries[name] = "link to " + fs::read_symlink(path, ec).string();
        else if (S_ISREG(st.st_mode))
            entries[name] =
                "file " + std::to_string(st.st_mode & 07777) + " " + readFileBytes(path);
        else if (S_ISDIR(st.st_mode))
            entries[name] = "folder";
        else if (S_ISFIFO(st.st_mode))
            entries[name] = "fifo";
        else
            entries[name] = "other";
    }
    return entries;
}

} // namespace test_support
