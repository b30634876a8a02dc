#pragma once
// The compiler's workers: recordings are opened, decoded and analysed on several threads while
// the results are still taken in recording order, so a compile gives the same voice and the same
// log for any number of threads.

#include "singer/compiler/recording_handle.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace acme {

// Threads for a requested count: 0 takes the machine's cores; never more than the recordings.
unsigned workerCount(unsigned requested, size_t recordings);

// Runs work(i) for every i below count on up to `threads` threads (the caller's among them),
// each thread taking the next index when it is free. When work throws, no further index is
// started and the first exception is thrown again on the caller's thread once all have stopped.
void forEachRecording(size_t count, unsigned threads, const std::function<void(size_t)>& work);

// Opens the recordings ahead of a reader that takes them in order: workers open up to `window`
// recordings past the last one taken. Whatever was opened but never taken is closed when the
// object goes.
class OpenAhead {
public:
    OpenAhead(std::vector<PseudoHaf>& recordings, unsigned threads, size_t window);
    OpenAhead(const OpenAhead&) = delete;
    OpenAhead& operator=(const OpenAhead&) = delete;
    ~OpenAhead();

    // Waits until recording i is opened; its open's answer, or what its open threw thrown again
    // here. Indices are taken in ascending order.
    bool take(size_t i);

private:
    void work();

    std::vector<PseudoHaf>& recordings_;
    const size_t window_;
    std::mutex lock_;
    std::condition_variable changed_;
    size_t next_ = 0;  // the next recording a worker opens
    size_t taken_ = 0; // recordings below this one have been taken
    bool stop_ = false;
    std::vector<char> ready_, opened_;
    std::vector<std::exception_ptr> thrown_;
    std::vector<std::thread> workers_;
};

} // namespace acme
