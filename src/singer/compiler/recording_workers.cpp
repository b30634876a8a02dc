/*
 * Spreads work on recordings over several threads. One part hands out indices from an atomic
 * counter until they run out or a call throws; the other keeps a pool of threads opening
 * recordings while a single reader collects them in order. In the pool one mutex guards the
 * counters and the per-recording results, and one condition variable wakes both sides: workers
 * when the window moves or the object stops, the reader when its recording is ready.
 */
#include "singer/compiler/recording_workers.h"

#include <algorithm>
#include <atomic>

namespace acme {

unsigned workerCount(unsigned requested, size_t recordings) {
    unsigned threads = requested == 0 ? std::thread::hardware_concurrency() : requested;
    // hardware_concurrency may answer 0 when the core count is unknown, so at least one thread is
    // assumed.
    threads = std::max(1u, threads);
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads, recordings)));
}

void forEachRecording(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::exception_ptr thrown;
    // An exception must not leave a helper thread (that ends the process): it stops the others
    // and is thrown again here.
    const auto run = [&] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!thrown)
                    thrown = std::current_exception();
                // Later increments now yield count or more, which ends each loop; calls already
                // running still finish.
                next = count;
            }
        }
    };
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread runs the same loop itself.
    for (unsigned t = 1; t < workerCount(threads, count); ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& h : helpers)
        h.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

OpenAhead::OpenAhead(std::vector<PseudoHaf>& recordings, unsigned threads, size_t window)
    : recordings_(recordings), window_(std::max<size_t>(1, window)), ready_(recordings.size(), 0),
      opened_(recordings.size(), 0), thrown_(recordings.size()) {
    const unsigned n = workerCount(threads, recordings.size());
    for (unsigned t = 0; t < n && !recordings.empty(); ++t)
        workers_.emplace_back([this] { work(); });
}

OpenAhead::~OpenAhead() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& w : workers_)
        w.join();
    // The workers have been joined, so no lock is needed. Entries below taken_ belong to the
    // reader.
    for (size_t i = taken_; i < recordings_.size(); ++i) {
        if (opened_[i] != 0)
            recordings_[i].close(&recordings_[i]);
    }
}

bool OpenAhead::take(size_t i) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return ready_[i] != 0; });
    // Moves the window: with window_ 4, taking recording 0 lets a worker start recording 4.
    taken_ = i + 1;
    const bool ok = opened_[i] != 0;
    opened_[i] = 0; // the reader closes it now
    const std::exception_ptr thrown = thrown_[i];
    hold.unlock();
    changed_.notify_all();
    if (thrown)
        std::rethrow_exception(thrown);
    return ok;
}

void OpenAhead::work() {
    for (;;) {
        size_t i;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] {
                return stop_ || next_ >= recordings_.size() || next_ < taken_ + window_;
            });
            if (stop_ || next_ >= recordings_.size())
                return;
            i = next_++;
        }
        // Opened outside the lock so that opens overlap; next_++ gave this index to one worker.
        PseudoHaf& rec = recordings_[i];
        bool ok = false;
        std::exception_ptr thrown;
        try {
            ok = rec.open(&rec);
        } catch (...) {
            thrown = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            opened_[i] = ok ? 1 : 0;
            thrown_[i] = thrown;
            ready_[i] = 1;
        }
        changed_.notify_all();
    }
}

} // namespace acme
