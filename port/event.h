#pragma once
// Process-local manual-reset events: a stage's init and receipt events, the
// monitor's wake-up. A fiber that waits is parked and its carrier runs the
// others; a plain thread sleeps in the kernel. An event is reached by
// pointer and never moves; the owner keeps it alive while anyone may touch it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace port {

class Waiter;

// Manual-reset event: once set it stays set until Reset, and every waiter
// returns. A waiter that was waiting when Set ran returns even when a Reset
// follows at once, so no wake-up is lost.
class Event {
public:
    Event() = default;
    explicit Event(bool initially_set);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event and wakes every waiter.
    void Set();
    // Returns the event to the reset state; waiters already woken still return.
    void Reset();
    bool IsSet() const;

    // Waits without a time limit until the event is set.
    void Wait();
    // Waits at most `limit`; true when the event was signalled.
    bool WaitFor(std::chrono::nanoseconds limit);
    // Waits until `deadline` at the latest; true when the event was signalled.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

private:
    bool WaitImpl(const std::chrono::steady_clock::time_point* deadline);

    std::atomic<bool> set_{false};
    // Counts the Set calls, so a waiter can tell that one happened even
    // after a Reset has cleared the event again.
    std::atomic<uint64_t> sets_{0};
    std::mutex lock_;
    std::vector<Waiter*> waiters_;  // under lock_
};

}  // namespace port
