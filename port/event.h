#pragma once
// Process-local manual-reset events: a stage's init, receipt and end events,
// the monitor's wake-up. An event is reached by pointer and never moves; the
// owner keeps it alive while anyone may touch it.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "port/cpurelax.h"

namespace port {

// Adaptive spin budget of one waiting side: grows while spins catch the
// partner or sleeps turn out short, shrinks once waits turn out long, so a
// stage blocked on a slow partner spins briefly and then sleeps in the kernel.
class SpinBudget {
public:
    // Spins until done() is true or the budget is used up; true when done().
    template <class Done>
    bool Spin(Done done);
    // Tells the budget how long the kernel sleep after a failed spin lasted.
    void Slept(std::chrono::nanoseconds slept);
    uint32_t Iterations() const { return iterations_.load(std::memory_order_relaxed); }

    static constexpr uint32_t kMinimum = 16;
    static constexpr uint32_t kInitial = 256;
    static constexpr uint32_t kMaximum = 4096;
    // However fast the CPU's pause is, one spin never lasts much longer.
    static constexpr std::chrono::microseconds kLongest{30};
    // A sleep this short means a longer spin would have caught the partner.
    static constexpr std::chrono::microseconds kShortSleep{100};

private:
    void Caught(uint32_t iteration);
    static bool Worthwhile();

    std::atomic<uint32_t> iterations_{kInitial};
};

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

    // Bit 0: set; bit 1: a waiter sleeps in the kernel; the rest: the number
    // of Reset calls that found the event set, so a waiter can tell that a
    // Set happened even after a Reset has cleared bit 0 again.
    std::atomic<uint32_t> state_{0};
    SpinBudget spin_;
};

template <class Done>
bool SpinBudget::Spin(Done done)
{
    if (!Worthwhile())
        return false;
    const uint32_t budget = iterations_.load(std::memory_order_relaxed);
    std::chrono::steady_clock::time_point stop{};
    for (uint32_t i = 0; i < budget; ++i) {
        if (done()) {
            Caught(i);
            return true;
        }
        CpuRelax();
        if ((i & 63) == 63) {
            const auto now = std::chrono::steady_clock::now();
            if (i == 63)
                stop = now + kLongest;
            else if (now >= stop)
                break;
        }
    }
    return false;
}

}  // namespace port
