#include "port/event.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Turns a hang into a failure: once `limit` has passed (with `progress`
// given: once it has not changed for `limit`) it sets Fired() and keeps
// calling `rescue` (which sets the events the test waits on) until it is
// destroyed, so that waits without a limit return and the test can end.
class Watchdog {
public:
    Watchdog(Clock::duration limit, std::function<void()> rescue,
             std::function<long()> progress = nullptr)
        : thread_([this, limit, rescue = std::move(rescue), progress = std::move(progress)] {
              std::unique_lock lock(mutex_);
              long last = progress ? progress() : 0;
              auto since = Clock::now();
              while (!cv_.wait_for(lock, 50ms, [this] { return done_; })) {
                  const long now = progress ? progress() : 0;
                  if (now != last) {
                      last = now;
                      since = Clock::now();
                  } else if (Clock::now() - since >= limit) {
                      break;
                  }
              }
              if (done_)
                  return;
              fired_ = true;
              while (!cv_.wait_for(lock, 1ms, [this] { return done_; }))
                  rescue();
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool Fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;  // last: starts after the fields it uses
};

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// True once thread `tid` sleeps in a futex call (the kernel shows the system
// call a blocked thread is in).
bool BlockedInFutex(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return in >> number && number == SYS_futex;
}

bool WaitUntilAllBlocked(const std::vector<std::atomic<pid_t>>& tids, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        bool all = std::all_of(tids.begin(), tids.end(), [](const std::atomic<pid_t>& t) {
            return t.load() != 0 && BlockedInFutex(t.load());
        });
        if (all)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// --- one event between two threads ---------------------------------------------

enum class WaitKind { kNoLimit, kFor, kUntil };

const char* Name(WaitKind kind)
{
    switch (kind) {
    case WaitKind::kNoLimit: return "NoLimit";
    case WaitKind::kFor: return "For";
    case WaitKind::kUntil: return "Until";
    }
    return "?";
}

void PrintTo(WaitKind kind, std::ostream* out)
{
    *out << Name(kind);
}

// Waits the given way; false when a timed wait ran out.
bool WaitOn(port::Event& event, WaitKind kind)
{
    switch (kind) {
    case WaitKind::kNoLimit: event.Wait(); return true;
    case WaitKind::kFor: return event.WaitFor(100s);
    case WaitKind::kUntil: return event.WaitUntil(Clock::now() + 100s);
    }
    return false;
}

class EventHandOff : public ::testing::TestWithParam<WaitKind> {};

// The writer/reader protocol of a connection: set the partner's event, wait
// on one's own, reset it. A lost wake-up stalls both sides for good. A round
// costs a wake-up of each thread, tens of microseconds on a loaded guest:
// the rounds stop after a million or after 30 seconds.
TEST_P(EventHandOff, TokenGoesBackAndForthUpToAMillionTimes)
{
    constexpr long kRounds = 1000000;
    constexpr long kFewest = 10000;
    port::Event to_reader, to_writer;
    long token = 0;  // plain field: the events alone must order the accesses
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::atomic<long> rounds{0};
    // A lost wake-up stops all progress; a loaded machine only slows it.
    Watchdog dog(
        10s,
        [&] {
            to_reader.Set();
            to_writer.Set();
        },
        [&] { return rounds.load(std::memory_order_relaxed); });

    std::thread reader([&] {
        for (long i = 0; !dog.Fired(); ++i) {
            if (!WaitOn(to_reader, GetParam()))
                failed = true;
            to_reader.Reset();
            if (done.load())
                break;
            if (token != 2 * i + 1)
                failed = true;
            ++token;
            to_writer.Set();
        }
    });
    const auto start = Clock::now();
    const auto deadline = start + 30s;
    for (long i = 0; i < kRounds && !dog.Fired() && Clock::now() < deadline; ++i) {
        ++token;
        to_reader.Set();
        if (!WaitOn(to_writer, GetParam()))
            failed = true;
        to_writer.Reset();
        if (token != 2 * i + 2)
            failed = true;
        rounds.store(i + 1, std::memory_order_relaxed);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    to_reader.Set();
    reader.join();

    ASSERT_FALSE(dog.Fired()) << "no progress for 10 s after " << rounds.load()
                              << " rounds: a wake-up was lost";
    EXPECT_FALSE(failed) << "a wait timed out or the token was seen out of order";
    EXPECT_EQ(token, 2 * rounds.load());
    EXPECT_GE(rounds.load(), kFewest);
    std::printf("%s: %ld rounds, %.0f hand-offs per second\n", Name(GetParam()), rounds.load(),
                static_cast<double>(rounds.load()) / seconds);
}

INSTANTIATE_TEST_SUITE_P(Waits, EventHandOff,
                         ::testing::Values(WaitKind::kNoLimit, WaitKind::kFor, WaitKind::kUntil),
                         [](const auto& info) { return std::string(Name(info.param)); });

// --- manual-reset semantics ------------------------------------------------------

TEST(EventManualReset, StaysSetForEveryWaitUntilReset)
{
    port::Event event;
    EXPECT_FALSE(event.IsSet());
    event.Set();
    event.Set();
    ASSERT_TRUE(event.IsSet());
    // A wait does not consume the signal.
    EXPECT_TRUE(event.WaitFor(0ns));
    event.Wait();
    EXPECT_TRUE(event.WaitFor(10ms));
    EXPECT_TRUE(event.IsSet());
    // Two sets are not counted: one reset clears them.
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(1ms));
    event.Reset();
    EXPECT_FALSE(event.IsSet());

    port::Event initially(true);
    EXPECT_TRUE(initially.IsSet());
    EXPECT_TRUE(initially.WaitFor(0ns));
}

class EventSetThenReset : public ::testing::TestWithParam<WaitKind> {};

// Every waiter asleep when Set runs returns, though Reset follows at once
// and the event reads as reset by the time the waiters run again.
TEST_P(EventSetThenReset, WakesEveryBlockedWaiter)
{
    constexpr int kWaiters = 8;
    constexpr int kTimes = 20;
    port::Event event;
    Watchdog dog(60s, [&] { event.Set(); });

    for (int round = 0; round < kTimes && !dog.Fired(); ++round) {
        std::vector<std::atomic<pid_t>> tids(kWaiters);
        std::atomic<int> returned{0}, timed_out{0};
        std::vector<std::thread> waiters;
        for (int w = 0; w < kWaiters; ++w) {
            waiters.emplace_back([&, w] {
                tids[w] = static_cast<pid_t>(syscall(SYS_gettid));
                if (!WaitOn(event, GetParam()))
                    ++timed_out;
                ++returned;
            });
        }
        ASSERT_TRUE(WaitUntilAllBlocked(tids, 20s)) << "waiters never went to sleep";
        // A thread may sleep a moment on a lock before its wait begins (its
        // waiter made at first use): let every one reach its wait.
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(WaitUntilAllBlocked(tids, 20s)) << "waiters never went to sleep";
        EXPECT_EQ(returned.load(), 0);
        event.Set();
        event.Reset();
        for (auto& t : waiters)
            t.join();
        ASSERT_FALSE(dog.Fired()) << "round " << round << ": a waiter missed the Set";
        EXPECT_EQ(returned.load(), kWaiters);
        EXPECT_EQ(timed_out.load(), 0);
        EXPECT_FALSE(event.IsSet());
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, EventSetThenReset,
                         ::testing::Values(WaitKind::kNoLimit, WaitKind::kFor, WaitKind::kUntil),
                         [](const auto& info) { return std::string(Name(info.param)); });

// --- timed waits -------------------------------------------------------------------

struct TimedCase {
    const char* name;
    bool set_before;                  // the event is set before the wait
    Clock::duration set_after;        // another thread sets it after this (0: never)
    std::function<bool(port::Event&)> wait;
    bool signalled;
    Clock::duration at_least;
    Clock::duration at_most;
};

TEST(EventTimedWait, ReturnsOnSignalOrTimesOut)
{
    const std::vector<TimedCase> cases = {
        {"for_runs_out", false, 0s, [](port::Event& e) { return e.WaitFor(60ms); }, false, 60ms, 5s},
        {"until_runs_out", false, 0s,
         [](port::Event& e) { return e.WaitUntil(Clock::now() + 60ms); }, false, 60ms, 5s},
        {"until_past_deadline", false, 0s,
         [](port::Event& e) { return e.WaitUntil(Clock::now() - 1s); }, false, 0s, 1s},
        {"until_epoch", false, 0s, [](port::Event& e) { return e.WaitUntil(Clock::time_point{}); },
         false, 0s, 1s},
        {"for_zero_reset", false, 0s, [](port::Event& e) { return e.WaitFor(0ns); }, false, 0s, 1s},
        {"for_negative", false, 0s, [](port::Event& e) { return e.WaitFor(-5s); }, false, 0s, 1s},
        {"for_zero_set", true, 0s, [](port::Event& e) { return e.WaitFor(0ns); }, true, 0s, 1s},
        {"until_past_set", true, 0s,
         [](port::Event& e) { return e.WaitUntil(Clock::now() - 1s); }, true, 0s, 1s},
        {"for_set_later", false, 40ms, [](port::Event& e) { return e.WaitFor(30s); }, true, 40ms,
         20s},
        {"until_set_later", false, 40ms,
         [](port::Event& e) { return e.WaitUntil(Clock::now() + 30s); }, true, 40ms, 20s},
        {"for_longest_limit", false, 40ms,
         [](port::Event& e) { return e.WaitFor(std::chrono::nanoseconds::max()); }, true, 40ms,
         20s},
    };
    for (const TimedCase& c : cases) {
        SCOPED_TRACE(c.name);
        port::Event event(c.set_before);
        std::thread setter;
        const auto start = Clock::now();
        if (c.set_after > 0s)
            setter = std::thread([&] {
                std::this_thread::sleep_until(start + c.set_after);
                event.Set();
            });
        const bool got = c.wait(event);
        const auto took = Clock::now() - start;
        if (setter.joinable())
            setter.join();
        EXPECT_EQ(got, c.signalled);
        EXPECT_GE(took, c.at_least);
        EXPECT_LE(took, c.at_most);
    }
}

TEST(EventTimedWait, EventStillWorksAfterATimeout)
{
    port::Event event;
    ASSERT_FALSE(event.WaitFor(20ms));
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_TRUE(event.WaitFor(30s));
    setter.join();
}

// --- a blocked waiter sleeps ----------------------------------------------------------

struct BlockedCase {
    const char* name;
    std::function<void(port::Event&)> wait;
};

// First a fast hand-off, then the partner goes quiet for 300 ms: the waiter
// must sleep, not burn its core.
TEST(EventBlockedWaiter, UsesLittleCpu)
{
    const std::vector<BlockedCase> cases = {
        {"event_wait", [](port::Event& e) { e.Wait(); }},
        {"event_wait_for", [](port::Event& e) { e.WaitFor(30s); }},
    };
    for (const BlockedCase& c : cases) {
        SCOPED_TRACE(c.name);
        port::Event to_waiter, to_partner;
        double cpu = -1;
        Clock::duration blocked{};
        Watchdog dog(60s, [&] {
            to_waiter.Set();
            to_partner.Set();
        });
        std::thread waiter([&] {
            for (int i = 0; i < 20000 && !dog.Fired(); ++i) {
                c.wait(to_waiter);
                to_waiter.Reset();
                to_partner.Set();
            }
            const double before = ThreadCpuSeconds();
            const auto start = Clock::now();
            c.wait(to_waiter);
            blocked = Clock::now() - start;
            cpu = ThreadCpuSeconds() - before;
        });
        for (int i = 0; i < 20000 && !dog.Fired(); ++i) {
            to_waiter.Set();
            to_partner.Wait();
            to_partner.Reset();
        }
        std::this_thread::sleep_for(300ms);
        to_waiter.Set();
        waiter.join();
        ASSERT_FALSE(dog.Fired());
        EXPECT_GE(blocked, 250ms) << "the waiter did not block";
        EXPECT_LT(cpu, 0.050) << "a blocked waiter spent " << cpu * 1000 << " ms of CPU";
        std::printf("%s: %.3f ms CPU while blocked %.0f ms\n", c.name, cpu * 1000,
                    std::chrono::duration<double, std::milli>(blocked).count());
    }
}

}  // namespace
