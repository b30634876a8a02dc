// The reporter's worker: the report of the configuration and the engine, the gathering of the
// engine's and the products' logs, and the archive on the desktop.
#pragma once

#include "tools/legacy/legacy_logger.h"
#include "tools/reporter/progress_dialog.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zelvar {

struct Product {
    std::string id, product, vendor, base_dir;
};

// The keys of a key path joined with ".".
std::ostream& operator<<(std::ostream& out, const std::vector<std::string>& keyPath);

// The string at the key or key path of the domain ("" when not found), with four log lines.
std::string getRegKeyValue(const std::string& domain, const std::string& key);
std::string getRegKeyValue(const std::string& domain, const std::vector<std::string>& keyPath);

class LogGetter {
public:
    LogGetter();
    virtual ~LogGetter();
    LogGetter(const LogGetter&) = delete;
    LogGetter& operator=(const LogGetter&) = delete;

    // Window, logger, report, gathering, logger closed, archive, window closed.
    void run();
    // Deletes the older logs of its own folder and moves the engine's and each product's
    // "*.log" files into it, each under a name no other gathered log has.
    void getLogs();
    void logRegKeysValue();
    void logFilesInfo();
    // The machine the report was made on, from the system probe.
    void logSystemInfo();
    // The archive's path, or "" when none was made.
    std::string compressLogs();
    std::string compressBigLog();

    const std::string& appPath() const { return _appPath; }
    const std::vector<std::string>& enginePaths() const { return enginePaths_; }
    const std::vector<Product>& products() const { return products_; }

private:
    void step(const std::string& text);
    void gatherFolder(const std::string& folder);
    void moveLog(const std::string& path);
    std::string uniqueDestination(const std::string& name) const;

    std::unique_ptr<legacy::ConsoleLogger> logger_;
    std::unique_ptr<PxProgressDialogBase> window_;
    std::string userName_;
    std::string _appPath;
    std::string _usrPath;
    std::string logName_ = "VimoReporter.log";
    std::vector<std::string> enginePaths_;
    std::vector<Product> products_;
};

} // namespace zelvar
