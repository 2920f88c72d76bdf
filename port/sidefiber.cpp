#include "port/sidefiber.h"

#include <cerrno>
#include <utility>

#include "port/fiber.h"

namespace port {

SideFiber::~SideFiber()
{
    Join();
}

int SideFiber::Start(std::function<void()> body)
{
    if (started_)
        return EBUSY;
    Fiber* self = Carrier::CurrentFiber();
    if (self == nullptr)
        return EPERM;
    ended_ = false;
    const int error = self->GetCarrier().Spawn([this, body = std::move(body)] {
        body();
        ended_ = true;
        // Only made runnable: this object lives until the joiner has run.
        if (joiner_ != nullptr)
            joiner_->Unpark();
    });
    started_ = error == 0;
    return error;
}

void SideFiber::Join()
{
    if (!started_)
        return;
    Waiter& waiter = Carrier::CurrentFiber()->GetWaiter();
    joiner_ = &waiter;
    // A stop wakes every fiber: look again.
    while (!ended_) {
        waiter.Prepare();
        if (ended_) {
            waiter.Cancel();
            break;
        }
        waiter.Park();
    }
    joiner_ = nullptr;
    started_ = false;
}

}  // namespace port
