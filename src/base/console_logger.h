// The process log file. init keeps a copy of a log whose previous run did not end cleanly
// (its last byte is not "@"), starts the file afresh with three opening lines and publishes
// its stream in g_pluginStream; the destructor writes the closing lines and the final "@".
#pragma once

#include "base/log_line.h"

#include <fstream>
#include <string>

class ConsoleLogger {
public:
    ConsoleLogger();
    virtual ~ConsoleLogger();
    ConsoleLogger(const ConsoleLogger&) = delete;
    ConsoleLogger& operator=(const ConsoleLogger&) = delete;

    // False when the file cannot be opened or its opening lines cannot be written. When the
    // copy of an unclean log cannot be made, the old log is kept and the new run is appended
    // to it rather than lost.
    bool init(const std::string& path);
    // True while the stream has no error state.
    bool good() const;

private:
    std::string path_;
    std::fstream stream_;
};

namespace zelvar {

// The local time as asctime writes it, without its line end.
std::string logTimeStamp();
// The build date of this library, as "Nov 14 2016".
std::string logBuildText();

} // namespace zelvar
