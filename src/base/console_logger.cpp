#include "base/console_logger.h"

#include "base/clocks.h"
#include "base/file_copy.h"
#include "base/file_utils.h"

#include <ctime>
#include <pthread.h>
#include <sstream>

namespace zelvar {

std::string logTimeStamp() {
    const time_t now = std::time(nullptr);
    tm local{};
    char text[64] = {};
    if (!localtime_r(&now, &local) || !asctime_r(&local, text))
        return std::string();
    std::string stamp = text;
    while (!stamp.empty() && (stamp.back() == '\n' || stamp.back() == '\r'))
        stamp.pop_back();
    return stamp;
}

std::string logBuildText() {
    return __DATE__;
}

namespace {

const char* const kSeparator =
    "-------------------------------------------------------------------------------";

// The last byte of a file, when it can be read.
bool lastByte(const std::string& path, char& byte) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(-1, std::ios::end);
    return static_cast<bool>(in.get(byte));
}

// One log line to one stream, under the lock every log line takes.
void writeLine(std::fstream& stream, const std::string& text) {
    const std::string line =
        formatLogLine(LogKind::Info, static_cast<unsigned long>(pthread_self()), uS(), text);
    std::lock_guard<std::mutex> hold(logLock());
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream.flush();
}

} // namespace

} // namespace zelvar

using namespace zelvar;

ConsoleLogger::ConsoleLogger() = default;

bool ConsoleLogger::init(const std::string& path) {
    path_ = path;
    std::string stamp = logTimeStamp();
    for (char& c : stamp)
        if (c == ':')
            c = '_';

    bool keepOld = false;
    char last = 0;
    if (fileSize(path) != 0 && lastByte(path, last) && last != '@') {
        const uint64_t copied = PCopyFile(path, path + "_" + stamp + ".log", true);
        // Without a copy the unclean log is the only record of its run: keep it.
        keepOld = (copied & 0xFFFFFFFFu) != kPCopyDone;
    }
    stream_.open(path, keepOld ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    {
        std::lock_guard<std::mutex> hold(logLock());
        g_pluginStream = &stream_;
    }
    if (!good())
        return false;
    std::ostringstream address;
    address << "g_pluginStream:" << static_cast<const void*>(&stream_);
    writeLine(stream_, address.str());
    if (!good())
        return false;
    writeLine(stream_, path + " opened on: " + stamp + " BUILD:" + logBuildText());
    writeLine(stream_, kSeparator);
    return good();
}

bool ConsoleLogger::good() const {
    return stream_.good();
}

ConsoleLogger::~ConsoleLogger() {
    const std::string stamp = logTimeStamp();
    // Unpublish first, so that no other thread writes into a stream that is closing. The
    // closing lines go to this logger's own stream, whichever stream is published.
    {
        std::lock_guard<std::mutex> hold(logLock());
        if (g_pluginStream == &stream_)
            g_pluginStream = nullptr;
    }
    if (stream_.is_open()) {
        writeLine(stream_, kSeparator);
        writeLine(stream_, path_ + " closed on: " + stamp);
        stream_ << '@';
        stream_.flush();
        stream_.close();
    }
}
