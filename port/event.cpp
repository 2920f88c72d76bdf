#include "port/event.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace port {

namespace {

using Clock = std::chrono::steady_clock;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

constexpr uint32_t kSet = 1;
constexpr uint32_t kWaiters = 2;
constexpr uint32_t kResetCount = 4;  // one Reset that found the event set
constexpr uint32_t kResetCountMask = ~(kSet | kWaiters);


uint32_t* FutexWord(std::atomic<uint32_t>* word)
{
    return reinterpret_cast<uint32_t*>(word);
}

// Sleeps while *word holds `expected`. The deadline is absolute on the steady
// clock (CLOCK_MONOTONIC). False only when the deadline passed; a wake-up, a
// changed word or a signal all return true and the caller looks again.
bool FutexWait(std::atomic<uint32_t>* word, uint32_t expected, const Clock::time_point* deadline)
{
    timespec at{};
    const timespec* timeout = nullptr;
    if (deadline) {
        auto since = deadline->time_since_epoch();
        if (since.count() < 0)
            since = Clock::duration::zero();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        at.tv_sec = static_cast<time_t>(ns / 1000000000);
        at.tv_nsec = static_cast<long>(ns % 1000000000);
        timeout = &at;
    }
    const int saved = errno;
    const long rc = syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_BITSET_PRIVATE, expected, timeout,
                            nullptr, FUTEX_BITSET_MATCH_ANY);
    const bool timed_out = rc == -1 && errno == ETIMEDOUT;
    errno = saved;
    return !timed_out;
}

void FutexWakeAll(std::atomic<uint32_t>* word)
{
    const int saved = errno;
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    errno = saved;
}

bool PastDeadline(const Clock::time_point* deadline)
{
    return deadline && Clock::now() >= *deadline;
}

}  // namespace

// --- SpinBudget ---------------------------------------------------------------

bool SpinBudget::Worthwhile()
{
    // With one CPU the partner cannot run while we spin.
    static const bool worthwhile = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return CPU_COUNT(&set) > 1;
        return sysconf(_SC_NPROCESSORS_ONLN) > 1;
    }();
    return worthwhile;
}

void SpinBudget::Caught(uint32_t iteration)
{
    // Track twice the typical catch, so a catch late in the budget grows it.
    const int64_t budget = iterations_.load(std::memory_order_relaxed);
    const int64_t target = 2 * static_cast<int64_t>(iteration) + kMinimum;
    int64_t next = budget + (target - budget) / 8;
    if (next < kMinimum)
        next = kMinimum;
    if (next > kMaximum)
        next = kMaximum;
    // Keep the hot path from writing when nothing changes.
    if (next != budget)
        iterations_.store(static_cast<uint32_t>(next), std::memory_order_relaxed);
}

void SpinBudget::Slept(std::chrono::nanoseconds slept)
{
    const uint32_t budget = iterations_.load(std::memory_order_relaxed);
    uint32_t next;
    if (slept < kShortSleep)
        next = budget >= kMaximum / 2 ? kMaximum : budget * 2;
    else
        next = budget / 2 < kMinimum ? kMinimum : budget / 2;
    iterations_.store(next, std::memory_order_relaxed);
}

// --- Event --------------------------------------------------------------------

Event::Event(bool initially_set) : state_(initially_set ? kSet : 0) {}

void Event::Set()
{
    // One read-modify-write even when already set: whatever the caller
    // stored before this Set is published to the next waiter.
    const uint32_t before = state_.fetch_or(kSet, std::memory_order_seq_cst);
    if (before & kWaiters) {
        // Waiters add the flag only to a reset word. Clear it before waking:
        // one that adds it again after a racing Reset is woken below or
        // finds the word changed.
        state_.fetch_and(~kWaiters, std::memory_order_seq_cst);
        FutexWakeAll(&state_);
    }
}

void Event::Reset()
{
    // Counting the reset lets a waiter that slept through a Set and this
    // Reset still see that the event was signalled.
    uint32_t seen = state_.load(std::memory_order_relaxed);
    while ((seen & kSet) &&
           !state_.compare_exchange_weak(seen, ((seen & ~kSet) + kResetCount),
                                         std::memory_order_seq_cst, std::memory_order_relaxed)) {
    }
}

bool Event::IsSet() const
{
    return state_.load(std::memory_order_seq_cst) & kSet;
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
    uint32_t seen = state_.load(std::memory_order_acquire);
    if (seen & kSet)
        return true;
    const uint32_t resets = seen & kResetCountMask;
    auto signalled = [&](uint32_t word) {
        return (word & kSet) || (word & kResetCountMask) != resets;
    };
    if (PastDeadline(deadline))
        return false;
    if (spin_.Spin([&] { return signalled(state_.load(std::memory_order_acquire)); }))
        return true;

    const auto asleep = Clock::now();
    bool woken = true;
    for (;;) {
        seen = state_.load(std::memory_order_acquire);
        if (signalled(seen))
            break;
        if (!(seen & kWaiters)) {
            if (!state_.compare_exchange_weak(seen, seen | kWaiters, std::memory_order_acquire,
                                              std::memory_order_acquire))
                continue;
            seen |= kWaiters;
        }
        if (!FutexWait(&state_, seen, deadline)) {
            woken = signalled(state_.load(std::memory_order_acquire));
            break;
        }
    }
    spin_.Slept(Clock::now() - asleep);
    return woken;
}

}  // namespace port
