/*
 * Formats log records and writes each one whole under a single lock, flushing it at once. The text
 * is built before the lock is taken, so other threads wait only for the output.
 */
#include "base/log_line.h"

#include "base/clocks.h"

#include <cstdio>
#include <pthread.h>

std::fstream* g_pluginStream = nullptr;

namespace zelvar {

std::mutex& logLock() {
    // Built on first use, so static initialisers elsewhere can log too.
    static std::mutex lock;
    return lock;
}

// Error, thread 7, time 1500 and text "disk" give "E:7:1500:disk" and a line end.
std::string formatLogLine(LogKind kind, unsigned long thread, uint64_t microseconds,
                          const std::string& text) {
    std::string line = kind == LogKind::Error ? "E:" : "I:";
    line += std::to_string(thread);
    line += ':';
    line += std::to_string(microseconds);
    line += ':';
    line += text;
    line += '\n';
    return line;
}

void logLine(LogKind kind, const std::string& text) {
    const std::string line =
        formatLogLine(kind, static_cast<unsigned long>(pthread_self()), uS(), text);
    std::lock_guard<std::mutex> hold(logLock());
    if (g_pluginStream) {
        g_pluginStream->write(line.data(), static_cast<std::streamsize>(line.size()));
        g_pluginStream->flush();
    } else if (kind == LogKind::Error) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

} // namespace zelvar
