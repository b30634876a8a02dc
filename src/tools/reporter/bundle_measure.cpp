/*
 * Collects the paths below a folder in a sorted set and folds them into a 32-bit size total or a
 * text of names and digests. The sorted order makes the text repeatable for the same paths and
 * bytes.
 */
#include "tools/reporter/bundle_measure.h"

#include "base/file_lister.h"
#include "base/file_utils.h"
#include "base/path_utils.h"
#include "tools/reporter/digest_gzip.h"

#include <set>
#include <sys/stat.h>

namespace zelvar::reporter {

namespace {

std::set<std::string> everyFile(const std::string& folder) {
    std::set<std::string> files;
    FileLister(folder, "*.*", files, false);
    return files;
}

} // namespace

uint32_t GetFolderSize(const std::string& folder) {
    uint32_t total = 0;
    for (const std::string& path : everyFile(folder))
        total += static_cast<uint32_t>(fileSize(path));
    return total;
}

std::string MacGetBundleMD5(const std::string& folder) {
    std::string text;
    // A file whose digest comes back empty still adds its name, followed by two blanks.
    for (const std::string& path : everyFile(folder))
        text += getFileFromPath(path) + " " + PcalcMD5(path) + " ";
    return text;
}

bool isBundleFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat((path + "/Contents/Info.plist").c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

} // namespace zelvar::reporter
