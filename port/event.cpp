#include "port/event.h"

#include <algorithm>

#include "port/waiter.h"

namespace port {

using Clock = std::chrono::steady_clock;

Event::Event(bool initially_set) : set_(initially_set) {}

void Event::Set()
{
    std::lock_guard<std::mutex> guard(lock_);
    set_.store(true, std::memory_order_seq_cst);
    sets_.fetch_add(1, std::memory_order_seq_cst);
    // Woken under the lock: a waiter cannot leave and go while it is reached.
    for (Waiter* waiter : waiters_)
        waiter->Unpark();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    set_.store(false, std::memory_order_seq_cst);
}

bool Event::IsSet() const
{
    return set_.load(std::memory_order_seq_cst);
}

void Event::Wait()
{
    WaitImpl(nullptr);
}

bool Event::WaitFor(std::chrono::nanoseconds limit)
{
    if (limit <= std::chrono::nanoseconds::zero())
        return IsSet();
    const auto now = Clock::now();
    // A limit too large to add is no limit.
    if (limit >= Clock::time_point::max() - now) {
        WaitImpl(nullptr);
        return true;
    }
    const Clock::time_point deadline = now + std::chrono::duration_cast<Clock::duration>(limit);
    return WaitImpl(&deadline);
}

bool Event::WaitUntil(Clock::time_point deadline)
{
    return WaitImpl(&deadline);
}

bool Event::WaitImpl(const Clock::time_point* deadline)
{
    if (IsSet())
        return true;
    Waiter& waiter = Waiter::Current();
    // The wait counts from here, not from when the list's lock is had: a Set
    // from now on ends it, even one that a Reset follows before this waiter
    // is on the list.
    const uint64_t seen = sets_.load(std::memory_order_seq_cst);
    if (set_.load(std::memory_order_seq_cst))
        return true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiters_.push_back(&waiter);
    }
    auto signalled = [&] { return sets_.load(std::memory_order_seq_cst) != seen; };
    bool woken = true;
    for (;;) {
        waiter.Prepare();
        if (signalled()) {
            waiter.Cancel();
            break;
        }
        if (deadline != nullptr) {
            if (!waiter.ParkUntil(*deadline)) {
                woken = signalled();
                break;
            }
        } else {
            waiter.Park();
        }
        if (signalled())
            break;
    }
    std::lock_guard<std::mutex> guard(lock_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
    return woken;
}

}  // namespace port
