/*
 * Formats log lines onto standard output and, from init to the destructor, points descriptors 1
 * and 2 at the log file. The logging functions know nothing of the file, so their lines land there
 * only while the redirection holds: opening lines must follow the dup2 calls and closing lines
 * precede the restoring ones. The last "@" marks an orderly end, which the next init looks for.
 */
#include "tools/legacy/legacy_logger.h"

#include "base/console_logger.h"
#include "base/file_utils.h"
#include "base/log_line.h"
#include "tools/legacy/legacy_file_copy.h"
#include "tools/legacy/legacy_text.h"

#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

namespace zelvar::legacy {

namespace {

const char* const kSeparator =
    "-------------------------------------------------------------------------------";

void writeLine(LogKind kind, const std::string& text) {
    const std::string line =
        formatLogLine(kind, static_cast<unsigned long>(pthread_self()), myMS(), text);
    // Text pending in cout goes out first, so that it keeps its place before this line.
    std::cout.flush();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool lastByte(const std::string& path, char& byte) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // On an empty file this seek fails, the read after it fails too, and the answer is false.
    in.seekg(-1, std::ios::end);
    return static_cast<bool>(in.get(byte));
}

void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

void logInfo(const std::string& text) {
    writeLine(LogKind::Info, text);
}

void logError(const std::string& text) {
    writeLine(LogKind::Error, text);
}

bool ConsoleLogger::init(const std::string& path) {
    path_ = path;
    // The stamp becomes part of a file name, so its colons turn into underscores; the opening line
    // shows this changed form as well.
    std::string stamp = logTimeStamp();
    for (char& c : stamp)
        if (c == ':')
            c = '_';
    bool keepOld = false;
    char last = 0;
    // This must come before the open below, whose O_TRUNC would empty the old log. keepOld becomes
    // true only when the copy of an unclean log fails, and then O_APPEND takes the place of
    // O_TRUNC.
    if (fileSize(path) != 0 && lastByte(path, last) && last != '@')
        keepOld = PCopyFile(path, path + "_" + stamp + ".log", true) != kCopyDone;

    file_ =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (keepOld ? O_APPEND : O_TRUNC), 0644);
    if (file_ < 0) {
        const std::string text = "E:cannot open the log " + path + "\n";
        flushAll();
        (void)!::write(STDERR_FILENO, text.data(), text.size());
        return true;
    }
    // Buffered text belongs to the original streams, so it has to leave before the descriptors
    // change under them.
    flushAll();
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDOUT_FILENO);
    ::dup2(file_, STDERR_FILENO);
    logInfo(path + " opened on: " + stamp + " BUILD:" + logBuildText());
    logInfo(kSeparator);
    return true;
}

ConsoleLogger::~ConsoleLogger() {
    if (file_ < 0)
        return;
    logInfo(kSeparator);
    logInfo(path_ + " closed on: " + logTimeStamp());
    std::fputs("@", stdout);
    // The "@" is still in the stdio buffer; flushed after the restore, it would go to the original
    // output instead of the file.
    flushAll();
    if (savedOut_ >= 0) {
        ::dup2(savedOut_, STDOUT_FILENO);
        ::close(savedOut_);
    }
    if (savedErr_ >= 0) {
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedErr_);
    }
    savedOut_ = savedErr_ = -1;
    ::close(file_);
    file_ = -1;
}

} // namespace zelvar::legacy
