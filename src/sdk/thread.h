// Small wrappers over POSIX threads: a named mutex, a condition, a counting semaphore, a
// scoped lock and a detached thread with a priority. A failing system call is reported on
// standard output as an "E:" log line naming the call, the error number and the object.
#pragma once

#include <cstdint>
#include <pthread.h>
#include <string>

namespace zelvar {

class MutexOLD {
public:
    MutexOLD(const std::string& name, bool recursive);
    virtual ~MutexOLD();
    MutexOLD(const MutexOLD&) = delete;
    MutexOLD& operator=(const MutexOLD&) = delete;

    // The system mutex was made.
    virtual bool isOk();
    virtual bool lock();
    // False without a word when another thread holds the mutex.
    virtual bool tryLock();
    virtual bool unlock();

    const std::string& name() const { return name_; }

protected:
    // "call failed with <error> for <name>" on standard output.
    void report(const char* call, int error) const;

    std::string name_;
    bool ok_ = false;
    pthread_mutex_t mutex_;
};

// A mutex (never recursive) with a condition that waits on it; the caller holds the mutex
// around wait and waitFor.
class Condition : public MutexOLD {
public:
    explicit Condition(const std::string& name);
    ~Condition() override;

    virtual bool wait();
    // Waits at most ms milliseconds; false on time-out (without a word) or failure.
    virtual bool waitFor(unsigned long ms);
    virtual bool signal();
    virtual bool broadcast();

protected:
    // The timed wait, with the text a failure is reported under.
    bool timedWait(unsigned long ms, const char* failureText);

    bool conditionOk_ = false;
    pthread_cond_t condition_;
};

// A counting semaphore; a maximum of 0 means none.
class Semaphore : public Condition {
public:
    Semaphore(const std::string& name, unsigned long count, unsigned long maximum);

    bool waitFor(unsigned long ms) override;
    // Waits until the count is above 0 and takes one.
    virtual bool semaWait();
    // Takes one when the count is above 0; never waits.
    virtual bool tryWait();
    // As semaWait, but false when a wait of ms milliseconds passes without a post.
    virtual bool waitTimeout(unsigned long ms);
    // Adds one and wakes a waiter; false when the count has reached the maximum.
    virtual bool post();

    uint64_t count();

private:
    uint64_t count_;
    uint64_t maximum_;
};

// Holds a mutex for its lifetime.
class MutexOLDLocker {
public:
    explicit MutexOLDLocker(MutexOLD& mutex);
    ~MutexOLDLocker();
    MutexOLDLocker(const MutexOLDLocker&) = delete;
    MutexOLDLocker& operator=(const MutexOLDLocker&) = delete;

    bool isOk() const { return locked; }

private:
    bool locked;
    MutexOLD* mutex;
};

// A detached thread that runs body, then onExit, then deletes its object: create it with new.
class ThreadDetached {
public:
    explicit ThreadDetached(bool roundRobin);
    virtual ~ThreadDetached();
    ThreadDetached(const ThreadDetached&) = delete;
    ThreadDetached& operator=(const ThreadDetached&) = delete;

    virtual void onExit() {}
    // The thread's work; its result is the thread's.
    virtual void* body() = 0;

    // 0 to 100 of the scheduler's range.
    void setPriority(unsigned priority) { priority_ = priority; }
    unsigned getPriority() const { return priority_; }
    // Null until started.
    pthread_t getId() const { return id_; }

    // Starts the thread; false when already started or on failure.
    bool run();
    // Does nothing.
    void exit(void* result);

    // min + priority × (max − min) / 100, in unsigned arithmetic.
    static int scaledPriority(unsigned priority, int min, int max);

private:
    static void* Entry(void* self);

    unsigned priority_ = 0;
    bool roundRobin_;
    pthread_t id_ = 0;
};

pthread_t ThreadGetCurrentId();

} // namespace zelvar
