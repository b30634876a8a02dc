/*
 * Checks the locks, condition, semaphore and self-deleting thread by running them against real
 * threads. Results come back through locals or atomics that are read after a join or a semaphore
 * wait. Standard output is captured around calls that may log, because a time-out or a busy lock
 * must stay silent while a failed call prints one error line. The contention tests mostly wait
 * with a 5 second limit, so a lost wake-up usually becomes a failed count and not a hang.
 */
#include "sdk/thread.h"

#include "tests/base/log_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace zelvar {
namespace {

// The texts of the "E:" lines in captured output.
std::vector<std::string> errorTexts(const std::string& out) {
    std::vector<std::string> texts;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        testing::ParsedLogLine parsed;
        // A line of another kind is kept in angle brackets, so unexpected output breaks the
        // comparison instead of vanishing.
        texts.push_back(testing::parseLogLine(line, parsed) && parsed.kind == 'E'
                            ? parsed.text
                            : "<" + line + ">");
    }
    return texts;
}

TEST(MutexOLD, TryLockOnAHeldMutexIsQuiet) {
    for (bool recursive : {false, true}) {
        MutexOLD mutex("held", recursive);
        ASSERT_TRUE(mutex.isOk());
        ASSERT_TRUE(mutex.lock());
        // Starts as true so that the false checked below must come from tryLock.
        bool got = true;
        ::testing::internal::CaptureStdout();
        // The attempt needs a second thread, because the owner of a recursive mutex would get it
        // again.
        std::thread other([&] { got = mutex.tryLock(); });
        // Joined before got and the captured output are read, so both are complete.
        other.join();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(got);
        if (recursive) {
            EXPECT_TRUE(mutex.tryLock()) << "its owner may take it again";
            // Each successful lock by the owner needs its own unlock; the one below gives the
            // mutex up for good.
            EXPECT_TRUE(mutex.unlock());
        }
        EXPECT_TRUE(mutex.unlock());
    }
}

TEST(MutexOLD, FailuresAreLogLinesOnStandardOutput) {
    // Recursive, because POSIX then requires an unlock by a thread that is not the owner to fail
    // with EPERM; for a plain mutex the result is undefined.
    MutexOLD mutex("the bank lock", true);
    ASSERT_TRUE(mutex.lock());
    bool unlocked = true;
    ::testing::internal::CaptureStdout();
    std::thread other([&] { unlocked = mutex.unlock(); }); // not the owner
    other.join();
    const auto lines = errorTexts(::testing::internal::GetCapturedStdout());
    EXPECT_FALSE(unlocked);
    EXPECT_EQ(lines, std::vector<std::string>{"pthread_mutex_unlock failed with " +
                                              std::to_string(EPERM) + " for the bank lock"});
    // The refused unlock changed nothing, so the owner still holds the mutex.
    EXPECT_TRUE(mutex.unlock());
}

TEST(MutexOLDLocker, HoldsForItsScope) {
    MutexOLD mutex("scoped", false);
    {
        MutexOLDLocker hold(mutex);
        EXPECT_TRUE(hold.isOk());
        bool got = true;
        std::thread other([&] { got = mutex.tryLock(); });
        other.join();
        EXPECT_FALSE(got);
    }
    // Succeeds because the locker gave the mutex back at the end of its scope.
    EXPECT_TRUE(mutex.tryLock());
    EXPECT_TRUE(mutex.unlock());
}

TEST(Condition, TimedWaitEndsQuietly) {
    Condition c("timer");
    ASSERT_TRUE(c.isOk());
    // waitFor has to be called with the lock held: it releases the lock while waiting and takes it
    // back before returning, after a time-out too, hence the unlock at the end.
    ASSERT_TRUE(c.lock());
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.waitFor(120));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_GE(waited, std::chrono::milliseconds(120));
    EXPECT_TRUE(c.unlock());
}

// Two threads hand a token back and forth many times, each waiting for the other's signal.
// A signal that got lost (sent before its waiter was ready and not seen) shows up as a
// time-out, not as a hang.
TEST(Condition, PingPongLosesNoWakeUp) {
    Condition c("ping-pong");
    int turn = 0; // 0: ping's move, 1: pong's move
    constexpr int kRounds = 20000;
    std::atomic<int> timeouts{0};
    auto player = [&](int me) {
        for (int i = 0; i < kRounds; ++i) {
            MutexOLDLocker hold(c);
            // The turn is checked again after every wake-up, since a condition may wake without a
            // signal.
            while (turn != me)
                if (!c.waitFor(5000)) {
                    ++timeouts;
                    // Giving up leaves the other player without its turn, so it times out as well
                    // and both threads end.
                    return;
                }
            // The turn changes while the lock is held, so the other player either sees the new
            // value or is already waiting when the signal comes.
            turn = 1 - me;
            c.signal();
        }
    };
    std::thread ping(player, 0), pong(player, 1);
    ping.join();
    pong.join();
    EXPECT_EQ(timeouts.load(), 0);
}

