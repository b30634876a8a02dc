// The log line: one text record per event, "I:" or "E:", the calling thread, the microsecond
// clock, the text. Lines go to the published process log when there is one; without it errors
// go to standard output (the plugin modules keep no log file) and information is dropped.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

// The process log's stream, published by ConsoleLogger::init. Read and changed only while
// holding zelvar::logLock(), so that a line never reaches a stream that is being closed.
extern std::fstream* g_pluginStream;

namespace zelvar {

enum class LogKind { Info, Error };

// Serialises every log line and every change of g_pluginStream.
std::mutex& logLock();

// "I:" or "E:", thread, ":", time, ":", text and a line end.
std::string formatLogLine(LogKind kind, unsigned long thread, uint64_t microseconds,
                          const std::string& text);

// Writes one whole line for the calling thread, stamped with uS(), and flushes.
void logLine(LogKind kind, const std::string& text);
inline void logInfo(const std::string& text) {
    logLine(LogKind::Info, text);
}
inline void logError(const std::string& text) {
    logLine(LogKind::Error, text);
}

} // namespace zelvar
