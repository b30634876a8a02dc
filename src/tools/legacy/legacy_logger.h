// The earlier process logger: it takes over standard output and standard error, so that every
// line the program prints lands in the log file, and gives them back when destroyed.
#pragma once

#include <cstdio>
#include <string>

namespace zelvar::legacy {

// "I:" or "E:", the thread, myMS(), the text: one line on standard output, flushed.
void logInfo(const std::string& text);
void logError(const std::string& text);

class ConsoleLogger {
public:
    ConsoleLogger() = default;
    // Writes the closing lines and "@", closes the file and restores the two streams.
    virtual ~ConsoleLogger();
    ConsoleLogger(const ConsoleLogger&) = delete;
    ConsoleLogger& operator=(const ConsoleLogger&) = delete;

    // Keeps a copy of an unclean previous log (last byte not "@") as path + "_" + stamp +
    // ".log", starts the file afresh, redirects standard output and error into it and writes
    // the opening lines. When the copy cannot be made the old log is kept and the new run
    // appended to it. A file that cannot be opened is reported on the original standard error
    // and nothing is redirected; the answer is true either way, as callers expect.
    bool init(const std::string& path);

    // True while standard output and error point into the file.
    bool redirected() const { return savedOut_ >= 0; }
    // The standard error the program was started with (valid while redirected).
    int originalError() const { return savedErr_; }

private:
    std::string path_;
    int file_ = -1;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

} // namespace zelvar::legacy
