#pragma once
// Process-local manual-reset events and the per-reader event counter.
//
// These carry every hand-off between stage workers: a connection's read and
// write events, a stage's init and receipt events. An event is reached by
// pointer and never moves; the owner keeps it alive while anyone may touch it.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace port {

class EventCounter;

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
    static void Relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield" ::: "memory");
#endif
    }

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

    // Signals the event, wakes every waiter and bumps the attached counter.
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

    // Makes every later Set bump `counter` (nullptr detaches). May be called
    // while the event is in use; the counter must outlive the attachment.
    void AttachCounter(EventCounter* counter);
    EventCounter* Counter() const;

private:
    bool WaitImpl(const std::chrono::steady_clock::time_point* deadline);

    // Bit 0: set; bit 1: a waiter sleeps in the kernel; the rest: the number
    // of Reset calls that found the event set, so a waiter can tell that a
    // Set happened even after a Reset has cleared bit 0 again.
    std::atomic<uint32_t> state_{0};
    std::atomic<EventCounter*> counter_{nullptr};
    SpinBudget spin_;
};

// The event counter of one reader: every Set of an event attached to it bumps
// it. A reader waiting for any of its inputs takes a Snapshot, scans the
// inputs' events, and when none is set waits until the counter moves past the
// snapshot. There is no limit on the number of attached events.
class EventCounter {
public:
    EventCounter() = default;
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    // The current count; take it before scanning the events.
    uint32_t Snapshot() const;
    // Moves the counter on and wakes its waiters (done by Event::Set).
    void Bump();

    // Waits without a time limit until the count differs from `snapshot`.
    void Wait(uint32_t snapshot);
    // Waits at most `limit`; true when the count moved past `snapshot`.
    bool WaitFor(uint32_t snapshot, std::chrono::nanoseconds limit);
    // Waits until `deadline` at the latest; true when the count moved.
    bool WaitUntil(uint32_t snapshot, std::chrono::steady_clock::time_point deadline);

private:
    bool WaitImpl(uint32_t snapshot, const std::chrono::steady_clock::time_point* deadline);

    // Bit 0: a waiter sleeps in the kernel; the rest: the count.
    std::atomic<uint32_t> word_{0};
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
        Relax();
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
