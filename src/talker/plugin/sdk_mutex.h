// The plugin SDK's named lock over a plain (not recursive) POSIX mutex. Results only; nothing
// is logged.
#pragma once

#include <pthread.h>

#include <string>

namespace zelvar::VIMOPluginSDK {

class Mutex {
public:
    explicit Mutex(const std::string& name);
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    virtual bool isOk() const { return created; }
    virtual bool lock();
    virtual bool tryLock();
    virtual bool unlock();

    const std::string& name() const { return mutexName; }

private:
    std::string mutexName;
    bool created = false;
    pthread_mutex_t mutex;
};

} // namespace zelvar::VIMOPluginSDK
