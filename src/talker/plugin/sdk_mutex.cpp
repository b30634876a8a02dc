/*
 * Remembers whether the POSIX mutex could be created and checks that before each later call, so
 * one that failed to initialise is never locked, unlocked or destroyed.
 */
#include "talker/plugin/sdk_mutex.h"

namespace zelvar::VIMOPluginSDK {

Mutex::Mutex(const std::string& name) : mutexName(name), mutex() {
    created = pthread_mutex_init(&mutex, nullptr) == 0;
}

Mutex::~Mutex() {
    if (created)
        pthread_mutex_destroy(&mutex);
}

bool Mutex::lock() {
    return created && pthread_mutex_lock(&mutex) == 0;
}

bool Mutex::tryLock() {
    return created && pthread_mutex_trylock(&mutex) == 0;
}

bool Mutex::unlock() {
    return created && pthread_mutex_unlock(&mutex) == 0;
}

} // namespace zelvar::VIMOPluginSDK
