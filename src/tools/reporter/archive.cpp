// The support archive: the reporter's log and the gathered logs in a tar file, gzipped on the
// desktop under the user's name; an earlier archive of that name is kept under its date.
#include "tools/reporter/log_getter.h"

#include "base/file_lister.h"
#include "base/file_utils.h"
#include "base/path_utils.h"
#include "base/user_paths.h"
#include "tools/legacy/legacy_file_copy.h"
#include "tools/reporter/digest_gzip.h"
#include "tools/reporter/tar_file.h"

#include <clocale>
#include <ctime>
#include <locale.h>
#include <set>
#include <sys/stat.h>
#include <time.h>

namespace zelvar {

using legacy::logError;
using legacy::logInfo;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The file's modification time as "%x %X" in the C locale, "/" and ":" made file-name safe.
std::string datedName(const std::string& path) {
    const time_t when = static_cast<time_t>(fileDate(path));
    tm local{};
    char text[64] = {};
    const locale_t c = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (c && ::localtime_r(&when, &local))
        ::strftime_l(text, sizeof text, "%x %X", &local, c);
    if (c)
        ::freelocale(c);
    std::string date = text;
    for (char& ch : date)
        ch = ch == '/' ? '-' : ch == ':' ? '_' : ch;
    return date;
}

} // namespace

std::string LogGetter::compressLogs() {
    const std::string desktop = getUserDesktop();
    if (desktop.empty()) {
        // Without a desktop the archive would land at the file system's root.
        logError("The desktop folder cannot be had; no archive was made");
        return "";
    }
    const std::string tarPath = desktop + "/Vimo logs.tar";
    step("creating Vimo logs.tar");
    reporter::TarFile tar;
    if (!tar.open(tarPath))
        logError("cannot create " + tarPath);

    step("listing logs");
    std::set<std::string> logs;
    FileLister(_appPath, "*.log", logs, false);
    for (auto it = logs.begin(); it != logs.end(); ++it) {
        if (getFileFromPath(*it) != logName_)
            continue;
        step("Adding " + logName_ + " to tar");
        tar.addFile(*it);
        logs.erase(it);
        break;
    }
    for (const std::string& path : logs) {
        step("Adding " + getFileFromPath(path) + " to tar");
        tar.addFile(path);
    }
    if (!tar.close()) {
        logError("the tar file " + tarPath + " could not be written");
        PDeleteFile(tarPath);
        return "";
    }
    return compressBigLog();
}

std::string LogGetter::compressBigLog() {
    const std::string desktop = getUserDesktop();
    if (desktop.empty())
        return "";
    const std::string tarPath = desktop + "/Vimo logs.tar";
    const std::string stem = desktop + "/Vimo logs " + userName_;
    std::string gzipPath = stem + ".tar.gz";
    step("Creating Vimo logs " + userName_ + ".tar.gz");
    if (exists(gzipPath)) {
        const std::string dated = datedName(gzipPath);
        std::string kept = stem + "(" + dated + ").tar.gz";
        for (int n = 2; exists(kept); ++n)
            kept = stem + "(" + dated + " " + std::to_string(n) + ").tar.gz";
        if (legacy::PCopyFile(gzipPath, kept, false) != legacy::kCopyDone) {
            // The earlier archive stays where it is; the new one goes beside it.
            logError("cannot keep " + gzipPath + " as " + kept);
            for (int n = 2; exists(gzipPath); ++n)
                gzipPath = stem + " " + std::to_string(n) + ".tar.gz";
        }
    }
    if (!reporter::PGzipFile(tarPath, gzipPath)) {
        logError("cannot compress " + tarPath + " into " + gzipPath);
        return "";
    }
    step("delete Vimo logs.tar");
    PDeleteFile(tarPath);
    return gzipPath;
}

} // namespace zelvar
