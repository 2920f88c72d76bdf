#pragma once
// Where one fiber or one plain thread waits: the fiber is parked and its
// carrier runs the others; a plain thread sleeps in the kernel.
//
// The owner calls Prepare, looks once more at what it waits for, and then
// either Cancel (it is there) or Park. A partner changes that state with a
// sequentially consistent store and then calls Unpark, from any thread or
// fiber: either the owner's second look sees the change, or Unpark sees the
// announcement and wakes it. A wake-up may be spurious: the owner looks again.
//
// A fiber's waiter changes state on its carrier's thread only, so on that
// thread it takes no atomic read-modify-write: an Unpark from another thread
// is handed to the carrier (port/fiber.h), which carries it out there.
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

    void Prepare()
    {
        state_.store(kParked, fiber_ != nullptr ? std::memory_order_relaxed : std::memory_order_seq_cst);
    }
    // Prepare for a caller that makes its own StoreLoadFence (port/fence.h)
    // before it looks again.
    void PrepareFenced() { state_.store(kParked, std::memory_order_relaxed); }
    void Cancel();
    // Until an Unpark after the Prepare (or a spurious wake-up).
    void Park();
    // The same, but at most until `deadline`: false once it has passed.
    bool ParkUntil(Clock::time_point deadline);

    void Unpark();

    Fiber* GetFiber() const { return fiber_; }
    // Park for the waiter of the running fiber only, inline where
    // port/fiberswitch.h is included: a wait that comes often saves a call.
    inline void ParkFiber();
    // Unpark, inline where port/fiberswitch.h is included.
    inline void UnparkNear();

private:
    friend class Carrier;
    // On the carrier's thread: a parked fiber becomes runnable (inline in
    // port/fiberswitch.h).
    inline void UnparkOnCarrier();
    void ParkThread();
    void UnparkThread();
    // Unpark of a plain thread's waiter or of a fiber of another carrier.
    void UnparkFar();

    static constexpr uint32_t kRunning = 0;
    static constexpr uint32_t kParked = 1;
    static constexpr uint32_t kWoken = 2;
    std::atomic<uint32_t> state_{kRunning};
    Fiber* fiber_;
};

}  // namespace port
