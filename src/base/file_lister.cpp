/*
 * Walks folder trees level by level without recursion: the folders of one level are read from one
 * list while their subfolders are queued in a second, and the two are swapped until a level yields
 * none. listEntries reads a folder completely and closes it before its entries are handled, so the
 * walk holds one directory open at a time. FileLister filters by name and logs problems,
 * directorySize adds up what it finds, and DirectoryLister runs the same loop silently for folders
 * alone.
 */
#include "base/file_lister.h"

#include "base/file_utils.h"
#include "base/log_line.h"
#include "platform/cf/text_encoding.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zelvar {
namespace {

// The longest path an entry may have, its terminating NUL not counted.
constexpr size_t kMaxPathBytes = 1023;

// isFolder is false for a symbolic link, even one that points to a folder; this is what keeps the
// walks from following links and running in circles.
struct Entry {
    std::string name;
    bool isFolder;
};

// The depth serves only to choose the log texts; it does not limit the walk.
struct QueuedFolder {
    std::string path;
    int depth; // the start folder is 0
};

// The walker's error texts for one depth: the start folder, odd depths, even depths.
struct Messages {
    const char* open;
    const char* name;
    const char* filePath;
    const char* folderPath;
};

// Depth 0 uses row 0, then rows 1 and 2 alternate: depths 1, 2, 3, 4 give rows 1, 2, 1, 2.
const Messages& messagesFor(int depth) {
    static const Messages table[3] = {
        {"FSOpenIterator error : ", "CFStringGetCString1 failed!!",
         "CFURLGetFileSystemRepresentation fail3", "CFURLGetFileSystemRepresentation fail2"},
        {"FSOpenIterator2 error : ", "CFStringGetCString fail 4",
         "CFURLGetFileSystemRepresentation fail6", "CFURLGetFileSystemRepresentation fail5"},
        {"FSOpenIterator3 error : ", "CFStringGetCString fail7",
         "CFURLGetFileSystemRepresentation fail9", "CFURLGetFileSystemRepresentation fail8"},
    };
    return depth == 0 ? table[0] : table[depth % 2 == 1 ? 1 : 2];
}

// Lists a folder's entries (not "." and ".."), stopping at the first read error. Returns 0,
// or the error number when the folder cannot be opened.
int listEntries(const std::string& folder, std::vector<Entry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno;
    const int fd = ::dirfd(dir);
    // readdir returns null both at the end and on an error, so a listing cut short is still
    // returned as success with the entries read so far.
    while (const dirent* e = ::readdir(dir)) {
        // Copied because the next readdir may overwrite the entry.
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder = e->d_type == DT_DIR;
        // Some file systems do not report the type. The entry is then examined without following
        // links, and one that cannot be examined counts as a file.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder =
                ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isFolder});
    }
    ::closedir(dir);
    return 0;
}

// The folder as given, without trailing slashes (the root stays "/").
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The root is handled apart so that its children become "/usr" and not "//usr".
std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool isUTF8(const std::string& name) {
    std::u16string units;
    return cf::decodeText(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                          kCFStringEncodingUTF8, units);
}

// Resolves the start folder as the walk does; false (with the error number) when no such
// item exists.
bool resolves(const std::string& folder, int& error) {
    // stat follows links, so a start folder given as a link is walked although links found inside
    // are not. A plain file passes this test too and fails later, when it is opened as a folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

// "*.txt" gives ".txt" and "a*b" gives "b". The needle may stand anywhere in a name, so "*.txt"
// also finds "a.txt.bak". Without the special case "*.*" would give ".*" and look for a literal
// star.
std::string fileListerNeedle(const std::string& pattern) {
    if (pattern == "*.*")
        return "";
    const size_t star = pattern.find('*');
    return star == std::string::npos ? pattern : pattern.substr(star + 1);
}

void FileLister(const std::string& folder, const std::string& pattern,
                std::set<std::string>& result, bool collectFolders) {
    const std::string needle = fileListerNeedle(pattern);
    int error = 0;
    if (!resolves(folder, error)) {
        logError("FSPathMakeRef failed for *" + folder + "* with " + std::to_string(error));
        return;
    }
    std::vector<QueuedFolder> current{{withoutTrailingSlash(folder), 0}}, next;
    std::vector<Entry> entries;
    while (!current.empty()) {
        for (const QueuedFolder& f : current) {
            const Messages& text = messagesFor(f.depth);
            if (const int openError = listEntries(f.path, entries)) {
                logError(text.open + std::to_string(openError));
                continue;
            }
            for (Entry& e : entries) {
                // Built before the next line moves the name out of the entry.
                const std::string path = childPath(f.path, e.name);
                std::string name = std::move(e.name);
                // The emptied name matches only an empty needle. The path keeps the original
                // bytes, so such an entry can still be listed or, if a folder, entered.
                if (!isUTF8(name)) {
                    logError(text.name);
                    name.clear();
                }
                const bool matches = name.find(needle) != std::string::npos;
                // A matching folder reaches the queue only when collectFolders is false. When it
                // is true, a matching folder with too long a path is logged and neither listed nor
                // entered.
                if (matches && (!e.isFolder || collectFolders)) {
                    if (path.size() > kMaxPathBytes)
                        logError(e.isFolder ? text.folderPath : text.filePath);
                    else
                        result.insert(path);
                } else if (e.isFolder) {
                    next.push_back({path, f.depth + 1});
                }
            }
        }
        // Cleared before the swap so that next starts empty for the following level.
        current.clear();
        std::swap(current, next);
    }
}

// Folders are not collected, so their own sizes do not count. A file whose size cannot be read
// adds 0, and one whose path exceeds the length limit is logged and left out.
uint64_t directorySize(const std::string& folder) {
    std::set<std::string> files;
    FileLister(folder, "*.*", files, false);
    uint64_t total = 0;
    for (const std::string& path : files)
        total += fileSize(path);
    return total;
}

void DirectoryLister(const std::string& folder, std::set<std::string>& result) {
    int error = 0;
    if (!resolves(folder, error))
        return;
    std::vector<std::string> current{withoutTrailingSlash(folder)}, next;
    std::vector<Entry> entries;
    while (!current.empty()) {
        for (const std::string& f : current) {
            // A folder that cannot be opened is passed over and the rest of the level goes on.
            if (listEntries(f, entries) != 0)
                continue;
            for (const Entry& e : entries) {
                if (!e.isFolder)
                    continue;
                const std::string path = childPath(f, e.name);
                // A path of 1023 bytes is listed and one of 1024 is not, but the folder is queued
                // in both cases.
                if (path.size() <= kMaxPathBytes)
                    result.insert(path);
                next.push_back(path);
            }
        }
        current.clear();
        std::swap(current, next);
    }
}

} // namespace zelvar
