/*
 * Wraps POSIX mutexes, conditions and threads so that failures come back as false and are reported
 * with the log's line format. Condition waits on the mutex it inherits, and Semaphore guards its
 * count with that same mutex, so a waiter gives it up while asleep and a poster can get in. A
 * detached thread owns its object once started: the new thread runs the work and then deletes the
 * object, so the starter must not rely on it after a successful run.
 */
#include "sdk/thread.h"

#include "base/clocks.h"
#include "base/log_line.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace zelvar {

namespace {

// Thread failures go to standard output whatever log the deliverable keeps.
void reportLine(const std::string& text) {
    // The line is formatted before the lock is taken, so the log lock is held only for the write
    // and flush, which keeps lines from mixing with those of other holders.
    const std::string line =
        formatLogLine(LogKind::Error, static_cast<unsigned long>(pthread_self()), uS(), text);
    std::lock_guard<std::mutex> hold(logLock());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

MutexOLD::MutexOLD(const std::string& name, bool recursive) : name_(name) {
    int error = 0;
    if (recursive) {
        pthread_mutexattr_t attributes;
        error = pthread_mutexattr_init(&attributes);
        if (error == 0) {
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
            error = pthread_mutex_init(&mutex_, &attributes);
            // The attributes are needed only while the mutex is made, so they go whether or not
            // that worked.
            pthread_mutexattr_destroy(&attributes);
        }
    } else {
        error = pthread_mutex_init(&mutex_, nullptr);
    }
    ok_ = error == 0;
    if (!ok_)
        report("pthread_mutex_init", error);
}

MutexOLD::~MutexOLD() {
    // Destroying a mutex that was never made is undefined, hence the flag.
    if (ok_)
        pthread_mutex_destroy(&mutex_);
}

void MutexOLD::report(const char* call, int error) const {
    reportLine(std::string(call) + " failed with " + std::to_string(error) + " for " + name_);
}

bool MutexOLD::isOk() {
    return ok_;
}

bool MutexOLD::lock() {
    const int error = pthread_mutex_lock(&mutex_);
    if (error != 0)
        report("pthread_mutex_lock", error);
    return error == 0;
}

bool MutexOLD::tryLock() {
    const int error = pthread_mutex_trylock(&mutex_);
    // EBUSY is the normal answer for a mutex that is held, so it returns false without a report.
    if (error != 0 && error != EBUSY)
        report("pthread_mutex_trylock", error);
    return error == 0;
}

bool MutexOLD::unlock() {
    const int error = pthread_mutex_unlock(&mutex_);
    if (error != 0)
        report("pthread_mutex_unlock", error);
    return error == 0;
}

// The mutex is not recursive because a condition wait gives up one level of locking only; a mutex
// locked twice would stay held during the sleep and shut out the signalling thread.
Condition::Condition(const std::string& name) : MutexOLD(name, false) {
    // Timed waits are measured on the monotonic clock, so that a change of the wall clock
    // neither shortens nor stretches them.
    pthread_condattr_t attributes;
    int error = pthread_condattr_init(&attributes);
    if (error == 0) {
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        error = pthread_cond_init(&condition_, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    conditionOk_ = error == 0;
    if (!conditionOk_)
        report("pthread_cond_init", error);
}

Condition::~Condition() {
    if (conditionOk_)
        pthread_cond_destroy(&condition_);
}

bool Condition::wait() {
    // The mutex is released during the sleep and held again on return. POSIX allows wake-ups
    // without a signal, so callers must check their own state again.
    const int error = pthread_cond_wait(&condition_, &mutex_);
    if (error != 0)
        report("pthread_cond_wait", error);
    return error == 0;
}

// Turns a duration into the absolute deadline that pthread_cond_timedwait expects. From 10 s and
// 400,000,000 ns, 2750 ms gives 12 s and 1,150,000,000 ns, which the carry turns into 13 s and
// 150,000,000 ns. One carry is enough because both nanosecond parts are below a second.
bool Condition::timedWait(unsigned long ms, const char* failureText) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    const int error = pthread_cond_timedwait(&condition_, &mutex_, &deadline);
    if (error != 0 && error != ETIMEDOUT)
        report(failureText, error);
    return error == 0;
}

bool Condition::waitFor(unsigned long ms) {
    return timedWait(ms, "pthread_cond_timedwait_relative_np");
}

bool Condition::signal() {
    const int error = pthread_cond_signal(&condition_);
    if (error != 0)
        report("pthread_cond_signal", error);
    return error == 0;
}

bool Condition::broadcast() {
    const int error = pthread_cond_broadcast(&condition_);
    if (error != 0)
        report("pthread_cond_broadcast", error);
    return error == 0;
}

Semaphore::Semaphore(const std::string& name, unsigned long count, unsigned long maximum)
    : Condition(name), count_(count), maximum_(maximum) {}

// Differs from the base only in the text of a failure report; waitTimeout reaches it through the
// virtual call.
bool Semaphore::waitFor(unsigned long ms) {
    return timedWait(ms, "Semaphore - pthread_cond_timedwait_relative_np");
}

bool Semaphore::semaWait() {
    MutexOLDLocker hold(*this);
    // A loop, because another thread may take the unit between the post and this thread's wake-up.
    while (count_ == 0)
        if (!wait())
            return false;
    --count_;
    return true;
}

bool Semaphore::tryWait() {
    MutexOLDLocker hold(*this);
    if (count_ == 0)
        return false;
    --count_;
    return true;
}

// A wake-up that finds the count at 0 starts a fresh wait of the full length. With ms at 100,
// being woken at 60 ms after another thread took the unit means waiting until 160 ms.
bool Semaphore::waitTimeout(unsigned long ms) {
    MutexOLDLocker hold(*this);
    for (;;) {
        if (count_ > 0) {
            --count_;
            return true;
        }
        if (!waitFor(ms))
            return false;
    }
}

bool Semaphore::post() {
    MutexOLDLocker hold(*this);
    // At the maximum nothing is added and nobody is woken: with a maximum of 3, a post at count 3
    // returns false.
    if (maximum_ != 0 && count_ >= maximum_)
        return false;
    ++count_;
    // One unit can serve one waiter, so a single signal is enough. The woken thread goes on once
    // this method's lock is released.
    signal();
    return true;
}

uint64_t Semaphore::count() {
    MutexOLDLocker hold(*this);
    return count_;
}

MutexOLDLocker::MutexOLDLocker(MutexOLD& m) : locked(m.lock()), mutex(&m) {}

MutexOLDLocker::~MutexOLDLocker() {
    // A lock that failed is not held, so it must not be unlocked.
    if (locked)
        mutex->unlock();
}

ThreadDetached::ThreadDetached(bool roundRobin) : roundRobin_(roundRobin) {}

ThreadDetached::~ThreadDetached() = default;

// Maps a percentage onto the scheduler's range, rounding down: for 1 to 99, priority 25 gives 1 +
// 2450 / 100 = 25 and priority 100 gives 99.
int ThreadDetached::scaledPriority(unsigned priority, int min, int max) {
    return static_cast<int>(static_cast<unsigned>(min) +
                            priority * static_cast<unsigned>(max - min) / 100u);
}

bool ThreadDetached::run() {
    // A stored identifier marks a started thread, so a second run on a live object does nothing.
    if (id_ != 0)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        reportLine("pthread_attr_init failed");
        return false;
    }
    int policy = 0;
    if (pthread_attr_getschedpolicy(&attributes, &policy) != 0) {
        reportLine("pthread_attr_getschedpolicy failed");
        pthread_attr_destroy(&attributes);
        return false;
    }
    const int max = sched_get_priority_max(policy), min = sched_get_priority_min(policy);
    // The scheduler calls return -1 on failure. A range of a single value, as Linux has for its
    // default policy, leaves nothing to scale, so the priority is skipped.
    if (max != -1 && min != -1 && max != min) {
        sched_param parameters{};
        if (pthread_attr_getschedparam(&attributes, &parameters) != 0)
            reportLine("pthread_attr_getschedparam failed");
        parameters.sched_priority = scaledPriority(priority_, min, max);
        // Failures to read or set the priority are reported but do not stop the thread from
        // starting.
        if (pthread_attr_setschedparam(&attributes, &parameters) != 0)
            reportLine("pthread_attr_setschedparam failed");
    }
    if (roundRobin_)
        pthread_attr_setschedpolicy(&attributes, SCHED_RR);
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0) {
        reportLine("pthread_attr_setdetachstate failed");
        pthread_attr_destroy(&attributes);
        return false;
    }
    // The identifier is stored by pthread_create before the thread runs; once it returns, the
    // thread may already have finished and deleted this object, so nothing of it is touched.
    const int error = pthread_create(&id_, &attributes, &ThreadDetached::Entry, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // POSIX leaves the identifier undefined after a failed create. Clearing it lets run be
        // tried again; the object was not deleted and still belongs to the caller.
        id_ = 0;
        reportLine("pthread_create failed");
        return false;
    }
    return true;
}

void ThreadDetached::exit(void*) {}

// onExit runs before the delete, while the derived object is still whole, and the result is kept
// in a local because the object is gone by the time it is returned.
void* ThreadDetached::Entry(void* self) {
    auto* thread = static_cast<ThreadDetached*>(self);
    void* result = thread->body();
    thread->onExit();
    delete thread;
    return result;
}

pthread_t ThreadGetCurrentId() {
    return pthread_self();
}

} // namespace zelvar
