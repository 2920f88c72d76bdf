#pragma once
// Where one fiber or one plain thread waits: the fiber is parked and its
// carrier runs the others; a plain thread sleeps in the kernel.
//
// The owner calls Prepare, looks once more at what it waits for, and then
// either Cancel (it is there) or Park. A partner changes that state with a
// sequentially consistent store and then calls Unpark, from any thread or
// fiber: either the owner's second look sees the change, or Unpark sees the
// announcement and wakes it. A wake-up may be spurious: the owner looks again.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace port {

class Fiber;

class Waiter {
public:
    using Clock = std::chrono::steady_clock;

    // The waiter of the running fiber, else of the calling thread. A thread's
    // waiter is kept for the process after the thread ends, so a late Unpark
    // never touches freed memory.
    static Waiter& Current();

    explicit Waiter(Fiber* fiber = nullptr) : fiber_(fiber) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    void Prepare() { state_.store(kParked, std::memory_order_seq_cst); }
    // Prepare for a caller that makes its own StoreLoadFence (port/fence.h)
    // before it looks again.
    void PrepareFenced() { state_.store(kParked, std::memory_order_relaxed); }
    void Cancel();
    // Until an Unpark after the Prepare (or a spurious wake-up).
    void Park();
    // The same, but at most until `deadline`: false once it has passed.
    bool ParkUntil(Clock::time_point deadline);

    void Unpark()
    {
        uint32_t expected = kParked;
        if (state_.load(std::memory_order_seq_cst) == kParked &&
            state_.compare_exchange_strong(expected, kWoken, std::memory_order_seq_cst))
            Wake();
    }

    Fiber* GetFiber() const { return fiber_; }

private:
    void Wake();

    static constexpr uint32_t kRunning = 0;
    static constexpr uint32_t kParked = 1;
    static constexpr uint32_t kWoken = 2;
    std::atomic<uint32_t> state_{kRunning};
    Fiber* fiber_;
};

}  // namespace port
