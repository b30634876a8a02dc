// The test modules write one line per call they receive into the file named by their init string,
// so that tests can see exactly what the engine did.
#pragma once

#include <cstdarg>
#include <cstdio>

class SpyLog {
public:
    ~SpyLog() { close(); }
    void open(const char* path) {
        close();
        if (path && *path)
            file_ = std::fopen(path, "w");
    }
    void close() {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }
    bool on() const { return file_ != nullptr; }
    __attribute__((format(printf, 2, 3))) void line(const char* format, ...) {
        if (!file_)
            return;
        va_list ap;
        va_start(ap, format);
        std::vfprintf(file_, format, ap);
        va_end(ap);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};
