#pragma once
// Fibers and their carrier: the fibers of one carrier run one at a time on
// the thread that drives it, and switch to each other directly.
//
// A fiber has a stack of its own (kStackSize reserved, committed as it is
// touched, a guard page below it); stacks are kept for reuse by later runs.
// A fiber always runs to its end: nothing unwinds a suspended one.
//
// The carrier's thread waits in epoll when no fiber can run: on descriptors
// that parked fibers wait for, a timerfd for their deadlines and an eventfd
// through which other threads make fibers runnable.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "port/waiter.h"

namespace port {

class Carrier;

// Where a fiber suspended by a switch of our own goes on (port/fiberswitch.h).
struct SwitchPoint {
    void* sp = nullptr;  // null until the fiber has been suspended so
    void* pc = nullptr;
    void* bp = nullptr;
};

class alignas(64) Fiber {
public:
    Waiter& GetWaiter() { return waiter_; }
    Carrier& GetCarrier() { return *carrier_; }

private:
    friend class Carrier;
    friend void FiberEntry(void* transfer);
    Fiber(Carrier* carrier, std::function<void()> body) : carrier_(carrier), waiter_(this), body_(std::move(body)) {}

    // What a switch and a wake-up touch, on the first line.
    Carrier* carrier_;
    Waiter waiter_;
    SwitchPoint point_;
    // Its place on the carrier's run queue, which is a list through the
    // fibers themselves: a wake-up allocates nothing.
    Fiber* prev_ = nullptr;
    Fiber* next_ = nullptr;
    void* stack_ = nullptr;         // the lowest address, the guard page
    bool done_ = false;
    std::function<void()> body_;
    void* context_ = nullptr;       // where it goes on when resumed by a jump
    void* fakeStack_ = nullptr;     // AddressSanitizer's, while suspended
    void* tsanFiber_ = nullptr;
};

class Carrier {
public:
    using Clock = std::chrono::steady_clock;
    // Reserved, not committed: std::regex recurses once per character.
    static constexpr size_t kStackSize = size_t{128} << 20;

    // Throws std::system_error when its descriptors cannot be made.
    Carrier();
    // Every fiber has ended by then.
    ~Carrier();
    Carrier(const Carrier&) = delete;
    Carrier& operator=(const Carrier&) = delete;

    // Makes a fiber that runs `body` once driven. 0, or an errno value when
    // no stack can be had (ENOMEM also past the process's mapping limit).
    // An exception that escapes `body` ends the process.
    int Spawn(std::function<void()> body);

    // Drives the fibers on the calling thread until every fiber has ended,
    // or until `enough` is true, which is asked whenever no fiber can run.
    void Run(const std::function<bool()>& enough = {});
    size_t LiveFibers() const { return live_; }

    // The carrier driving the calling thread, and the fiber running on it;
    // both null on a plain thread, the fiber null in the carrier's own loop.
    static Carrier* Current();
    static Fiber* CurrentFiber();

    // Makes a parked fiber of this carrier runnable, on the carrier's own
    // thread: it runs next, so a wait ends with a direct switch to the fiber
    // that ended it.
    void Ready(Fiber* fiber) { PushFront(fiber); }
    // Another thread's Unpark of a fiber's waiter: carried out on the
    // carrier's thread soon (the waiter's state is that thread's alone).
    void UnparkFromElsewhere(Fiber* fiber);
    // Runs the kick hook on the carrier's thread soon: from any thread.
    void Kick();
    // Set before the fibers run: what a Kick asks of the carrier's thread.
    void SetKickHook(std::function<void()> hook) { kickHook_ = std::move(hook); }
    // The running fiber gives way until Ready is called for it.
    void Suspend();

    // The running fiber's wait for descriptors, as poll: the number of
    // entries with events, 0 when the deadline (if any) passed first, -1
    // with ECANCELED once the carrier is interrupted. Negative fds are skipped.
    int WaitDescriptors(pollfd* fds, size_t count, const Clock::time_point* deadline);
    // The running fiber's park with a deadline (Waiter::ParkUntil).
    bool ParkUntil(Waiter& waiter, Clock::time_point deadline);

    // Ends every wait that gives way to a stop (descriptors, deadlines, the
    // helper calls): they return at once from now on. From any thread.
    void Interrupt();
    bool IsInterrupted() const { return interrupted_.load(std::memory_order_acquire); }

    // The most fibers one process can have given the kernel's mapping limit.
    static size_t FiberLimit();

private:
    struct Timer;
    struct DescriptorWait;
    Fiber* PickNext();
    Fiber* PickOnTurn();
    void SuspendRunning();
    // The run queue.
    bool NoneRunnable() const { return head_ == nullptr; }
    void PushFront(Fiber* fiber);
    void PushBack(Fiber* fiber);
    Fiber* PopFront();
    Fiber* PopBack();
    void SwitchTo(Fiber* from, Fiber* to);
    void Resumed();
    // AddressSanitizer's end of a switch (its builds only).
    void FinishSwitch();
    friend void FiberEntry(void* transfer);
    friend class Waiter;
    void Poll(int timeoutMs);
    void TakeRemote();
    void ArmTimer();
    void FireTimers();
    void WakeAll();
    void Finished(Fiber* fiber);

    std::vector<std::unique_ptr<Fiber>> fibers_;
    Fiber* head_ = nullptr;
    Fiber* tail_ = nullptr;
    size_t live_ = 0;
    unsigned switches_ = 0;
    // The loop's own place, resumed when no fiber can run.
    Fiber* loop_ = nullptr;
    std::unique_ptr<Fiber> loopRecord_;
    Fiber* running_ = nullptr;
    // The fiber that made the last switch, for AddressSanitizer's end of it
    // on the fiber it resumed.
    Fiber* switchedFrom_ = nullptr;
    // A fiber that has ended and switched away for the last time: the fiber
    // it resumed gives its stack back.
    Fiber* ended_ = nullptr;
    std::multimap<Clock::time_point, Waiter*> timers_;
    // Descriptors the fibers wait for now: without them and timers the
    // periodic look has nothing to find (other threads' wake-ups are flagged).
    size_t watched_ = 0;
    Clock::time_point armed_ = Clock::time_point::max();

    int epoll_ = -1;
    int wake_ = -1;   // eventfd
    int timer_ = -1;  // timerfd
    std::mutex remoteLock_;
    std::vector<Fiber*> remote_;
    std::atomic<bool> remotePending_{false};
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> wakeAll_{false};
    std::atomic<bool> kicked_{false};
    std::function<void()> kickHook_;

    // The bounds of the loop's stack, for AddressSanitizer.
    const void* loopBottom_ = nullptr;
    size_t loopSize_ = 0;
};

}  // namespace port