TEST(Condition, BroadcastWakesEveryWaiter) {
    Condition c("gate");
    bool open = false;
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 6; ++i)
        waiters.emplace_back([&] {
            MutexOLDLocker hold(c);
            while (!open)
                if (!c.waitFor(5000))
                    return;
            ++through;
        });
    // Gives the waiters time to block, so that the broadcast has several to wake. A slower one
    // finds the gate open and passes without waiting, so the result does not depend on this delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        MutexOLDLocker hold(c);
        open = true;
        EXPECT_TRUE(c.broadcast());
    }
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(through.load(), 6);
}

TEST(Semaphore, CountAndMaximum) {
    Semaphore bounded("bounded", 2, 2);
    EXPECT_FALSE(bounded.post()) << "count 2 has reached maximum 2";
    EXPECT_EQ(bounded.count(), 2u);
    EXPECT_TRUE(bounded.tryWait());
    EXPECT_TRUE(bounded.post());
    EXPECT_EQ(bounded.count(), 2u);

    // A maximum of 0 means no limit, so all 1,000 posts are accepted.
    Semaphore open("open", 0, 0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(open.post());
    EXPECT_EQ(open.count(), 1000u);

    Semaphore empty("empty", 0, 0);
    EXPECT_FALSE(empty.tryWait());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(empty.waitTimeout(50));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(empty.post());
    EXPECT_TRUE(empty.waitTimeout(50)) << "a post before the wait is kept";
    EXPECT_EQ(empty.count(), 0u);
}

// Several producers and consumers: every post is taken exactly once and no consumer is left
// waiting for a post that came while it was getting ready to wait.
TEST(Semaphore, ProducersAndConsumersLoseNothing) {
    Semaphore items("items", 0, 0);
    constexpr int kThreads = 4, kEach = 5000;
    std::atomic<int> taken{0}, timeouts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Odd turns use the timed wait and even turns the untimed one, so both kinds compete
            // for the same posts. Takes and posts are equal in number, 4 * 5,000 each, so every
            // consumer can finish.
            for (int i = 0; i < kEach; ++i)
                if (i % 2 ? items.waitTimeout(5000) : items.semaWait())
                    ++taken;
                else
                    ++timeouts;
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(items.post());
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(timeouts.load(), 0);
    EXPECT_EQ(taken.load(), kThreads * kEach);
    EXPECT_EQ(items.count(), 0u);
}

// A worker that reports its life through outside flags and waits for a go.
class Worker : public ThreadDetached {
public:
    Worker(Semaphore& go, Semaphore& done, std::atomic<int>& log)
        : ThreadDetached(false), go_(go), done_(done), log_(log) {}
    ~Worker() override {
        // Each stage appends a digit, so the log goes 1, 12, 123 and shows the order as well as
        // the calls. Posting comes last, since the test may read the log and drop the semaphores
        // straight afterwards.
        log_ = log_ * 10 + 3;
        done_.post();
    }
    void* body() override {
        go_.semaWait();
        log_ = log_ * 10 + 1;
        return nullptr;
    }
    void onExit() override { log_ = log_ * 10 + 2; }

private:
    Semaphore& go_;
    Semaphore& done_;
    std::atomic<int>& log_;
};

TEST(ThreadDetached, RunsBodyThenExitThenDeletes) {
    Semaphore go("go", 0, 0), done("done", 0, 0);
    std::atomic<int> log{0};
    // Never deleted here, because the worker deletes itself once body and onExit are done.
    auto* worker = new Worker(go, done, log);
    EXPECT_EQ(worker->getId(), pthread_t{});
    worker->setPriority(50);
    EXPECT_EQ(worker->getPriority(), 50u);
    ASSERT_TRUE(worker->run());
    EXPECT_NE(worker->getId(), pthread_t{});
    EXPECT_NE(worker->getId(), ThreadGetCurrentId());
    // The worker is still blocked on go at this point, so the object is certain to exist for the
    // second call.
    EXPECT_FALSE(worker->run()) << "a started thread is not started again";
    go.post(); // from here on the worker may be gone
    // Waits for the destructor's post, without which the log could be read half written.
    ASSERT_TRUE(done.waitTimeout(5000));
    EXPECT_EQ(log.load(), 123);
}

TEST(ThreadDetached, PriorityScale) {
    // The result is min + (max - min) * priority / 100 with the fraction dropped: priority 99
    // between 1 and 99 gives 1 + 97.02, so 98.
    const struct {
        unsigned priority;
        int min, max, result;
    } cases[] = {
        {50, 15, 47, 31}, {0, 15, 47, 15}, {100, 15, 47, 47}, {99, 1, 99, 98}, {33, 0, 31, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(ThreadDetached::scaledPriority(c.priority, c.min, c.max), c.result) << c.priority;
}

} // namespace
} // namespace zelvar
