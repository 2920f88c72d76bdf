#include "port/carrierwait.h"

#include <cerrno>
#include <thread>

#include "port/fiber.h"

namespace port {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int PollFds(pollfd* fds, size_t count, int timeoutMs)
{
    Carrier* carrier = Carrier::Current();
    if (Carrier::CurrentFiber() == nullptr || carrier == nullptr)
        return poll(fds, count, timeoutMs);
    if (timeoutMs < 0)
        return carrier->WaitDescriptors(fds, count, nullptr);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return carrier->WaitDescriptors(fds, count, &deadline);
}

bool IsCarrierInterrupted()
{
    Fiber* fiber = Carrier::CurrentFiber();
    return fiber != nullptr && fiber->GetCarrier().IsInterrupted();
}

bool SleepUntil(Clock::time_point deadline)
{
    Fiber* fiber = Carrier::CurrentFiber();
    if (fiber == nullptr) {
        std::this_thread::sleep_until(deadline);
        return true;
    }
    Waiter& waiter = fiber->GetWaiter();
    for (;;) {
        waiter.Prepare();
        if (fiber->GetCarrier().IsInterrupted()) {
            waiter.Cancel();
            return false;
        }
        if (!waiter.ParkUntil(deadline))
            return true;
    }
}

bool SleepFor(std::chrono::nanoseconds span)
{
    if (span <= std::chrono::nanoseconds::zero())
        return !IsCarrierInterrupted();
    return SleepUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(span));
}

void RunBlocking(const std::function<void()>& work)
{
    Fiber* fiber = Carrier::CurrentFiber();
    if (fiber == nullptr) {
        work();
        return;
    }
    // A thread of its own for each call, joined before the call returns, so
    // no helper outlives the run; making one costs far less than the waits
    // this is for.
    Waiter& waiter = fiber->GetWaiter();
    std::atomic<bool> done{false};
    std::thread helper;
    bool made = true;
    try {
        helper = std::thread([&] {
            work();
            done.store(true, std::memory_order_seq_cst);
            waiter.Unpark();
        });
    } catch (...) {
        made = false;
    }
    // Without a thread the call still runs, holding up the carrier.
    if (!made) {
        work();
        return;
    }
    // No stop ends this wait early: `work` uses this stack.
    for (;;) {
        waiter.Prepare();
        if (done.load(std::memory_order_seq_cst)) {
            waiter.Cancel();
            break;
        }
        waiter.Park();
    }
    // It has finished its work: the join waits only for its exit.
    helper.join();
}

}  // namespace port
