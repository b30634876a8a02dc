#include "tools/reporter/log_getter.h"

#include "base/file_lister.h"
#include "base/file_utils.h"
#include "base/path_utils.h"
#include "base/user_paths.h"
#include "tools/common/engine_domain.h"
#include "tools/legacy/legacy_file_copy.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace zelvar {

using legacy::logError;
using legacy::logInfo;

namespace {

// The "*.log" files below the folder at any depth; a folder whose name holds ".log" is entered
// like any other, never taken for a file.
std::set<std::string> listLogs(const std::string& folder) {
    std::set<std::string> logs;
    FileLister(folder, "*.log", logs, false);
    return logs;
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The folder, once links are followed, lies below root.
bool liesBelow(const std::string& folder, const std::string& root) {
    const std::string f = resolved(folder), r = resolved(root);
    return !f.empty() && !r.empty() && f.size() > r.size() + 1 && f.compare(0, r.size(), r) == 0 &&
           f[r.size()] == '/';
}

} // namespace

LogGetter::LogGetter() {
    userName_ = getUserName();
    _usrPath = getUserPath();
    _appPath = setUserPathVendorProduct("Zelvar", "VimoReporter");
}

LogGetter::~LogGetter() = default;

void LogGetter::step(const std::string& text) {
    if (window_)
        window_->step(text);
}

void LogGetter::run() {
    window_ = std::make_unique<PxProgressDialog>("Vimo Reporter", nullptr, 6, 0);
    step("create ConsoleLogger");
    if (_usrPath.empty() || _appPath.empty()) {
        // Without the user's folders every path below would start at the file system's root.
        logError("The user's Application Support folder cannot be had; nothing was gathered");
        window_.reset();
        return;
    }
    logger_ = std::make_unique<legacy::ConsoleLogger>();
    logger_->init(_appPath + "/" + logName_);
    logInfo("_usrPath : " + _usrPath);
    logInfo("_appPath : " + _appPath);
    logRegKeysValue();
    logFilesInfo();
    logSystemInfo();
    getLogs();
    logger_.reset();
    compressLogs();
    window_.reset();
}

void LogGetter::getLogs() {
    logInfo("Getting Logs:");
    step("Getting Logs");
    logInfo("");

    step("deleting old logs");
    for (const std::string& path : listLogs(_appPath))
        if (getFileFromPath(path) != logName_)
            PDeleteFile(path);

    logInfo("  Vimo:");
    step("listing vimo logs");
    gatherFolder(_usrPath + "/Zelvar/Vimo");
    logInfo("");

    for (const Product& p : products_) {
        logInfo("  " + p.id + ":");
        step("listing " + p.vendor + " " + p.product + " logs");
        if (!isSafeNamePart(p.vendor) || !isSafeNamePart(p.product)) {
            // Empty or path-like names would make the folder Application Support itself, or
            // one outside it: nothing there is ours to move.
            logError("product " + p.id + " has no usable vendor and product names; its logs " +
                     "are not gathered");
        } else {
            gatherFolder(_usrPath + "/" + p.vendor + "/" + p.product);
        }
        logInfo("");
    }
    logInfo("");
}

void LogGetter::gatherFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return;
    if (!liesBelow(folder, _usrPath)) {
        logError("not gathering logs from " + folder + ": it lies outside " + _usrPath);
        return;
    }
    const std::string own = resolved(_appPath);
    for (const std::string& path : listLogs(folder)) {
        // The reporter's own folder holds its live log and what it gathered: a product
        // registered under its name must not sweep them.
        const std::string where = resolved(path.substr(0, path.find_last_of('/')));
        if (!own.empty() && (where == own || liesBelow(where, own))) {
            logError("not gathering " + path + ": it is the reporter's own");
            continue;
        }
        // Links are not followed: a link named like a log may point at anything.
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode))
            moveLog(path);
    }
}

std::string LogGetter::uniqueDestination(const std::string& name) const {
    std::string destination = _appPath + "/" + name;
    struct stat st {};
    for (int n = 2; ::lstat(destination.c_str(), &st) == 0; ++n)
        destination = _appPath + "/" + std::to_string(n) + "_" + name;
    return destination;
}

void LogGetter::moveLog(const std::string& path) {
    const std::string name = getFileFromPath(path);
    logInfo("    " + path);
    step("copy " + name);
    const std::string destination = uniqueDestination(name);
    if (legacy::PCopyFile(path, destination, false) != legacy::kCopyDone) {
        logError("error copying file " + path + " to " + destination);
        return;
    }
    PDeleteFile(path);
}

} // namespace zelvar
