#include "port/waiter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "port/fiber.h"

namespace port {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

uint32_t* Word(std::atomic<uint32_t>* word)
{
    return reinterpret_cast<uint32_t*>(word);
}

// False only when the deadline passed.
bool FutexWait(std::atomic<uint32_t>* word, uint32_t expected, const Waiter::Clock::time_point* deadline)
{
    timespec at{};
    const timespec* timeout = nullptr;
    if (deadline != nullptr) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        if (ns > 0) {
            at.tv_sec = static_cast<time_t>(ns / 1000000000);
            at.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        timeout = &at;
    }
    const int saved = errno;
    const long rc = syscall(SYS_futex, Word(word), FUTEX_WAIT_BITSET_PRIVATE, expected, timeout, nullptr,
                            FUTEX_BITSET_MATCH_ANY);
    const bool timedOut = rc == -1 && errno == ETIMEDOUT;
    errno = saved;
    return !timedOut;
}

// A thread's waiter outlives the thread: a partner may still hold it.
struct ThreadWaiters {
    std::mutex lock;
    std::vector<Waiter*> idle;
};

ThreadWaiters& Spare()
{
    static ThreadWaiters* spare = new ThreadWaiters();
    return *spare;
}

struct ThreadWaiterSlot {
    Waiter* waiter;
    ThreadWaiterSlot()
    {
        ThreadWaiters& spare = Spare();
        std::lock_guard<std::mutex> guard(spare.lock);
        if (spare.idle.empty()) {
            waiter = new Waiter();
        } else {
            waiter = spare.idle.back();
            spare.idle.pop_back();
        }
    }
    ~ThreadWaiterSlot()
    {
        ThreadWaiters& spare = Spare();
        std::lock_guard<std::mutex> guard(spare.lock);
        spare.idle.push_back(waiter);
    }
};

}  // namespace

Waiter& Waiter::Current()
{
    if (Fiber* fiber = Carrier::CurrentFiber())
        return fiber->GetWaiter();
    thread_local ThreadWaiterSlot slot;
    return *slot.waiter;
}

void Waiter::Cancel()
{
    if (fiber_ != nullptr) {
        // Woken meanwhile: the fiber is on its carrier's run queue and takes
        // that turn before it goes on.
        if (state_.load(std::memory_order_relaxed) == kWoken)
            fiber_->GetCarrier().Suspend();
        state_.store(kRunning, std::memory_order_relaxed);
        return;
    }
    uint32_t expected = kParked;
    if (!state_.compare_exchange_strong(expected, kRunning, std::memory_order_seq_cst))
        state_.store(kRunning, std::memory_order_relaxed);
}

// A fiber's Park is with its carrier (port/fiber.cpp).
void Waiter::ParkThread()
{
    while (state_.load(std::memory_order_seq_cst) == kParked)
        FutexWait(&state_, kParked, nullptr);
    state_.store(kRunning, std::memory_order_relaxed);
}

bool Waiter::ParkUntil(Clock::time_point deadline)
{
    if (fiber_ != nullptr) {
        if (state_.load(std::memory_order_relaxed) == kRunning)
            return true;
        if (Clock::now() >= deadline) {
            Cancel();
            return false;
        }
        // Resumed only by an Unpark: a partner's or the timer's.
        const bool inTime = fiber_->GetCarrier().ParkUntil(*this, deadline);
        state_.store(kRunning, std::memory_order_relaxed);
        return inTime;
    }
    bool inTime = true;
    while (state_.load(std::memory_order_seq_cst) == kParked) {
        if (!FutexWait(&state_, kParked, &deadline)) {
            inTime = false;
            break;
        }
    }
    state_.store(kRunning, std::memory_order_seq_cst);
    return inTime;
}

// A fiber's Unpark is with its carrier too.
void Waiter::UnparkThread()
{
    uint32_t expected = kParked;
    if (state_.load(std::memory_order_seq_cst) == kParked &&
        state_.compare_exchange_strong(expected, kWoken, std::memory_order_seq_cst)) {
        const int saved = errno;
        syscall(SYS_futex, Word(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        errno = saved;
    }
}

}  // namespace port
